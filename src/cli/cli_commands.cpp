#include "cli/cli_commands.h"

#include "cli/cli_replies.h"
#include "cli/http_url_command.h"
#include "cli/control_client.h"
#include "cli/stop_signals.h"
#include "remote/protocol/scpi_error.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <cstdio>
#include <vector>

namespace kelvora {

namespace {

// Longer values could not travel in one request line.
constexpr qsizetype MaxValueBytes = 200;

void Print(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void PrintLine(const QString& text) {
    Print(text.toUtf8() + '\n');
}

// What an error says after its standard description.
QString Reason(const ScpiError& error) {
    const std::size_t semicolon = error.Text.find(';');
    return QString::fromStdString(
        semicolon == std::string::npos ? error.Text : error.Text.substr(semicolon + 1));
}

// One command's talk with the server and its output.
class Session {
public:
    explicit Session(const CliOptions& options) : m_options(options) {}

    // Says why, and returns the exit status for a failure.
    int Fail(const QString& message, std::optional<int> code = {}) {
        if (m_options.Json) {
            QJsonObject error{{QStringLiteral("message"), message}};
            if (code)
                error.insert(QStringLiteral("code"), *code);
            Print(JsonLine({{QStringLiteral("error"), error}}));
        } else {
            std::fprintf(stderr, "kelvora-cli: %s\n", message.toLocal8Bit().constData());
        }
        return 1;
    }

    bool Connect(const QString& path) { return m_client.Connect(path); }
    int FailConnection() { return Fail(m_client.Error()); }

    // The reply to `request`: a line or an error; nothing when the talk
    // failed (Error() says why).
    struct Answer {
        std::string Line;
        std::optional<ScpiError> Error;
    };
    std::optional<Answer> Ask(const std::string& request) {
        std::optional<std::string> line = m_client.Ask(request);
        if (!line)
            return std::nullopt;
        return Answer{*line, ParseScpiErrorReply(*line)};
    }

    int Read();
    int Set();
    int Status();
    int Watch();

private:
    const CliOptions& m_options;
    ControlClient m_client;
};

int Session::Read() {
    std::vector<ChannelValue> shown;
    std::optional<ScpiError> firstError;
    for (int channel = 1; channel <= 2; ++channel) {
        const std::optional<Answer> answer = Ask("MEAS:TEMP? " + std::to_string(channel));
        if (!answer)
            return FailConnection();
        if (answer->Error) {
            // A one-channel module has no channel 2 to show.
            if (answer->Error->Code == scpi::HardwareMissing)
                continue;
            if (!firstError)
                firstError = answer->Error;
            shown.push_back({channel, std::nullopt, false});
            continue;
        }
        const ChannelValue value = ReadChannelValue(channel, answer->Line);
        if (value.Empty())
            return Fail(
                QStringLiteral("unexpected reply '%1'").arg(QString::fromStdString(answer->Line)));
        shown.push_back(value);
    }
    if (std::none_of(shown.begin(), shown.end(), [](const ChannelValue& v) { return !v.Empty(); }))
        return Fail(Reason(*firstError), firstError->Code);
    if (m_options.Json) {
        QJsonArray channels;
        for (const ChannelValue& value : shown)
            channels.append(ChannelJson(value));
        Print(JsonLine({{QStringLiteral("channels"), channels}}));
        return 0;
    }
    QStringList cells;
    for (const ChannelValue& value : shown)
        cells << QStringLiteral("%1: %2").arg(value.Channel).arg(ChannelText(value));
    PrintLine(cells.join(QStringLiteral("  ")));
    return 0;
}

int Session::Set() {
    const QByteArray value = m_options.Value.toUtf8();
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Fail(QStringLiteral("not set: the value holds a control character"));
    if (value.size() > MaxValueBytes)
        return Fail(
            QStringLiteral("not set: the value is longer than %1 bytes").arg(MaxValueBytes));
    const std::optional<Answer> answer = Ask("SOUR:TEMP " + value.toStdString());
    if (!answer)
        return FailConnection();
    if (answer->Error)
        return Fail(QStringLiteral("not set: %1").arg(Reason(*answer->Error)), answer->Error->Code);
    const std::optional<double> sent = ReplyNumber(answer->Line);
    if (!sent)
        return Fail(
            QStringLiteral("unexpected reply '%1'").arg(QString::fromStdString(answer->Line)));
    if (m_options.Json)
        Print(JsonLine({{QStringLiteral("set_point_C"), *sent}}));
    else
        PrintLine(QString::fromStdString(answer->Line));
    return 0;
}

// What status shows, from the replies to its four queries.
struct StatusFacts {
    QString State;
    // *IDN?'s fields: Kelvora, model, serial, version; empty when it failed.
    QStringList Identity;
    bool HasSetPoint = false;
    double SetPoint = 0.0;
    bool HasLimits = false;
    double Lower = 0.0;
    double Upper = 0.0;
};

int Session::Status() {
    StatusFacts facts;
    const std::optional<Answer> state = Ask("STAT?");
    if (!state)
        return FailConnection();
    facts.State = QString::fromStdString(state->Line);
    const std::optional<Answer> identity = Ask("*IDN?");
    if (!identity)
        return FailConnection();
    const QStringList fields = QString::fromStdString(identity->Line).split(QLatin1Char(','));
    if (!identity->Error && fields.size() == 4)
        facts.Identity = fields;
    const std::optional<Answer> setPoint = Ask("SOUR:TEMP?");
    if (!setPoint)
        return FailConnection();
    if (const std::optional<double> sent = ReplyNumber(setPoint->Line)) {
        facts.HasSetPoint = true;
        facts.SetPoint = *sent;
    }
    const std::optional<Answer> limits = Ask("SOUR:TEMP:LIM?");
    if (!limits)
        return FailConnection();
    const std::string& bounds = limits->Line;
    const std::size_t comma = bounds.find(',');
    const std::optional<double> lower = ReplyNumber(std::string_view(bounds).substr(0, comma));
    const std::optional<double> upper =
        comma == std::string::npos ? std::nullopt
                                   : ReplyNumber(std::string_view(bounds).substr(comma + 1));
    if (lower && upper) {
        facts.HasLimits = true;
        facts.Lower = *lower;
        facts.Upper = *upper;
    }

    const bool named = !facts.Identity.isEmpty();
    if (m_options.Json) {
        const auto field = [&](int i) {
            return named ? QJsonValue(facts.Identity[i]) : QJsonValue(QJsonValue::Null);
        };
        Print(JsonLine(
            {{QStringLiteral("state"), facts.State},
             {QStringLiteral("model"), field(1)},
             {QStringLiteral("serial"), field(2)},
             {QStringLiteral("version"), field(3)},
             {QStringLiteral("set_point_C"),
              facts.HasSetPoint ? QJsonValue(facts.SetPoint) : QJsonValue(QJsonValue::Null)},
             {QStringLiteral("limits_C"), facts.HasLimits
                                              ? QJsonValue(QJsonArray{facts.Lower, facts.Upper})
                                              : QJsonValue(QJsonValue::Null)}}));
        return 0;
    }
    const auto degrees = [](double v) { return QStringLiteral("%1 °C").arg(v, 0, 'f', 1); };
    PrintLine(QStringLiteral("state:     %1").arg(facts.State));
    PrintLine(
        QStringLiteral("model:     %1")
            .arg(named ? QStringLiteral("%1, serial %2").arg(facts.Identity[1], facts.Identity[2])
                       : QStringLiteral("unknown")));
    PrintLine(
        QStringLiteral("set point: %1")
            .arg(facts.HasSetPoint ? degrees(facts.SetPoint) : QStringLiteral("none sent yet")));
    PrintLine(QStringLiteral("limits:    %1")
                  .arg(facts.HasLimits ? QStringLiteral("%1 to %2")
                                             .arg(facts.Lower, 0, 'f', 1)
                                             .arg(degrees(facts.Upper))
                                       : QStringLiteral("not read yet")));
    PrintLine(
        QStringLiteral("kelvora:   %1").arg(named ? facts.Identity[3] : QStringLiteral("unknown")));
    return 0;
}

int Session::Watch() {
    const std::optional<Answer> header = Ask("SYST:WATCH");
    if (!header)
        return FailConnection();
    if (header->Error)
        return Fail(Reason(*header->Error), header->Error->Code);
    if (!m_options.Json)
        PrintLine(QString::fromStdString(header->Line));

    int status = 0;
    QLocalSocket& socket = m_client.Socket();
    const auto printLines = [&] {
        while (const std::optional<std::string> line = m_client.BufferedLine()) {
            if (!m_options.Json) {
                PrintLine(QString::fromStdString(*line));
            } else if (const std::optional<QJsonObject> object = WatchLineJson(*line)) {
                Print(JsonLine(*object));
            }
        }
    };
    // Gone before the socket, so that closing it on the way out is no news.
    const QObject listening;
    QObject::connect(&socket, &QLocalSocket::readyRead, &listening, printLines);
    QObject::connect(&socket, &QLocalSocket::disconnected, &listening, [&] {
        printLines();
        status = Fail(QStringLiteral("Kelvora closed the control connection"));
        QCoreApplication::exit();
    });
    const StopSignals stop([] { QCoreApplication::exit(); });
    printLines();
    QCoreApplication::exec();
    return status;
}

} // namespace

int RunCliCommand(const CliOptions& options, const QString& socketPath) {
    Session session(options);
    if (!session.Connect(socketPath))
        return session.FailConnection();
    switch (options.Command) {
    case CliCommand::Read:
        return session.Read();
    case CliCommand::Set:
        return session.Set();
    case CliCommand::Status:
        return session.Status();
    case CliCommand::Watch:
        return session.Watch();
    case CliCommand::HttpUrl:
        return PrintHttpUrl(options, socketPath);
    }
    return 1;
}

} // namespace kelvora
