/*
 * Turns a client's bytes into messages for its session and writes the answers back. New bytes, the
 * end of input, a drained socket and Resume all lead to Pump, which feeds the session until it
 * waits, an answer is still unsent or no whole line is left. Holding also stops the socket's
 * reading until a later Pump turns it on again. A failed socket, a drop and a finished client meet
 * in End, which acts once and reports from the event loop.
 */
#include "remote/control_connection.h"

#include "remote/control_replies.h"
#include "remote/remote_log.h"

namespace kelvora {

// The clock is read through m_now, since the parameter has been moved from by then; m_now must
// stay declared before m_lastHeardMs, as members are set in the order of declaration.
ControlConnection::ControlConnection(int descriptor, Kind kind, std::uint64_t id,
                                     InstrumentModel& model, const RunSnapshot& state,
                                     std::function<std::int64_t()> now, QObject* parent)
    : QObject(parent), m_kind(kind), m_now(std::move(now)), m_socket(descriptor),
      m_session(model, state, *this, kind == Kind::Tcp ? ClientReach::Network : ClientReach::Local),
      m_lastHeardMs(m_now()) {
    m_name =
        QStringLiteral("client %1 (%2)").arg(id).arg(QString::fromStdString(m_socket.PeerName()));
    m_socket.OnBytes = [this](std::string_view bytes) {
        m_lastHeardMs = m_now();
        m_reader.Feed(bytes);
        Pump();
    };
    m_socket.OnInputEnded = [this] { Pump(); };
    m_socket.OnDrained = [this] { Pump(); };
    m_socket.OnFailed = [this] {
        if (!m_ended)
            qCInfo(RemoteLog).noquote() << m_name << "disconnected";
        End();
    };
    qCInfo(RemoteLog).noquote() << m_name << "connected";
}

ControlConnection::~ControlConnection() = default;

void ControlConnection::Pump() {
    // Once, even when a response leads back here.
    if (m_pumping || m_ended)
        return;
    m_pumping = true;
    // Tells a stop because the reader has no whole line left from a stop because the client is
    // held; only the first may lead to finishing.
    bool taken = false;
    while (!m_ended) {
        // The session's waits and the client's unread responses hold the
        // messages after them; a watcher's lines are only checked.
        if (!Watching() && (m_session.Held() || m_socket.Unsent() > 0))
            break;
        const std::optional<std::string> line = m_reader.Next();
        if (!line) {
            taken = true;
            break;
        }
        if (!Watching())
            m_session.Feed(*line);
    }
    m_pumping = false;
    // Feed can end the connection, as when an answer takes Write over its limit and Drop follows.
    if (m_ended)
        return;
    if (m_reader.Fault() != LineFault::None) {
        Drop(QString::fromStdString(LineFaultText(m_reader.Fault(), m_reader.FaultPoint())));
        return;
    }
    const bool holding = !Watching() && (m_session.Held() || m_socket.Unsent() > 0);
    m_socket.SetReading(!holding);
    // All the client sent has been carried out and answered: it hears the end.
    if (m_socket.InputEnded() && taken && !holding && !Watching()) {
        qCInfo(RemoteLog).noquote() << m_name << "finished";
        End();
    }
}

void ControlConnection::Resume() {
    QMetaObject::invokeMethod(
        this, [this] { Pump(); }, Qt::QueuedConnection);
}

void ControlConnection::Respond(const std::string& line) {
    Write(line);
}

void ControlConnection::BeginWatch() {
    Write(WatchHeader);
}

void ControlConnection::SendWatchLine(const std::string& line) {
    if (Watching())
        Write(line);
}

void ControlConnection::Write(const std::string& line) {
    if (m_ended)
        return;
    m_socket.Write(line + "\n");
    // Checked after the write, so the line that crosses the limit was still handed over: 65536
    // bytes unsent are kept, 65537 drop the client.
    if (m_socket.Unsent() > MaxUnsentBytes)
        Drop(QStringLiteral("more than %1 bytes wait unread").arg(MaxUnsentBytes));
}

void ControlConnection::Drop(const QString& reason) {
    if (m_ended)
        return;
    qCInfo(RemoteLog).noquote() << m_name << "dropped:" << reason;
    End();
}

void ControlConnection::End() {
    if (m_ended)
        return;
    // Set before Close, so a callback that comes back here finds the connection ended and OnEnded
    // is queued once.
    m_ended = true;
    // What the kernel took still reaches the client, then the end.
    m_socket.Close();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnEnded)
                OnEnded(*this);
        },
        Qt::QueuedConnection);
}

} // namespace kelvora
