#include "mqtt/mqtt_password.h"

#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {

namespace {

// A password is a line; anything much longer is not one.
constexpr off_t MaxPasswordFile = 4096;

QString Quoted(const QString& path) {
    return QStringLiteral("'") + path + QStringLiteral("'");
}

PasswordLookup Refuse(const QString& error) {
    PasswordLookup lookup;
    lookup.Error = error;
    return lookup;
}

} // namespace

QString MqttPasswordPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/mqtt-password");
}

void WipeSecret(std::string& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

PasswordLookup FindMqttPassword(const char* environmentValue, const QString& path) {
    if (environmentValue != nullptr && *environmentValue != '\0') {
        PasswordLookup lookup;
        lookup.Password = std::string(environmentValue);
        lookup.Source = QString::fromLatin1(MqttPasswordVariable);
        return lookup;
    }

    const QByteArray file = path.toLocal8Bit();
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return Refuse(QStringLiteral("The MQTT password file %1 cannot be read: %2.")
                          .arg(Quoted(path), QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Checked on the open file, so what is read is what was checked.
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Refuse(QStringLiteral("The MQTT password file %1 cannot be read: %2.")
                          .arg(Quoted(path), QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(info.st_mode))
        return Refuse(
            QStringLiteral("The MQTT password file %1 is not a regular file.").arg(Quoted(path)));
    if (info.st_uid != ::geteuid())
        return Refuse(QStringLiteral("The MQTT password file %1 belongs to another user; it "
                                     "must be yours alone.")
                          .arg(Quoted(path)));
    if ((info.st_mode & 077) != 0)
        return Refuse(QStringLiteral("The MQTT password file %1 is open to its group or to "
                                     "others (mode %2); make it yours alone with: chmod 600 %1")
                          .arg(Quoted(path))
                          .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0')));
    if (info.st_size > MaxPasswordFile)
        return Refuse(QStringLiteral("The MQTT password file %1 is longer than %2 bytes; it "
                                     "holds the password on one line.")
                          .arg(Quoted(path))
                          .arg(MaxPasswordFile));

    std::string content(static_cast<std::size_t>(MaxPasswordFile) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, content.data() + size, content.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            WipeSecret(content);
            return Refuse(QStringLiteral("The MQTT password file %1 cannot be read: %2.")
                              .arg(Quoted(path), QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (got == 0 || size + static_cast<std::size_t>(got) >= content.size()) {
            size += static_cast<std::size_t>(got);
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    content.resize(std::min(size, static_cast<std::size_t>(MaxPasswordFile)));
    // One line, its line end not part of the password.
    if (content.ends_with('\n'))
        content.pop_back();
    if (content.ends_with('\r'))
        content.pop_back();
    if (content.find('\n') != std::string::npos || content.find('\0') != std::string::npos) {
        WipeSecret(content);
        return Refuse(QStringLiteral("The MQTT password file %1 holds more than one line; it "
                                     "holds the password alone.")
                          .arg(Quoted(path)));
    }
    if (content.empty())
        return Refuse(QStringLiteral("The MQTT password file %1 is empty.").arg(Quoted(path)));

    PasswordLookup lookup;
    lookup.Password = std::move(content);
    lookup.Source = path;
    return lookup;
}

} // namespace kelvora
