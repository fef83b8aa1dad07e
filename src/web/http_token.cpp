/*
 * Reads the web token from a file and, when asked to, makes that file first. Both public readers
 * go through Read, which takes a file's content only when it is exactly one token; its missing
 * flag separates "no file yet" from "a file that must not be used". LoadOrMakeHttpToken makes the
 * file only in the first case and then reads again, so its answer comes from the file and not from
 * memory. Failures travel up as sentences in Error.
 */
#include "web/http_token.h"

#include "private_file/private_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kelvora {

namespace {

constexpr qsizetype TokenDigits = 32;

QString Quoted(const QString& path) {
    return QStringLiteral("'") + path + QStringLiteral("'");
}

// Reads errno as it stands now, so the failing call's value must still be there or be put back
// first, as Make does after its cleanup.
QString SystemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

HttpTokenLookup Refuse(const QString& error) {
    HttpTokenLookup lookup;
    lookup.Error = error;
    return lookup;
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// An empty text passes too; Read checks the length beside it. Capitals are refused, which fits
// toHex in NewToken: it writes lowercase.
bool HexDigits(const QByteArray& text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The token in the file at `path`; nothing with `missing` set when there is
// no file.
HttpTokenLookup Read(const QString& path, bool& missing) {
    const PrivateFile file(path, QStringLiteral("The web token file"), PrivateFile::Links::Refuse);
    missing = file.Missing();
    if (file.Fd() < 0)
        return Refuse(file.Error());
    // Two bytes more than the digits: one for the line end, one to expose a longer file. 32 digits
    // and a line end read as 33 bytes and chop to 32; with an 'x' after them 34 are read, nothing
    // is chopped, and the text is refused.
    std::array<char, TokenDigits + 2> bytes{};
    const ssize_t n = ::read(file.Fd(), bytes.data(), bytes.size());
    if (n < 0)
        return Refuse(file.ReadFailure());
    QByteArray text(bytes.data(), n);
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.size() != TokenDigits || !HexDigits(text))
        return Refuse(file.Refusal(QStringLiteral("holds no token (32 lowercase hexadecimal "
                                                  "digits); remove it and a new one is made.")));
    HttpTokenLookup lookup;
    lookup.Token = text;
    return lookup;
}

QByteArray NewToken() {
    // 4 x 32 bits are 16 bytes, which toHex turns into the 32 digits that Read expects.
    std::array<quint32, 4> bits{};
    QRandomGenerator::system()->fillRange(bits.data(), bits.size());
    return QByteArray(reinterpret_cast<const char*>(bits.data()), sizeof bits).toHex();
}

// Writes a new token beside `path` and links it into place, so nobody ever
// reads a token half written; one made meanwhile by another program wins.
QString Make(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder %1 for the web token cannot be made.")
            .arg(Quoted(folder));
    // mkstemp replaces the six X's in this buffer, so it holds the real name afterwards. The file
    // lies in the target's folder because link cannot cross file systems.
    QByteArray scratch = (path + QStringLiteral(".XXXXXX")).toLocal8Bit();
    Descriptor fd{::mkstemp(scratch.data())}; // 0600
    if (fd.fd < 0)
        return QStringLiteral("The web token file %1 cannot be made: %2.")
            .arg(Quoted(path), SystemReason());
    const QByteArray token = NewToken() + '\n';
    const bool written =
        ::write(fd.fd, token.constData(), static_cast<size_t>(token.size())) == token.size() &&
        ::fsync(fd.fd) == 0;
    // Unlike rename, link fails with EEXIST instead of replacing a file that is already there.
    // Both error numbers are kept before unlink can overwrite errno.
    const int linkError =
        written && ::link(scratch.constData(), path.toLocal8Bit().constData()) != 0 ? errno : 0;
    const int writeError = written ? 0 : errno;
    ::unlink(scratch.constData());
    if (!written) {
        errno = writeError;
        return QStringLiteral("The web token file %1 cannot be written: %2.")
            .arg(Quoted(path), SystemReason());
    }
    // EEXIST counts as success: another program's file is in place, and the second Read in
    // LoadOrMakeHttpToken takes its token.
    if (linkError != 0 && linkError != EEXIST) {
        errno = linkError;
        return QStringLiteral("The web token file %1 cannot be made: %2.")
            .arg(Quoted(path), SystemReason());
    }
    return {};
}

} // namespace

QString HttpTokenPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kelvora/http-token");
}

HttpTokenLookup ReadHttpToken(const QString& path) {
    bool missing = false;
    return Read(path, missing);
}

HttpTokenLookup LoadOrMakeHttpToken(const QString& path) {
    bool missing = false;
    HttpTokenLookup lookup = Read(path, missing);
    // A file that exists but was refused also ends here, with its Error, and stays untouched.
    if (!missing)
        return lookup;
    if (const QString error = Make(path); !error.isEmpty())
        return Refuse(error);
    return Read(path, missing);
}

} // namespace kelvora
