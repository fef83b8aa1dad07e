/*
 * Turns a snapshot of the run into the Prometheus text format. MetricsValuesOf copies out what the
 * text shows, MetricsText writes the families in a fixed order from those values and the info
 * alone, and MetricsCache writes the text again only when one of the two differs from last time.
 * Whatever is added to the text must therefore come from MetricsValues or MetricsInfo, or the
 * cache would not notice its change.
 */
#include "web/metrics_text.h"

#include "alarm/active_alarm.h"
#include "controller/text_conversion.h"
#include "run/run_log.h"

#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace kelvora {

namespace {

// Each state here gets its own line, seven in all, with 1 for the present one and 0 for the
// others. A state left out would have no line, and while the run was in it no line would read 1.
constexpr std::array AllLinkStates{
    LinkState::Starting,     LinkState::Running, LinkState::NotResponding, LinkState::StartUpFailed,
    LinkState::Disconnected, LinkState::Demo,    LinkState::Closed};

// A label value: valid UTF-8, with '\', '"' and the line end escaped and no
// other control character.
std::string LabelValue(const std::string& raw) {
    // The way through QString replaces invalid bytes with U+FFFD, so the result is valid UTF-8
    // whatever the module sent.
    const std::string text =
        QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).toUtf8().toStdString();
    std::string escaped;
    for (const char c : text) {
        // So a"b becomes a\"b, and a tab becomes a question mark. The bytes of a multi-byte
        // character are 0x80 and above; the cast to unsigned keeps them from counting as control
        // characters where char is signed.
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            escaped += '?';
        else
            escaped += c;
    }
    return escaped;
}

// Collects the text in the order of the calls: a family's samples must follow its own Family call,
// before the next one.
class Writer {
public:
    // A whole text's room at once, rather than growing it line by line.
    Writer() { m_text.reserve(4096); }
    // `help` goes out unescaped, so it must be one line without a backslash.
    void Family(const char* name, const char* type, const char* help) {
        Append("# HELP ", name, " ", help, "\n# TYPE ", name, " ", type, "\n");
    }
    // `series` is the name with its labels already in braces, their values escaped by the caller.
    void Sample(const std::string& series, const std::string& value) {
        Append(series, " ", value, "\n");
    }
    // Moves the text out, so this is the last call on a writer.
    std::string Take() { return std::move(m_text); }

private:
    template <typename... Pieces> void Append(const Pieces&... pieces) {
        (m_text.append(pieces), ...);
    }
    std::string m_text;
};

// The point is given explicitly, for the format takes no decimal comma.
std::string Celsius(double value) {
    return FormatFixed1(value, ".");
}

std::string Tenths(std::int64_t tenths) {
    return FormatTenths(tenths, ".");
}

std::string Flag(bool on) {
    return on ? "1" : "0";
}

// The alarms a run of `channels` channels may raise, as the alarm engine names them.
std::vector<std::string> KnownAlarms(int channels) {
    // Two channels give nine tokens: three for each channel and three of the run as a whole, under
    // channel 0. A run with no channels yet is treated as having one, which gives six.
    std::vector<std::string> tokens;
    for (int channel = 1; channel <= std::max(channels, 1); ++channel)
        for (const AlarmKind kind : {AlarmKind::High, AlarmKind::Low, AlarmKind::SensorOpen})
            tokens.push_back(AlarmToken({kind, channel}));
    for (const AlarmKind kind :
         {AlarmKind::SetPointReached, AlarmKind::LinkLost, AlarmKind::NotResponding})
        tokens.push_back(AlarmToken({kind, 0}));
    return tokens;
}

} // namespace

MetricsValues MetricsValuesOf(const RunSnapshot& run) {
    MetricsValues values;
    values.Model = run.Model;
    values.Serial = run.Serial;
    values.Link = run.Link;
    values.Channels = run.Channels;
    // At most two channels are copied, whatever the run reports, so the index stays 0 or 1.
    for (int channel = 1; channel <= std::min(run.Channels, 2); ++channel) {
        const auto index = static_cast<std::size_t>(channel - 1);
        values.Celsius[index] = run.MeasuredCelsius(channel);
        values.SensorOpen[index] = run.SensorOpen(channel);
    }
    values.SetPointTenths = run.SetPointTenths;
    // The limits are set as a pair or not at all.
    if (run.Limits) {
        values.LowerLimitTenths = run.Limits->MinimumTenths;
        values.UpperLimitTenths = run.Limits->MaximumTenths;
    }
    for (const ActiveAlarm& alarm : run.Alarms)
        values.ActiveAlarms.push_back(alarm.Token);
    // A paused program counts as not running, while its step is still passed on.
    values.ProgramRunning = run.Program.State == ProgramPlace::Phase::Running;
    values.ProgramStep = run.Program.Step;
    values.Readings = run.Counters.Readings;
    values.ExchangeFailures = run.Counters.ExchangeFailures;
    values.Reconnects = run.Counters.Reconnects;
    return values;
}

std::string MetricsText(const RunSnapshot& run, const MetricsInfo& info) {
    return MetricsText(MetricsValuesOf(run), info);
}

std::string MetricsText(const MetricsValues& run, const MetricsInfo& info) {
    // A family's HELP and TYPE lines are written even when no sample follows, so the set of
    // families is the same in every state of the run.
    Writer out;
    out.Family("kelvora_info", "gauge",
               "The run: its name, the module's model and serial number, "
               "Kelvora's version; always 1.");
    out.Sample("kelvora_info{name=\"" + LabelValue(info.Name) + "\",model=\"" +
                   LabelValue(run.Model) + "\",serial=\"" + LabelValue(run.Serial) +
                   "\",version=\"" + LabelValue(info.Version) + "\"}",
               "1");

    out.Family("kelvora_up", "gauge", "1 while the module is running (read and set), else 0.");
    out.Sample("kelvora_up", Flag(run.Link == LinkState::Running));
    out.Family("kelvora_link_state", "gauge", "The link to the module, one-hot by state.");
    for (const LinkState state : AllLinkStates)
        out.Sample(std::string("kelvora_link_state{state=\"") + LinkStateToken(state) + "\"}",
                   Flag(run.Link == state));

    // Channels holds the run's own count, not the capped one, so it is capped again before the
    // arrays are indexed.
    const int channels = std::min(run.Channels, 2);
    out.Family("kelvora_temperature_celsius", "gauge",
               "Each channel's temperature in its latest reading; absent without a fresh one.");
    // A channel without a value gets no line, since a 0 would pass for a measured temperature.
    for (int channel = 1; channel <= channels; ++channel)
        if (const std::optional<double> celsius =
                run.Celsius[static_cast<std::size_t>(channel - 1)])
            out.Sample("kelvora_temperature_celsius{channel=\"" + std::to_string(channel) + "\"}",
                       Celsius(*celsius));
    out.Family("kelvora_sensor_open", "gauge", "1 while a channel's sensor reads open.");
    for (int channel = 1; channel <= channels; ++channel)
        out.Sample("kelvora_sensor_open{channel=\"" + std::to_string(channel) + "\"}",
                   Flag(run.SensorOpen[static_cast<std::size_t>(channel - 1)]));

    out.Family("kelvora_setpoint_celsius", "gauge", "The set point last sent to the module.");
    if (run.SetPointTenths)
        out.Sample("kelvora_setpoint_celsius", Tenths(*run.SetPointTenths));
    out.Family("kelvora_setpoint_limit_celsius", "gauge", "The module's set-point limits.");
    if (run.LowerLimitTenths && run.UpperLimitTenths) {
        out.Sample("kelvora_setpoint_limit_celsius{bound=\"lower\"}",
                   Tenths(*run.LowerLimitTenths));
        out.Sample("kelvora_setpoint_limit_celsius{bound=\"upper\"}",
                   Tenths(*run.UpperLimitTenths));
    }

    out.Family("kelvora_alarm_active", "gauge", "1 while an alarm is active.");
    // The known alarms have a line from the start, at 0 until they are raised. An active alarm
    // outside that list is added for as long as it lasts; the search before adding keeps a token
    // from appearing twice, as a series may stand only once in the text.
    std::vector<std::string> tokens = KnownAlarms(run.Channels);
    for (const std::string& alarm : run.ActiveAlarms)
        if (std::find(tokens.begin(), tokens.end(), alarm) == tokens.end())
            tokens.push_back(alarm);
    for (const std::string& token : tokens) {
        const bool active = std::find(run.ActiveAlarms.begin(), run.ActiveAlarms.end(), token) !=
                            run.ActiveAlarms.end();
        out.Sample("kelvora_alarm_active{alarm=\"" + LabelValue(token) + "\"}", Flag(active));
    }

    out.Family("kelvora_program_running", "gauge",
               "1 while a set-point program runs (not paused).");
    out.Sample("kelvora_program_running", Flag(run.ProgramRunning));
    out.Family("kelvora_program_step", "gauge", "The program's step, from 1; 0 when none runs.");
    out.Sample("kelvora_program_step", std::to_string(run.ProgramStep));

    out.Family("kelvora_readings_total", "counter",
               "Reading exchanges that brought at least one fresh reading.");
    out.Sample("kelvora_readings_total", std::to_string(run.Readings));
    out.Family("kelvora_exchange_failures_total", "counter", "Driver calls that failed.");
    out.Sample("kelvora_exchange_failures_total", std::to_string(run.ExchangeFailures));
    out.Family("kelvora_reconnects_total", "counter",
               "Times the module came back after it had gone.");
    out.Sample("kelvora_reconnects_total", std::to_string(run.Reconnects));
    return out.Take();
}

// The reference is to the cache's own text, which a later call with other values replaces; a
// caller that keeps it longer needs a copy.
const QByteArray& MetricsCache::Text(const RunSnapshot& run, const MetricsInfo& info) {
    MetricsValues values = MetricsValuesOf(run);
    if (m_values && *m_values == values && m_info == info)
        return m_text;
    // The text is made before the values are moved into the cache; the other way round it would be
    // written from moved-out strings.
    m_text = QByteArray::fromStdString(MetricsText(values, info));
    m_values = std::move(values);
    m_info = info;
    return m_text;
}

} // namespace kelvora
