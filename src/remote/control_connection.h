#pragma once

#include "remote/client_socket.h"
#include "remote/protocol/control_line_reader.h"
#include "remote/protocol/instrument_session.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace kelvora {

// One client of the control protocol, on the local socket or TCP: its bytes
// cut into program messages for its own InstrumentSession, the responses
// written as the messages are carried out, and its watch stream.
//
// Flow: a message is carried out only when the responses before it have gone
// to the kernel, and nothing more is read while the session waits at *WAI or
// *OPC?; so a client that reads is never cut off, and one that does not read
// is held back by its own socket. A client is dropped, without a word, for a
// line that is too long, a control character or bytes that are not UTF-8
// outside a block, blocks of more than 64 KiB together in one line,
// and when more than MaxUnsentBytes wait unread (a watch stream it does not
// read). When the client has sent all it will, the messages it sent are still
// carried out and answered before the connection closes.
//
// It is never deleted from inside its own calls: when it has ended it tells
// OnEnded from the event loop, and its owner deletes it later.
class ControlConnection final : public QObject, private SessionOutput {
public:
    static constexpr std::size_t MaxUnsentBytes = 64 * 1024;

    enum class Kind { Local, Tcp };

    // Takes over the connected socket `descriptor`. The model and the run's
    // snapshot `state` must outlive the connection; `now` is the clock it
    // stamps what it hears with.
    ControlConnection(int descriptor, Kind kind, std::uint64_t id, InstrumentModel& model,
                      const RunSnapshot& state, std::function<std::int64_t()> now,
                      QObject* parent = nullptr);
    ControlConnection(int descriptor, Kind kind, std::uint64_t id, InstrumentModel& model,
                      const RunSnapshot&& state, std::function<std::int64_t()> now,
                      QObject* parent = nullptr) = delete;
    ~ControlConnection() override;

    Kind Type() const { return m_kind; }
    InstrumentSession& Session() { return m_session; }
    bool Watching() const { return m_session.Watching(); }
    bool Ended() const { return m_ended; }

    // When the client connected or last sent something, on the `now` clock.
    std::int64_t LastHeardMs() const { return m_lastHeardMs; }
    // The connection has ended (the client left, finished or was dropped):
    // told once, from the event loop.
    std::function<void(ControlConnection&)> OnEnded;

    // The messages waiting are carried out, from the event loop, as far as
    // the flow allows.
    void Resume();
    // A line of the watch stream, for a watching client.
    void SendWatchLine(const std::string& line);
    // Ends the connection at once, telling the client nothing more (the
    // server is closing, or the client idled too long).
    void Drop(const QString& reason);

private:
    // SessionOutput
    void Respond(const std::string& line) override;
    void BeginWatch() override;
    // The session took an outcome and may go on.
    void OperationEnded() override { Resume(); }

    // Carries out the whole messages received, as far as the flow allows,
    // and reads on when it may.
    void Pump();
    void Write(const std::string& line);
    void End();

    Kind m_kind;
    std::function<std::int64_t()> m_now;
    // "client 3 (local)", "client 4 (192.0.2.1:50432)": for the log.
    QString m_name;
    ClientSocket m_socket;
    ControlLineReader m_reader;
    InstrumentSession m_session;
    std::int64_t m_lastHeardMs = 0;
    bool m_pumping = false;
    bool m_ended = false;
};

} // namespace kelvora
