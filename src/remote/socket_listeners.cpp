#include "remote/socket_listeners.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvora {

void DescriptorLocalServer::incomingConnection(quintptr descriptor) {
    const int fd = static_cast<int>(descriptor);
    if (OnAccepted)
        OnAccepted(fd);
    else
        ::close(fd);
}

void DescriptorTcpServer::incomingConnection(qintptr descriptor) {
    const int fd = static_cast<int>(descriptor);
    // A response is one small write: it goes out at once, not when the
    // client's acknowledgement of the last one comes back.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (OnAccepted)
        OnAccepted(fd);
    else
        ::close(fd);
}

} // namespace kelvora
