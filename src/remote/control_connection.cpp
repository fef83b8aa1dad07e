#include "remote/control_connection.h"

#include "remote/remote_log.h"

#include <QLocalSocket>
#include <QTcpSocket>
#include <QTimer>

namespace kelvora {

namespace {

// What Qt buffers of a client's bytes: while a request waits for its reply,
// the rest waits in the socket and then in the kernel, and the client blocks.
constexpr qint64 ReadBufferBytes = 4096;
// A client closed with a last error line has this long to read it.
constexpr int CloseGraceMs = 5000;

} // namespace

ControlConnection::ControlConnection(QIODevice* socket, std::uint64_t id, Host& host, QString name)
    : m_socket(socket), m_id(id), m_host(host), m_name(std::move(name)) {
    m_socket->setParent(this);
    connect(m_socket, &QIODevice::readyRead, this, [this] { Pump(); });
}

ControlConnection::ControlConnection(QLocalSocket* socket, std::uint64_t id, Host& host)
    : ControlConnection(socket, id, host, QStringLiteral("client %1 (local)").arg(id)) {
    socket->setReadBufferSize(ReadBufferBytes);
    m_abort = [socket] { socket->abort(); };
    m_close = [socket] { socket->disconnectFromServer(); };
    connect(socket, &QLocalSocket::disconnected, this, [this] { OnDisconnected(); });
    qCInfo(RemoteLog).noquote() << m_name << "connected";
}

ControlConnection::ControlConnection(QTcpSocket* socket, std::uint64_t id, Host& host)
    : ControlConnection(socket, id, host,
                        QStringLiteral("client %1 (%2:%3)")
                            .arg(id)
                            .arg(socket->peerAddress().toString())
                            .arg(socket->peerPort())) {
    socket->setReadBufferSize(ReadBufferBytes);
    m_abort = [socket] { socket->abort(); };
    m_close = [socket] { socket->disconnectFromHost(); };
    connect(socket, &QTcpSocket::disconnected, this, [this] { OnDisconnected(); });
    qCInfo(RemoteLog).noquote() << m_name << "connected";
}

ControlConnection::~ControlConnection() {
    Detach();
}

void ControlConnection::Detach() {
    m_ending = true;
    m_gone = true;
    m_socket->disconnect(this);
    m_abort();
}

void ControlConnection::Pump() {
    while (!m_waiting && !m_ending) {
        if (const std::optional<std::string> line = m_reader.Next()) {
            Answer(*line);
            continue;
        }
        if (const LineFault fault = m_reader.Fault(); fault != LineFault::None) {
            const std::string why = LineFaultText(fault, m_reader.FaultPoint());
            qCInfo(RemoteLog).noquote() << m_name << "dropped:" << QString::fromStdString(why);
            CloseWith(MakeScpiError(fault == LineFault::TooLong ? scpi::InputBufferOverrun
                                                                : scpi::InvalidCharacter,
                                    why + "; connection closed"));
            return;
        }
        const QByteArray bytes = m_socket->read(ReadBufferBytes);
        if (bytes.isEmpty())
            return;
        m_reader.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
}

void ControlConnection::Answer(const std::string& line) {
    if (m_watching)
        return;
    const ControlRequest request = ParseControlLine(line);
    if (request.Error) {
        Reply(ControlReply::Failed(*request.Error));
        return;
    }
    if (request.Command)
        Reply(m_host.Execute(*this, *request.Command));
}

void ControlConnection::Reply(const ControlReply& reply) {
    switch (reply.Is) {
    case ControlReply::Kind::Line:
        Send(reply.Line);
        break;
    case ControlReply::Kind::Error:
        m_errors.Push(reply.Error);
        Send(ScpiErrorReply(reply.Error));
        break;
    case ControlReply::Kind::Later:
        m_waiting = true;
        break;
    }
}

void ControlConnection::Complete(const ControlReply& reply) {
    if (!m_waiting || m_ending)
        return;
    m_waiting = false;
    Reply(reply);
    // Not from inside the run's event that brought the reply.
    QMetaObject::invokeMethod(
        this, [this] { Pump(); }, Qt::QueuedConnection);
}

void ControlConnection::Send(const std::string& line) {
    if (m_ending)
        return;
    m_socket->write(line.data(), static_cast<qint64>(line.size()));
    m_socket->write("\n", 1);
    if (m_socket->bytesToWrite() > MaxUnsentBytes)
        Drop(QStringLiteral("more than %1 bytes of replies wait unread").arg(MaxUnsentBytes));
}

void ControlConnection::Refuse(const ScpiError& error) {
    CloseWith(error);
}

void ControlConnection::CloseWith(const ScpiError& error) {
    Send(ScpiErrorReply(error));
    if (m_ending)
        return;
    m_ending = true;
    m_close();
    QTimer::singleShot(CloseGraceMs, this, [this] { m_abort(); });
}

void ControlConnection::Drop(const QString& reason) {
    if (m_ending)
        return;
    qCInfo(RemoteLog).noquote() << m_name << "dropped:" << reason;
    m_ending = true;
    m_abort();
}

void ControlConnection::OnDisconnected() {
    if (m_gone)
        return;
    m_gone = true;
    m_ending = true;
    qCInfo(RemoteLog).noquote() << m_name << "disconnected";
    m_host.Gone(*this);
}

} // namespace kelvora
