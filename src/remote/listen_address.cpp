/*
 * Converts between the text of a TCP listen address and its host and port. Parsing splits at the
 * last colon, checks the port, then the host, and returns either an address or a sentence that
 * quotes the text. Nothing is resolved over the network.
 */
#include "remote/listen_address.h"

namespace kelvora {

// IPv6 hosts get brackets, as in "[::1]:5025", so that the port stays distinct and the parser can
// read the text back.
QString ListenAddress::Text() const {
    const QString host = Host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(Host.toString())
                             : Host.toString();
    return QStringLiteral("%1:%2").arg(host).arg(Port);
}

ParsedListenAddress ParseListenAddress(const QString& text) {
    const auto fail = [&](const QString& why) {
        return ParsedListenAddress{std::nullopt, QStringLiteral("--listen %1: %2").arg(text, why)};
    };
    // "[::1" or "[::1]": the last ':' lies inside an address that has no port.
    if (text.startsWith(QLatin1Char('[')) && !text.contains(QStringLiteral("]:")))
        return fail(QStringLiteral("'%1' is not an IP address and port (such as 127.0.0.1:5025, "
                                   "[::1]:5025 or a port alone)")
                        .arg(text));
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString hostText = colon < 0 ? QString() : text.left(colon);
    const QString portText = colon < 0 ? text : text.mid(colon + 1);

    // Five digits at most keep toUInt from overflowing, and the range check below then refuses
    // values such as 70000. Testing each character also refuses signs and spaces.
    bool digits = !portText.isEmpty() && portText.size() <= 5;
    for (const QChar c : portText)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const uint port = digits ? portText.toUInt() : 0;
    if (!digits || port > 65535)
        return fail(QStringLiteral("'%1' is not a port number (0 to 65535)").arg(portText));

    ListenAddress address;
    address.Port = static_cast<quint16>(port);
    if (colon < 0 || hostText.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        address.Host = QHostAddress(QHostAddress::LocalHost);
        return {address, {}};
    }
    const bool bracketed =
        hostText.startsWith(QLatin1Char('[')) && hostText.endsWith(QLatin1Char(']'));
    if (bracketed)
        hostText = hostText.mid(1, hostText.size() - 2);
    // An IPv6 address needs its brackets, or its last group would pass for the port.
    if (hostText.contains(QLatin1Char(':')) != bracketed || !address.Host.setAddress(hostText) ||
        !address.Host.scopeId().isEmpty())
        return fail(QStringLiteral("'%1' is not an IP address (such as 127.0.0.1, 0.0.0.0 or "
                                   "[::1]; host names are not looked up)")
                        .arg(text.left(colon)));
    return {address, {}};
}

} // namespace kelvora
