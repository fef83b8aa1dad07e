#pragma once

#include <QLocalServer>
#include <QTcpServer>

#include <functional>

namespace kelvora {

// Listeners that hand each accepted connection over as its descriptor, for a
// ClientSocket, instead of wrapping it in a Qt socket.
class DescriptorLocalServer final : public QLocalServer {
public:
    std::function<void(int descriptor)> OnAccepted;

protected:
    void incomingConnection(quintptr descriptor) override;
};

class DescriptorTcpServer final : public QTcpServer {
public:
    std::function<void(int descriptor)> OnAccepted;

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace kelvora
