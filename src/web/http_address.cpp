/*
 * Turns a host and port into text and back. The parser splits off the port first, then reads the
 * host; a part left out keeps the value a new HttpAddress starts with, and a failure returns no
 * address but a sentence that quotes the whole argument.
 */
#include "web/http_address.h"

namespace kelvora {

QString HttpAddress::Text() const {
    const QString host = Host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(Host.toString())
                             : Host.toString();
    return QStringLiteral("%1:%2").arg(host).arg(Port);
}

ParsedHttpAddress ParseHttpAddress(const QString& text) {
    const auto fail = [&](const QString& why) {
        return ParsedHttpAddress{std::nullopt, QStringLiteral("--http %1: %2").arg(text, why)};
    };
    // The port follows the last ':' outside brackets: "[::1]" has none.
    const qsizetype bracket = text.lastIndexOf(QLatin1Char(']'));
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // In "[::1]:80" the last colon, at 5, is after the bracket at 4: a port follows. In "[::1]" it
    // is at 2, inside.
    const bool hasPort = colon >= 0 && colon > bracket;
    QString hostText = hasPort ? text.left(colon) : text;
    HttpAddress address;

    if (hasPort) {
        const QString portText = text.mid(colon + 1);
        // Five digits at most keep toUInt from overflowing; 65536 to 99999 are left to the range
        // check. Port 0 is accepted.
        bool digits = !portText.isEmpty() && portText.size() <= 5;
        for (const QChar c : portText)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const uint port = digits ? portText.toUInt() : 0;
        if (!digits || port > 65535)
            return fail(QStringLiteral("'%1' is not a port number (0 to 65535)").arg(portText));
        address.Port = static_cast<quint16>(port);
    }
    // ":9000" ends here, with the port set and the host untouched.
    if (hostText.isEmpty() ||
        hostText.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return {address, {}};

    const bool bracketed =
        hostText.startsWith(QLatin1Char('[')) && hostText.endsWith(QLatin1Char(']'));
    if (bracketed)
        hostText = hostText.mid(1, hostText.size() - 2);
    // An IPv6 address needs its brackets, or its last group would pass for the port.
    if (hostText.contains(QLatin1Char(':')) != bracketed || !address.Host.setAddress(hostText) ||
        !address.Host.scopeId().isEmpty())
        return fail(QStringLiteral("'%1' is not an IP address (such as 127.0.0.1, 0.0.0.0 or "
                                   "[::1]; host names are not looked up)")
                        .arg(hasPort ? text.left(colon) : text));
    return {address, {}};
}

} // namespace kelvora
