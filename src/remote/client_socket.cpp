/*
 * Moves bytes between a non-blocking descriptor and the callbacks, driven by two Qt socket
 * notifiers. What recv takes goes straight to OnBytes; what is written goes to send at once, and
 * the rest waits in m_unsent until the write notifier runs Flush. Errors go through Fail, which
 * stops both notifiers and reports from the event loop, leaving the descriptor open until Close.
 * Close destroys the notifiers, so SetReading, Write and FinishWriting check for a closed socket
 * before they touch anything.
 */
#include "remote/client_socket.h"

#include "listen_address/listen_address.h"

#include <QHostAddress>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvora {

namespace {

// What one read takes: the client's next bytes wait in the kernel, and other
// clients get their turn in between.
constexpr std::size_t ReadChunkBytes = 4096;

} // namespace

ClientSocket::ClientSocket(int descriptor, QObject* parent)
    : QObject(parent), m_descriptor(descriptor) {
    ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_descriptor, F_SETFD, FD_CLOEXEC);
    m_readable = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
    m_writable = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Write);
    // A socket with room in its buffer counts as writable, so this notifier would fire on every
    // turn of the event loop. Write turns it on while bytes wait, and Flush turns it off again.
    m_writable->setEnabled(false);
    connect(m_readable.get(), &QSocketNotifier::activated, this, [this] { ReadAvailable(); });
    connect(m_writable.get(), &QSocketNotifier::activated, this, [this] { Flush(); });
}

ClientSocket::~ClientSocket() {
    Close();
}

void ClientSocket::SetReading(bool reading) {
    // A wish to read gives way to the end of input and to a failure. At the end of input the
    // descriptor stays readable, so the notifier would fire without end if it were switched on
    // again.
    if (m_readable)
        m_readable->setEnabled(reading && !m_inputEnded && !m_failed);
}

void ClientSocket::ReadAvailable() {
    char bytes[ReadChunkBytes];
    const ssize_t got = ::recv(m_descriptor, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0) {
        // Finding nothing to read, or being interrupted, is no failure: the notifier fires again
        // when bytes are there.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            Fail();
        return;
    }
    if (got == 0) {
        m_inputEnded = true;
        m_readable->setEnabled(false);
        // A half-closed client still reads; one that has gone hangs up.
        pollfd hangUp{m_descriptor, POLLOUT, 0};
        // The zero timeout asks without waiting. poll reports POLLHUP and POLLERR though only
        // POLLOUT was asked for.
        if (::poll(&hangUp, 1, 0) == 1 && (hangUp.revents & (POLLHUP | POLLERR)) != 0) {
            Fail();
            return;
        }
        if (OnInputEnded)
            OnInputEnded();
        return;
    }
    if (OnBytes)
        OnBytes(std::string_view(bytes, static_cast<std::size_t>(got)));
}

void ClientSocket::Write(std::string_view bytes) {
    if (Closed() || m_failed || bytes.empty())
        return;
    // Bytes already waiting must go first; a send here could put the new ones ahead of them.
    if (!m_unsent.empty()) {
        m_unsent.append(bytes);
        return;
    }
    while (!bytes.empty()) {
        const ssize_t sent = ::send(m_descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Fail();
                return;
            }
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    if (!bytes.empty()) {
        // Only the part not taken is kept: if the kernel takes 6 of 10 bytes, the last 4 wait for
        // Flush.
        m_unsent.assign(bytes);
        m_writable->setEnabled(true);
    }
}

void ClientSocket::Flush() {
    while (!m_unsent.empty()) {
        const ssize_t sent = ::send(m_descriptor, m_unsent.data(), m_unsent.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                Fail();
            return;
        }
        m_unsent.erase(0, static_cast<std::size_t>(sent));
    }
    m_writable->setEnabled(false);
    // FinishWriting came while bytes still waited and left the shutdown to this point, since
    // nothing can be sent after it.
    if (m_finishing)
        ::shutdown(m_descriptor, SHUT_WR);
    // Reached only when waiting bytes have gone out; a Write that the kernel takes whole does not
    // call OnDrained.
    if (OnDrained)
        OnDrained();
}

void ClientSocket::FinishWriting() {
    if (Closed() || m_finishing)
        return;
    m_finishing = true;
    if (m_unsent.empty())
        ::shutdown(m_descriptor, SHUT_WR);
    // The client's last bytes are read and let go, so that closing later
    // does not reset the connection under what it has not read yet.
    SetReading(true);
}

void ClientSocket::Fail() {
    if (m_failed)
        return;
    m_failed = true;
    m_readable->setEnabled(false);
    m_writable->setEnabled(false);
    m_unsent.clear();
    // Queued because Write can be the caller, and its own caller must not be called back from
    // inside it.
    Later([this] {
        if (OnFailed)
            OnFailed();
    });
}

void ClientSocket::Later(const std::function<void()>& callback) {
    // With this object as the context, Qt discards the call if the socket is destroyed first; the
    // check inside covers one that was closed but still exists.
    QMetaObject::invokeMethod(
        this,
        [this, callback] {
            if (!Closed())
                callback();
        },
        Qt::QueuedConnection);
}

void ClientSocket::Close() {
    if (Closed())
        return;
    // The notifiers go before the descriptor: once closed, its number may be given to another
    // file, which they would then be watching.
    m_readable.reset();
    m_writable.reset();
    ::close(m_descriptor);
    m_descriptor = -1;
    m_unsent.clear();
}

std::string ClientSocket::PeerName() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (Closed() ||
        ::getpeername(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return "unknown";
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6)
        return "local";
    QHostAddress host(reinterpret_cast<const sockaddr*>(&address));
    const quint16 port = ntohs(address.ss_family == AF_INET
                                   ? reinterpret_cast<const sockaddr_in*>(&address)->sin_port
                                   : reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    // Written as an address to listen on is: "[::1]:50432", "192.0.2.1:50432".
    return ListenAddress{host, port}.Text().toStdString();
}

} // namespace kelvora
