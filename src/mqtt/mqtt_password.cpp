/*
 * Finds the broker password in the environment value or, failing that, in a private file, and
 * reports a refusal as a sentence in the result. An empty Password with an empty Error means that
 * none was found, so a caller has to look at Error first. The file is read through the descriptor
 * that PrivateFile opened, into one buffer allocated up front.
 */
#include "mqtt/mqtt_password.h"

#include "private_file/private_file.h"

#include <QStandardPaths>

#include <cerrno>
#include <string.h>
#include <unistd.h>

namespace kelvora {

namespace {

// A password is a line; anything much longer is not one.
constexpr off_t MaxPasswordFile = 4096;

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

// A compiler may drop a plain memset of text that is not read again, but not explicit_bzero. Only
// size() bytes are overwritten, so the wipe must come before clear().
void WipeSecret(std::string& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

PasswordLookup FindMqttPassword(const char* environmentValue, const QString& path) {
    // A value found here ends the search before the file is opened, so a faulty password file goes
    // unnoticed while the variable is set.
    if (environmentValue != nullptr && *environmentValue != '\0') {
        PasswordLookup lookup;
        lookup.Password = std::string(environmentValue);
        lookup.Source = QString::fromLatin1(MqttPasswordVariable);
        return lookup;
    }

    const PrivateFile file(path, QStringLiteral("The MQTT password file"),
                           PrivateFile::Links::Follow);
    if (file.Missing())
        return {};
    if (file.Fd() < 0)
        return Refuse(file.Error());
    if (file.Size() > MaxPasswordFile)
        return Refuse(file.Refusal(QStringLiteral("is longer than %1 bytes; it holds the "
                                                  "password on one line.")
                                       .arg(MaxPasswordFile)));

    std::string content(static_cast<std::size_t>(MaxPasswordFile) + 1, '\0');
    std::size_t size = 0;
    // One read may return less than was asked for, so reading goes on until the end of the file or
    // a full buffer.
    for (;;) {
        const ssize_t got = ::read(file.Fd(), content.data() + size, content.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const QString error = file.ReadFailure(); // before errno can change
            WipeSecret(content);
            return Refuse(error);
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
    // Tested after the line feed is gone, so a CR LF ending loses both characters: "abc\r\n"
    // becomes "abc\r" and then "abc".
    if (content.ends_with('\r'))
        content.pop_back();
    // The one permitted line end is already off, so a line feed found here separates lines. A zero
    // byte is refused as well, since it would cut the password short wherever it is used as a C
    // string.
    if (content.find('\n') != std::string::npos || content.find('\0') != std::string::npos) {
        WipeSecret(content);
        return Refuse(file.Refusal(QStringLiteral("holds more than one line; it holds the "
                                                  "password alone.")));
    }
    if (content.empty())
        return Refuse(file.Refusal(QStringLiteral("is empty.")));

    PasswordLookup lookup;
    lookup.Password = std::move(content);
    lookup.Source = path;
    return lookup;
}

} // namespace kelvora
