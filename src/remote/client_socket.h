#pragma once

#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace kelvora {

// A connected stream socket (local or TCP) held as its descriptor, so that a
// client may half-close it: the end of the client's bytes ends only the
// reading, and what is still written reaches it. Qt's sockets close both
// directions at the end of input and cannot do that.
//
// Reads happen on the event loop when asked for (SetReading); writes go to
// the kernel at once, and what it does not take waits here and follows as
// the socket drains. Nothing is called back from inside Write or Close.
class ClientSocket final : public QObject {
public:
    // Takes over `descriptor` (made non-blocking); closes it when destroyed.
    explicit ClientSocket(int descriptor, QObject* parent = nullptr);
    ~ClientSocket() override;
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // Bytes from the client, as they come.
    std::function<void(std::string_view bytes)> OnBytes;
    // The client has sent all it will and still reads (it half-closed).
    std::function<void()> OnInputEnded;
    // Every byte written has reached the kernel.
    std::function<void()> OnDrained;
    // The connection failed: reset, or the client has gone (closed
    // entirely, as the local socket tells at once and TCP at the next write).
    std::function<void()> OnFailed;

    // Whether the client's bytes are read; off while their answers could not
    // be carried out, so that the kernel holds the client back.
    void SetReading(bool reading);
    void Write(std::string_view bytes);
    // Bytes written that the kernel has not taken yet: the client left them
    // unread.
    std::size_t Unsent() const { return m_unsent.size(); }
    // Ends the writing side once what is unsent has gone (shutdown, so the
    // client reads the end), and reads on until the client ends too.
    void FinishWriting();
    // Closes at once; nothing more is read, written or called back.
    void Close();
    bool Closed() const { return m_descriptor < 0; }
    bool InputEnded() const { return m_inputEnded; }

    // "192.0.2.1:50432" for TCP, "local" for the local socket.
    std::string PeerName() const;

private:
    void ReadAvailable();
    void Flush();
    void Fail();
    // Calls `callback` from the event loop, unless closed by then.
    void Later(const std::function<void()>& callback);

    int m_descriptor = -1;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    std::string m_unsent;
    bool m_inputEnded = false;
    bool m_failed = false;
    bool m_finishing = false;
};

} // namespace kelvora
