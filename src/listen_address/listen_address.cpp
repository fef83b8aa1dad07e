/*
 * Turns an option's text into a listening address, and an address back into text. Parsing first
 * cuts the text into a host part and a port part by its brackets, colons and dots, without judging
 * either, then checks the port and last the host. The first failed check ends it with an error and
 * no address, so a text wrong in both parts is reported for its port.
 */
#include "listen_address/listen_address.h"

namespace kelvora {

// IPv6 hosts get brackets so the colon before the port stands apart from those inside the address.
QString ListenAddress::Text() const {
    const QString host = Host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(Host.toString())
                             : Host.toString();
    return QStringLiteral("%1:%2").arg(host).arg(Port);
}

ParsedListenAddress ParseListenAddress(const QString& text, const QString& option,
                                       quint16 defaultPort) {
    // The three values are filled in by one arg call, so a "%1" typed by the user is not taken for
    // a placeholder.
    const auto fail = [&](const QString& why) {
        return ParsedListenAddress{std::nullopt,
                                   QStringLiteral("%1 %2: %3").arg(option, text, why)};
    };
    const auto notAnAddress = [&](const QString& host) {
        return fail(QStringLiteral("'%1' is not an IP address (such as 127.0.0.1, 0.0.0.0 or "
                                   "[::1]; host names are not looked up)")
                        .arg(host));
    };

    // Split into the host as written (brackets kept) and the port, if any.
    QString hostText;
    std::optional<QString> portText;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        const QString rest = close < 0 ? QString() : text.mid(close + 1);
        // Only a colon may follow the bracket. For "[::1]x:80" the message quotes "[::1]x",
        // leaving out the port.
        if (close < 0 || (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':'))))
            return notAnAddress(close < 0 ? text : text.left(close + 1) + rest.section(':', 0, 0));
        hostText = text.left(close + 1);
        if (!rest.isEmpty())
            portText = rest.mid(1);
    } else if (text.count(QLatin1Char(':')) > 1) {
        // An IPv6 address needs its brackets, or its last group would pass for the port.
        return notAnAddress(text);
    } else if (const qsizetype colon = text.indexOf(QLatin1Char(':')); colon >= 0) {
        // For ":5025" the host is empty here and becomes the loopback below.
        hostText = text.left(colon);
        portText = text.mid(colon + 1);
    } else if (text.contains(QLatin1Char('.')) ||
               text.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        hostText = text;
    } else if (!text.isEmpty()) {
        // A bare name such as "myhost" lands here too and is reported as a bad port number.
        portText = text;
    }

    ListenAddress address{{}, defaultPort};
    if (portText) {
        // Five digits are at most 99999, so the conversion cannot overflow before the range check.
        // Testing for ASCII digits rules out signs and blanks; "00080" is accepted as 80.
        bool digits = !portText->isEmpty() && portText->size() <= 5;
        for (const QChar c : *portText)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const uint port = digits ? portText->toUInt() : 0;
        if (!digits || port > 65535)
            return fail(QStringLiteral("'%1' is not a port number (0 to 65535)").arg(*portText));
        address.Port = static_cast<quint16>(port);
    }
    if (hostText.isEmpty() ||
        hostText.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        address.Host = QHostAddress(QHostAddress::LocalHost);
        return {address, {}};
    }
    const bool bracketed = hostText.startsWith(QLatin1Char('['));
    const QString bare = bracketed ? hostText.mid(1, hostText.size() - 2) : hostText;
    if (!address.Host.setAddress(bare) || !address.Host.scopeId().isEmpty() ||
        (address.Host.protocol() == QAbstractSocket::IPv6Protocol) != bracketed)
        return notAnAddress(hostText);
    return {address, {}};
}

} // namespace kelvora
