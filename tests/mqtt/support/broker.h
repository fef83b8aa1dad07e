#pragma once

#include "support/virtual_time_pump.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kelvora::test {

// A port on 127.0.0.1 that nothing listens on right now.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Runs the event loop until `done` holds or `timeoutMs` of real time has
// passed; `pump` runs each round as well (a test client's network loop).
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10'000,
                      const std::function<void()>& pump = {}) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pump)
            pump();
        if (PumpStep())
            PumpStep()();
        if (done())
            return true;
        if (elapsed.elapsed() > timeoutMs)
            return false;
        if (!pump)
            ::usleep(2000);
    }
}

// A mosquitto broker of the test's own on 127.0.0.1 at a free port, without
// persistence, so a restart forgets every retained message.
class Broker {
public:
    enum class Transport { Plain, Tls };

    // `users` ("name" -> "password"): only they may connect; none: anyone.
    // With TLS, the broker's certificate (for 127.0.0.1) is signed by a
    // certificate authority made for it, CaFile.
    explicit Broker(std::vector<std::pair<std::string, std::string>> users = {},
                    Transport transport = Transport::Plain)
        : Port(FreeLoopbackPort()) {
        // As the user running the test: started by root, mosquitto would
        // otherwise drop to its own user and not read the test's files.
        const passwd* self = ::getpwuid(::geteuid());
        QString config = QStringLiteral("listener %1 127.0.0.1\npersistence false\nuser %2\n")
                             .arg(Port)
                             .arg(QString::fromLocal8Bit(self != nullptr ? self->pw_name : "root"));
        if (transport == Transport::Tls)
            config += MakeCertificates();
        if (users.empty()) {
            config += QStringLiteral("allow_anonymous true\n");
        } else {
            const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
            for (const auto& [user, password] : users) {
                // The password goes in on standard input, as a person types it.
                QProcess tool;
                QStringList arguments;
                if (!QFile::exists(passwords))
                    arguments << QStringLiteral("-c");
                arguments << passwords << QString::fromStdString(user);
                tool.start(QStringLiteral("mosquitto_passwd"), arguments);
                tool.waitForStarted();
                const QByteArray line = QByteArray::fromStdString(password + "\n");
                tool.write(line + line);
                tool.closeWriteChannel();
                tool.waitForFinished();
            }
            config += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwords);
        }
        m_config = m_dir.filePath(QStringLiteral("mosquitto.conf"));
        QFile file(m_config);
        file.open(QIODevice::WriteOnly);
        file.write(config.toUtf8());
        file.close();
        Start();
    }
    ~Broker() { Stop(); }
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    static bool Installed() {
        return !QStandardPaths::findExecutable(
                    QStringLiteral("mosquitto"),
                    {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                    .isEmpty();
    }

    // Starts it and waits (bounded) until it listens.
    bool Start() {
        const QString program = QStandardPaths::findExecutable(
            QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("-c"), m_config});
        if (!m_process.waitForStarted(5000))
            return false;
        return WaitUntil([this] { return Accepts(Port); }, 5000);
    }

    void Stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    const int Port;
    // The authority that signed a TLS broker's certificate.
    QString CaFile;

private:
    // A certificate authority and the broker's key and certificate, by
    // openssl; the listener's lines that use them.
    QString MakeCertificates() {
        const auto file = [this](const char* name) { return m_dir.filePath(QLatin1String(name)); };
        const auto openssl = [](const QStringList& arguments) {
            QProcess tool;
            tool.start(QStringLiteral("openssl"), arguments);
            return tool.waitForFinished(30'000) && tool.exitCode() == 0;
        };
        CaFile = file("ca.crt");
        QFile extensions(file("server.ext"));
        extensions.open(QIODevice::WriteOnly);
        extensions.write("subjectAltName=IP:127.0.0.1\n");
        extensions.close();
        const bool made =
            openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                     "/CN=Kelvora test authority", "-keyout", file("ca.key"), "-out", CaFile}) &&
            openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                     file("server.key"), "-out", file("server.csr")}) &&
            openssl({"x509", "-req", "-days", "2", "-in", file("server.csr"), "-CA", CaFile,
                     "-CAkey", file("ca.key"), "-CAcreateserial", "-extfile", file("server.ext"),
                     "-out", file("server.crt")});
        if (!made)
            CaFile.clear();
        return QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\n")
            .arg(CaFile, file("server.crt"), file("server.key"));
    }

    QTemporaryDir m_dir;
    QString m_config;
    QProcess m_process;
};

} // namespace kelvora::test
