/*
 * Carries one command from the parsed options to its printed result and exit status. Start settles
 * what needs no connection, then connects and hands over to the command's method, which sends a
 * message and does the rest in the response's callback: it checks the shape, prints and calls
 * Finish. Set goes through several such rounds, collecting errors with TakeErrors and perhaps
 * ending in Wait. Failures meet in Fail, and m_done lets just the first ending through. The
 * callbacks hold a bare this, so the object must live until the run has finished.
 */
#include "cli/cli_commands.h"

#include "cli/cli_replies.h"
#include "cli/http_url_command.h"
#include "cli/program_status.h"
#include "controller/text_conversion.h"
#include "remote/protocol/scpi_message.h"

#include <QJsonArray>

#include <csignal>

namespace kelvora {

namespace {

// Longer values could not travel in one message line.
constexpr qsizetype MaxValueBytes = 200;
// A queue holds 20 errors; more reads than that find it empty.
constexpr std::size_t MaxErrorReads = 25;
// What status shows: the link, the module, the set point, the limits and
// the program.
constexpr char StatusQueries[] = "STAT?;*IDN?;:SOUR:TEMP?;:SOUR:TEMP:LIM?;:PROG:STAT?;NAME?;STEP?";

} // namespace

// Set before any connection, so a failure the client reports, even during Connect, ends the run
// through Fail.
CliCommandRun::CliCommandRun(const CliOptions& options, QString socketPath)
    : m_options(options), m_socketPath(std::move(socketPath)), m_output(options.Json) {
    m_client.OnFailed = [this](const QString& message, std::optional<int> code) {
        Fail(message, code);
    };
}

CliCommandRun::~CliCommandRun() = default;

// finished may be called before Start returns: http-url and a refused set value end the run
// without connecting.
void CliCommandRun::Start(std::function<void(int)> finished) {
    m_finished = std::move(finished);
    // The page's address is read from files beside the socket: no talk.
    if (m_options.Command == CliCommand::HttpUrl) {
        Finish(PrintHttpUrl(m_socketPath, m_output));
        return;
    }
    if (m_options.Command == CliCommand::Set) {
        // Checked before anything is sent.
        const QByteArray value = m_options.Value.toUtf8();
        // The refusal further down quotes the value, so control characters are turned away before
        // they could reach the terminal.
        for (const char c : value)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                Fail(QStringLiteral("not set: the value holds a control character"));
                return;
            }
        if (value.size() > MaxValueBytes) {
            Fail(QStringLiteral("not set: the value is longer than %1 bytes").arg(MaxValueBytes));
            return;
        }
        // Read as every entry reads a set point; what goes out is its tenths,
        // so nothing else can stand in the message.
        const SetPointInput input = ReadSetPoint(value.toStdString());
        if (!input.Tenths) {
            Fail(QStringLiteral("not set: %1")
                     .arg(QString::fromStdString(input.Refusal("'" + value.toStdString() + "'"))),
                 scpi::IllegalParameterValue);
            return;
        }
        // Kept as a whole number until Set formats it: 25.0 is 250 here and goes out as "25.0".
        m_tenths = *input.Tenths;
    }
    m_client.Connect(m_socketPath, [this] {
        switch (m_options.Command) {
        case CliCommand::Read:
            Read();
            break;
        case CliCommand::Set:
            Set();
            break;
        case CliCommand::Status:
            Status();
            break;
        case CliCommand::Watch:
            Watch();
            break;
        case CliCommand::Wait:
            Wait();
            break;
        case CliCommand::Alarm:
            Alarm();
            break;
        case CliCommand::HttpUrl:
        case CliCommand::PrometheusTargets:
            break;
        }
    });
}

// The first ending wins and later ones are ignored, such as a lost connection after the result is
// out. m_done is set before m_finished is called, so a call back into Finish from there does
// nothing.
void CliCommandRun::Finish(int status) {
    if (m_done)
        return;
    m_done = true;
    m_stop.reset();
    m_finished(status);
}

// Tested here as well as in Finish, since the message would otherwise be printed after the run had
// ended. m_output.Fail gives the exit status.
void CliCommandRun::Fail(const QString& message, std::optional<int> code) {
    if (m_done)
        return;
    Finish(m_output.Fail(message, code));
}

void CliCommandRun::Read() {
    // Each reading with the error it left: none for a temperature or an open
    // sensor, -230 for no reading, -241 for no such channel.
    m_client.Ask(
        "*CLS;:MEAS:TEMP1?;:SYST:ERR?;:MEAS:TEMP2?;:SYST:ERR?",
        [this](const std::string& response) {
            const std::vector<std::string> parts = SplitResponses(response);
            // *CLS gives no response; the four are value, error, value, error, so channel 2 starts
            // at parts[2].
            if (parts.size() != 4) {
                Fail(UnexpectedResponse(response));
                return;
            }
            std::vector<ChannelValue> shown;
            for (int channel = 1; channel <= 2; ++channel) {
                const std::string& value = parts[static_cast<std::size_t>(channel - 1) * 2];
                const std::optional<ScpiError> error =
                    ParseScpiErrorEntry(parts[static_cast<std::size_t>(channel - 1) * 2 + 1]);
                // ReplyNumber asks whether the value has the form of a number at all; ReplyValue
                // below may still find no temperature in it, which is not a failure.
                if (!error || !ReplyNumber(value)) {
                    Fail(UnexpectedResponse(response));
                    return;
                }
                // A one-channel module has no channel 2 to show.
                if (error->Code == scpi::HardwareMissing)
                    continue;
                const std::optional<double> celsius = ReplyValue(value);
                // The last field marks an open sensor: no temperature and no error. With -230 the
                // temperature is missing too, but the field is false.
                shown.push_back({channel, celsius, !celsius && error->Code == 0});
            }
            if (m_output.Json()) {
                QJsonArray channels;
                for (const ChannelValue& value : shown)
                    channels.append(ChannelJson(value));
                m_output.Object({{QStringLiteral("channels"), channels}});
            } else {
                QStringList cells;
                for (const ChannelValue& value : shown)
                    cells << QStringLiteral("%1: %2").arg(value.Channel).arg(ChannelText(value));
                m_output.Line(cells.join(QStringLiteral("  ")));
            }
            Finish(0);
        });
}

void CliCommandRun::Set() {
    // *OPC? answers once the frames have gone out (or the set point was
    // refused or dropped); the queue then says which, and whether it was
    // clamped.
    const std::string value = FormatTenths(m_tenths, ".");
    m_client.Ask("SOUR:TEMP " + value + ";*OPC?", [this](const std::string& done) {
        if (done != "1") {
            Fail(UnexpectedResponse(done));
            return;
        }
        // Sent once *OPC? has answered; asked earlier, the set point and the queue could still be
        // those from before the command.
        m_client.Ask("SOUR:TEMP?;:SYST:ERR?", [this](const std::string& response) {
            const std::vector<std::string> parts = SplitResponses(response);
            if (parts.size() != 2) {
                Fail(UnexpectedResponse(response));
                return;
            }
            const std::string sent = parts[0];
            TakeErrors(parts[1], [this, sent] {
                bool clamped = false;
                for (const ScpiError& error : m_errors) {
                    // Tested first because DataOutOfRange (-222) also lies in the refusal range
                    // below. A clamped value was still sent, so the loop goes on and a later
                    // refusal can yet fail the command.
                    if (error.Code == scpi::DataOutOfRange) {
                        clamped = true;
                        continue;
                    }
                    // A refusal or a drop of the run; device errors are the
                    // run's notices, and -230 only says nothing was sent yet.
                    if (error.Code <= -100 && error.Code > -300 && error.Code != scpi::DataStale) {
                        // The range takes in -100 to -299: -221 fails the command, -310 passes.
                        Fail(QStringLiteral("not set: %1")
                                 .arg(QString::fromStdString(ScpiErrorDetail(error))),
                             error.Code);
                        return;
                    }
                }
                const std::optional<double> celsius = ReplyValue(sent);
                if (!celsius) {
                    Fail(UnexpectedResponse(sent));
                    return;
                }
                if (clamped)
                    m_output.Note(QStringLiteral("%1 is outside the module's limits: %2 was sent")
                                      .arg(m_options.Value, QString::fromStdString(sent)));
                const QJsonObject result{{QStringLiteral("set_point_C"), *celsius},
                                         {QStringLiteral("clamped"), clamped}};
                // As text the value is printed before any wait begins. As JSON it is held back
                // and, with --wait, handed to Wait as its extra fields.
                if (!m_output.Json())
                    m_output.Line(QString::fromStdString(sent));
                if (m_options.WaitSettled) {
                    Wait(result);
                    return;
                }
                if (m_output.Json())
                    m_output.Object(result);
                Finish(0);
            });
        });
    });
}

// Each response leads to the next SYST:ERR? until the queue is empty, gathering the entries in
// m_errors. With 25 stored, the next one ends the reading unstored, so a queue that keeps filling
// cannot hold the command forever. done is not called when an entry cannot be parsed: Fail has
// ended the run.
void CliCommandRun::TakeErrors(const std::string& first, std::function<void()> done) {
    const std::optional<ScpiError> error = ParseScpiErrorEntry(first);
    if (!error) {
        Fail(UnexpectedResponse(first));
        return;
    }
    if (error->Code == scpi::NoError || m_errors.size() >= MaxErrorReads) {
        done();
        return;
    }
    m_errors.push_back(*error);
    m_client.Ask("SYST:ERR?", [this, done = std::move(done)](const std::string& next) {
        TakeErrors(next, done);
    });
}

void CliCommandRun::Status() {
    m_client.Ask(StatusQueries, [this](const std::string& response) {
        const std::vector<std::string> parts = SplitResponses(response);
        // StatusQueries gives seven responses, the last three about the program. The count is
        // tested before the indices are used, and a wrong count and an unreadable program both end
        // as an unexpected response.
        const std::optional<ProgramStatusReply> program =
            parts.size() == 7 ? ParseProgramStatus(parts[4], parts[5], parts[6]) : std::nullopt;
        if (!program) {
            Fail(UnexpectedResponse(response));
            return;
        }
        const QString state = QString::fromStdString(parts[0]);
        const QStringList identity = QString::fromStdString(parts[1]).split(QLatin1Char(','));
        // "0" where *IDN? knows nothing yet.
        const auto known = [&](int field) {
            // The fields after the split are maker, model, serial and version, at 0 to 3. Any
            // other count makes all of them unknown, which also keeps the index in range.
            return identity.size() == 4 && identity[field] != QStringLiteral("0");
        };
        const std::optional<double> setPoint = ReplyValue(parts[2]);
        // Both limits, or none: plain values, which GCC can follow.
        const std::size_t comma = parts[3].find(',');
        // "5.0,40.0" is cut at the comma. Without one, find gives npos and substr takes the whole
        // text, so the lower part may read as a value while the upper is none; limits then stays
        // false.
        const std::optional<double> lower = ReplyValue(std::string_view(parts[3]).substr(0, comma));
        const std::optional<double> upper =
            comma == std::string::npos ? std::nullopt
                                       : ReplyValue(std::string_view(parts[3]).substr(comma + 1));
        const bool limits = lower.has_value() && upper.has_value();
        const double lowest = limits ? *lower : 0.0;
        const double highest = limits ? *upper : 0.0;

        if (m_output.Json()) {
            const auto field = [&](int i) {
                return known(i) ? QJsonValue(identity[i]) : QJsonValue(QJsonValue::Null);
            };
            m_output.Object(
                {{QStringLiteral("state"), state},
                 {QStringLiteral("model"), field(1)},
                 {QStringLiteral("serial"), field(2)},
                 {QStringLiteral("version"), field(3)},
                 {QStringLiteral("set_point_C"),
                  setPoint ? QJsonValue(*setPoint) : QJsonValue(QJsonValue::Null)},
                 {QStringLiteral("limits_C"),
                  limits ? QJsonValue(QJsonArray{lowest, highest}) : QJsonValue(QJsonValue::Null)},
                 {QStringLiteral("program"), ProgramStatusJson(*program)}});
            Finish(0);
            return;
        }
        m_output.Line(QStringLiteral("state:     %1").arg(state));
        m_output.Line(QStringLiteral("model:     %1")
                          .arg(known(1)
                                   ? QStringLiteral("%1, serial %2").arg(identity[1], identity[2])
                                   : QStringLiteral("unknown")));
        QString sent = QStringLiteral("none sent yet");
        if (setPoint)
            sent = DegreesText(*setPoint);
        m_output.Line(QStringLiteral("set point: %1").arg(sent));
        QString bounds = QStringLiteral("not read yet");
        if (limits)
            bounds = QStringLiteral("%1 to %2").arg(lowest, 0, 'f', 1).arg(DegreesText(highest));
        m_output.Line(QStringLiteral("limits:    %1").arg(bounds));
        m_output.Line(QStringLiteral("kelvora:   %1")
                          .arg(known(3) ? identity[3] : QStringLiteral("unknown")));
        for (const QString& line : ProgramStatusLines(*program))
            m_output.Line(line);
        Finish(0);
    });
}

void CliCommandRun::Watch() {
    m_client.Ask("SYST:WATCH", [this](const std::string& header) {
        if (!m_output.Json())
            m_output.Line(QString::fromStdString(header));
        // Installed once the header has arrived, so the header does not pass through here as a
        // reading.
        m_client.OnLine = [this](const std::string& line) {
            // With JSON, a line that WatchLineJson cannot turn into an object is skipped and the
            // watch goes on.
            if (!m_output.Json())
                m_output.Line(QString::fromStdString(line));
            else if (const std::optional<QJsonObject> object = WatchLineJson(line))
                m_output.Object(*object);
        };
        // Ctrl+C or SIGTERM is the normal end of a watch, so the status is 0.
        m_stop = std::make_unique<SignalBridge>(std::vector<int>{SIGINT, SIGTERM},
                                                [this] { Finish(0); });
    });
}

void CliCommandRun::Wait(QJsonObject extra) {
    // Kept in a member because the wait outlasts this call. extra is empty for the wait command
    // and holds the result of set for set --wait; the status SettleWait gives becomes the exit
    // status.
    m_wait = std::make_unique<SettleWait>(m_client, m_output, m_options.TimeoutSeconds,
                                          std::move(extra));
    m_wait->Start([this](int status) { Finish(status); });
}

} // namespace kelvora
