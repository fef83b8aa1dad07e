#pragma once

#include "remote/control_reply.h"
#include "remote/protocol/control_command.h"
#include "remote/protocol/control_line_reader.h"
#include "remote/protocol/scpi_error_queue.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QIODevice;
class QLocalSocket;
class QTcpSocket;

namespace kelvora {

// One client of the control protocol, on a local or a TCP socket: its bytes
// cut into lines, each line answered in turn, its error queue, and its watch
// stream. A request whose reply comes later holds the lines after it until
// that reply is written, so replies keep the order of the requests.
//
// The client is dropped (after one last error line where that helps it) for
// a line that is too long, a control character or bytes that are not UTF-8,
// and when more than MaxUnsentBytes of its replies wait for it to read them.
class ControlConnection final : public QObject {
public:
    static constexpr qint64 MaxUnsentBytes = 64 * 1024;

    // What a connection needs from its server.
    class Host {
    public:
        virtual ~Host() = default;
        // The reply to a command from `from`; a Later reply is given to
        // Complete when it is ready.
        virtual ControlReply Execute(ControlConnection& from, const ControlCommand& command) = 0;
        // The client has gone: the connection may be deleted (later, never
        // from inside this call).
        virtual void Gone(ControlConnection& connection) = 0;
    };

    // Takes over `socket` (as its child), which must be connected.
    ControlConnection(QLocalSocket* socket, std::uint64_t id, Host& host);
    ControlConnection(QTcpSocket* socket, std::uint64_t id, Host& host);
    ~ControlConnection() override;

    std::uint64_t Id() const { return m_id; }
    // "client 3 (local)", "client 4 (192.0.2.1:50432)": for the log.
    const QString& Name() const { return m_name; }
    ScpiErrorQueue& Errors() { return m_errors; }

    // The reply to the request that was answered Later; the lines after it
    // are taken up again.
    void Complete(const ControlReply& reply);
    // From now on the client gets watch lines; what it sends is read and
    // checked but not answered.
    void StartWatching() { m_watching = true; }
    bool Watching() const { return m_watching; }
    // A line of the watch stream.
    void SendStreamLine(const std::string& line) { Send(line); }
    // Refuses the client with one error line and closes.
    void Refuse(const ScpiError& error);
    // Cuts the client off at once, telling nobody (the server is closing).
    void Detach();

private:
    ControlConnection(QIODevice* socket, std::uint64_t id, Host& host, QString name);
    // Reads and answers lines until one waits for its reply, the bytes run
    // out, or the client is dropped.
    void Pump();
    void Answer(const std::string& line);
    void Reply(const ControlReply& reply);
    void Send(const std::string& line);
    // Closes after writing `error`, as the last line.
    void CloseWith(const ScpiError& error);
    void Drop(const QString& reason);
    void OnDisconnected();

    QIODevice* m_socket;
    std::uint64_t m_id;
    Host& m_host;
    QString m_name;
    std::function<void()> m_abort;
    std::function<void()> m_close;
    ControlLineReader m_reader;
    ScpiErrorQueue m_errors;
    bool m_waiting = false;
    bool m_watching = false;
    // Closing or gone: nothing more is read or written.
    bool m_ending = false;
    bool m_gone = false;
};

} // namespace kelvora
