// `kelvora-cli alarm`: the alarm settings and the alarms active now, and one
// setting changed through ALARm, checked by Kelvora as the Alarms dialog's
// are (a refusal carries its sentence).
#include "cli/cli_commands.h"

#include "cli/cli_alarm_settings.h"
#include "cli/cli_replies.h"
#include "remote/protocol/scpi_message.h"

#include <QJsonArray>

namespace kelvora {

namespace {

// Every setting and the alarms active, in one message: 17 responses.
constexpr char ListMessage[] = "ALAR?;:ALAR:HIGH1:STAT?;THR?;:ALAR:LOW1:STAT?;THR?;:ALAR:OPEN1?;"
                               ":ALAR:HIGH2:STAT?;THR?;:ALAR:LOW2:STAT?;THR?;:ALAR:OPEN2?;"
                               ":ALAR:LINK?;NRES?;REAC?;REAC:BAND?;TIME?;:ALAR:HYST?";
// One for the active list, five for each of the two channels and six for the settings without a
// channel: 1 + 2 * 5 + 6. ListAlarms reads the responses by position, so a query added to or moved
// within ListMessage changes this count or the indices there.
constexpr std::size_t ListResponses = 17;

// Longer values could not travel in one message line.
constexpr qsizetype MaxValueBytes = 200;

// A value that is one plain decimal number, with nothing that could stand
// in the message beside it.
bool PlainNumber(const QString& value) {
    // Measured and scanned as UTF-8, the form in which the value is sent, so the limit counts
    // bytes: a degree sign is two.
    const QByteArray bytes = value.toUtf8();
    if (bytes.size() > MaxValueBytes)
        return false;
    // A line break would end the message early. The cast matters where char is signed: the bytes
    // of a non-ASCII letter would be negative there and count as control characters.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    // The parser for program messages judges the value itself, behind a header that takes one
    // number. ALAR:HYST serves for every setting, since this text is parsed here and not sent.
    const std::string unit = "ALAR:HYST " + bytes.toStdString();
    // "5;*CLS" would split into two units, the second a command of its own.
    if (SplitProgramMessage(unit).size() != 1)
        return false;
    const ScpiUnitParse parsed = ParseProgramUnit(unit);
    // "5,6" fails for its two parameters, "warm" for not being a number, and a number with a unit
    // for the unit.
    return parsed.Unit && parsed.Unit->Parameters.size() == 1 &&
           parsed.Unit->Parameters[0].Is == ScpiParameter::Kind::Number &&
           parsed.Unit->Parameters[0].Unit.empty();
}

// Three outcomes: true, false, or none for a text that is neither word. MessageFor needs the third
// to tell a limit's temperature from its switch and to refuse "yes".
std::optional<bool> Switch(const QString& value) {
    if (value.compare(QStringLiteral("on"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// MessageFor fills one of the two and leaves the other empty, so Alarm tests Problem before it
// uses Command.
struct AlarmMessage {
    std::string Command;
    // Why the value cannot be sent; empty when it can.
    QString Problem;
};

// The ALARm command for the setting `name` (as the command line names it)
// with `value`, on `channel`.
AlarmMessage MessageFor(const QString& name, const QString& value, int channel) {
    const CliAlarmSetting* setting = FindCliAlarmSetting(name);
    if (setting == nullptr)
        return {{}, QStringLiteral("'%1' is no alarm setting").arg(name)};
    // For high, channel 2 gives "ALAR:HIGH2" and any other number "ALAR:HIGH1"; a setting that is
    // not per channel keeps its bare header, whatever the channel.
    const std::string header =
        setting->Header + (setting->PerChannel ? std::to_string(channel == 2 ? 2 : 1) : "");
    const std::optional<bool> on = Switch(value);
    const std::string state = on ? (*on ? "ON" : "OFF") : "";
    switch (setting->Value) {
    // A limit has two commands: "high off" becomes "ALAR:HIGH1:STAT OFF", while "high 40" leaves
    // the switch statement and becomes "ALAR:HIGH1 40".
    case CliAlarmSetting::Takes::Limit:
        if (on)
            return {header + ":STAT " + state, {}};
        if (!PlainNumber(value))
            return {{}, QStringLiteral("'%1' is not a number, on or off").arg(value)};
        break;
    case CliAlarmSetting::Takes::Switch:
        if (!on)
            return {{}, QStringLiteral("'%1' is not on or off").arg(value)};
        return {header + " " + state, {}};
    case CliAlarmSetting::Takes::Number:
        if (!PlainNumber(value))
            return {{}, QStringLiteral("'%1' is not a number").arg(value)};
        break;
    }
    // The number goes out as typed, neither rounded nor checked for range; the error entry read
    // after the command tells whether it was accepted.
    return {header + " " + value.toStdString(), {}};
}

QString OnOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

void CliCommandRun::Alarm() {
    if (m_options.AlarmSetting.isEmpty()) {
        ListAlarms();
        return;
    }
    const AlarmMessage message =
        MessageFor(m_options.AlarmSetting, m_options.Value, m_options.Channel);
    // The connection is already open at this point, but a value found wrong here is never sent.
    if (!message.Problem.isEmpty()) {
        Fail(QStringLiteral("not set: %1").arg(message.Problem), scpi::IllegalParameterValue);
        return;
    }
    // The queue emptied first, so the entry after the command is its own;
    // the count before it keeps the response from looking like the refusal
    // of a server at its limit.
    m_client.Ask("*CLS;:" + message.Command + ";:SYST:ERR:COUN?;:SYST:ERR?",
                 [this](const std::string& response) {
                     // *CLS and the command give no response, which leaves the count and the
                     // entry. The count is needed for its presence alone: its value is not looked
                     // at.
                     const std::vector<std::string> parts = SplitResponses(response);
                     const std::optional<ScpiError> error =
                         parts.size() == 2 ? ParseScpiErrorEntry(parts[1]) : std::nullopt;
                     if (!error) {
                         Fail(UnexpectedResponse(response));
                         return;
                     }
                     if (error->Code != scpi::NoError) {
                         Fail(QStringLiteral("not set: %1")
                                  .arg(QString::fromStdString(ScpiErrorDetail(*error))),
                              error->Code);
                         return;
                     }
                     // The listing is read back with a second message, so it shows the settings as
                     // Kelvora reports them after the change, and it is what finishes the command.
                     ListAlarms();
                 });
}

void CliCommandRun::ListAlarms() {
    m_client.Ask(ListMessage, [this](const std::string& response) {
        const std::vector<std::string> parts = SplitResponses(response);
        // Checked before any index is used: the code below reaches up to parts[16].
        if (parts.size() != ListResponses) {
            Fail(UnexpectedResponse(response));
            return;
        }
        // flag and number clear this on a response they cannot read and return false or 0.0 in its
        // place. It never turns true again, so one test after the last read covers them all.
        bool readable = true;
        const auto flag = [&](std::size_t i) {
            readable = readable && (parts[i] == "0" || parts[i] == "1");
            return parts[i] == "1";
        };
        const auto number = [&](std::size_t i) {
            const std::optional<double> value = ReplyValue(parts[i]);
            readable = readable && value.has_value();
            return value.value_or(0.0);
        };
        const QStringList active = parts[0] == "NONE"
                                       ? QStringList()
                                       : QString::fromStdString(parts[0]).split(QLatin1Char(','));
        struct Limit {
            bool On;
            double Celsius;
        };
        struct Channel {
            Limit High;
            Limit Low;
            bool Open;
        };
        Channel channels[2];
        for (std::size_t c = 0; c < 2; ++c) {
            // Channel 1 has responses 1 to 5, channel 2 has 6 to 10, each in the order high
            // switch, high limit, low switch, low limit, open sensor. Braced initialisers are
            // evaluated left to right.
            const std::size_t at = 1 + c * 5;
            channels[c] = {
                {flag(at), number(at + 1)}, {flag(at + 2), number(at + 3)}, flag(at + 4)};
        }
        const bool linkLost = flag(11);
        const bool notResponding = flag(12);
        const bool reached = flag(13);
        const double band = number(14);
        const double seconds = number(15);
        const double hysteresis = number(16);
        // Nothing has been printed yet, so an unreadable response gives the failure alone and no
        // placeholder values.
        if (!readable) {
            Fail(UnexpectedResponse(response));
            return;
        }

        if (m_output.Json()) {
            const auto limit = [](const Limit& l) {
                return QJsonObject{{QStringLiteral("on"), l.On},
                                   {QStringLiteral("threshold_C"), l.Celsius}};
            };
            QJsonArray channelsJson;
            for (int c = 0; c < 2; ++c)
                channelsJson.append(QJsonObject{{QStringLiteral("channel"), c + 1},
                                                {QStringLiteral("high"), limit(channels[c].High)},
                                                {QStringLiteral("low"), limit(channels[c].Low)},
                                                {QStringLiteral("sensor_open"), channels[c].Open}});
            m_output.Object(
                {{QStringLiteral("active"), QJsonArray::fromStringList(active)},
                 {QStringLiteral("channels"), channelsJson},
                 {QStringLiteral("link_lost"), linkLost},
                 {QStringLiteral("not_responding"), notResponding},
                 {QStringLiteral("reached"), QJsonObject{{QStringLiteral("on"), reached},
                                                         {QStringLiteral("band_C"), band},
                                                         {QStringLiteral("seconds"), seconds}}},
                 {QStringLiteral("hysteresis_C"), hysteresis}});
            Finish(0);
            return;
        }
        // One decimal for people; the JSON above carries the number unrounded.
        const auto degrees = [](double celsius) {
            return QStringLiteral("%1 \u00B0C").arg(celsius, 0, 'f', 1);
        };
        m_output.Line(QStringLiteral("active:         %1")
                          .arg(active.isEmpty() ? QStringLiteral("none")
                                                : active.join(QStringLiteral(", "))));
        for (int c = 0; c < 2; ++c)
            m_output.Line(QStringLiteral("channel %1:      high %2 %3, low %4 %5, sensor-open %6")
                              .arg(c + 1)
                              .arg(degrees(channels[c].High.Celsius), OnOff(channels[c].High.On),
                                   degrees(channels[c].Low.Celsius), OnOff(channels[c].Low.On),
                                   OnOff(channels[c].Open)));
        m_output.Line(QStringLiteral("link-lost:      %1").arg(OnOff(linkLost)));
        m_output.Line(QStringLiteral("not-responding: %1").arg(OnOff(notResponding)));
        m_output.Line(QStringLiteral("reached:        %1 (within \u00B1%2 for %3 s)")
                          .arg(OnOff(reached), degrees(band))
                          .arg(seconds));
        m_output.Line(QStringLiteral("hysteresis:     %1").arg(degrees(hysteresis)));
        Finish(0);
    });
}

} // namespace kelvora
