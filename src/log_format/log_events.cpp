/*
 * Builds the sentences of the log's event column and turns such sentences back into typed events.
 * Both directions share the prefixes and the set-point table, so a wording changed there changes
 * for writer and reader together, while a log holding the former wording then reads back as some
 * other kind. The parser goes from exact sentences to those with a number or time to check, then
 * to bare prefixes, and ends at Other, so it gives an event for whatever text comes. Announcements
 * run through that same parser before they are written, which decides whether they need a prefix.
 * No state is kept between calls.
 */
#include "log_format/log_events.h"

#include "log_format/csv_fields.h"
#include "log_format/log_time.h"

#include <charconv>
#include <cmath>

namespace kelvora {

namespace {

// " °C", the degree sign in UTF-8.
constexpr std::string_view DegreesC = " \xC2\xB0"
                                      "C";
// Recognised by the sentence's ending, so it has to stay the last thing written, after a clamp
// note too.
constexpr std::string_view NotDeliveredNote = " (not delivered: the module went away)";
constexpr std::string_view ConnectedPrefix = "connected: ";
constexpr std::string_view ShownPrefix = "shown: ";
// The colon right after "Alarm" keeps "Alarm cleared: " from matching here, so neither alarm
// prefix can take the other's sentences.
constexpr std::string_view AlarmRaisedPrefix = "Alarm: ";
constexpr std::string_view AlarmClearedPrefix = "Alarm cleared: ";
// A program's sentences name it first: "program step 2 of 4: ...",
// "program started: ..."; one that does not gets "program: ".
constexpr std::string_view ProgramPrefix = "program ";
// Not covered by ProgramPrefix: after "program" comes a colon here and a blank there, so both have
// to be tested.
constexpr std::string_view ProgramOtherPrefix = "program: ";
constexpr std::string_view SensorOpenPrefix = "sensor open on channel ";
constexpr std::string_view SensorBackPrefix = "sensor back on channel ";
constexpr std::string_view NoReplyPrefix = "no reply from channel ";
constexpr std::string_view ClockSetBackPrefix = "wall clock set back from ";
constexpr std::string_view ClockSetBackTo = " to ";

// The sentence of each origin, and the word for what was asked when the
// value was clamped (the start-up's own set point is never clamped in words).
struct SetPointWords {
    SetPointOrigin Origin;
    std::string_view Prefix;
    std::string_view Asked;
};
// None of these prefixes is the beginning of another ("set point sent: " and "set point sent
// again: " part at the colon), so a text fits one row at most and the order of the rows does not
// matter.
constexpr SetPointWords SetPointSentences[] = {
    {SetPointOrigin::StartUp, "first set point sent: ", ""},
    {SetPointOrigin::Request, "set point sent: ", "typed"},
    {SetPointOrigin::Reconnect, "set point sent again: ", "last sent"},
    {SetPointOrigin::Program, "program set point sent: ", "planned"},
};

std::string Degrees(double value) {
    return OneDecimal(value) + std::string(DegreesC);
}

std::string ChannelSentence(std::string_view prefix, int channel) {
    return std::string(prefix) + std::to_string(channel);
}

// A channel number after its sentence's words: 1 or 2.
std::optional<int> ChannelAfter(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix))
        return std::nullopt;
    const std::string_view rest = text.substr(prefix.size());
    // The whole rest is compared, so "10", "1 " or nothing at all is no channel.
    if (rest == "1")
        return 1;
    if (rest == "2")
        return 2;
    return std::nullopt;
}

// "30.0 °C..." -> 30.0, when the text starts with a plain decimal in degrees.
std::optional<double> LeadingDegrees(std::string_view text) {
    std::size_t end = 0;
    if (end < text.size() && text[end] == '-')
        ++end;
    const std::size_t digits = end;
    // Takes digits and points in any mix and leaves the judgement to from_chars below: for "1.2.3
    // °C" that stops after "1.2", short of `end`, and the text is refused. An exponent, a plus
    // sign or "inf" ends the scan early, so the unit does not follow.
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
        ++end;
    // No digits, as in a lone "-", or no unit right after the number.
    if (end == digits || !text.substr(end).starts_with(DegreesC))
        return std::nullopt;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + end, value);
    if (error != std::errc() || stop != text.data() + end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Leaves the kind's own fields (channel, origin, value, set-back) at their defaults; the caller
// fills in those that apply.
LogEvent Event(LogEventKind kind, std::string_view text) {
    LogEvent event;
    event.Kind = kind;
    event.Text = std::string(text);
    return event;
}

// A matching prefix without a readable temperature gives nothing, and ParseLogEvent goes on to its
// later tests: "program set point sent: abc" ends as Program, "set point sent: abc" as Other.
std::optional<LogEvent> SetPointEvent(std::string_view text) {
    for (const SetPointWords& words : SetPointSentences) {
        if (!text.starts_with(words.Prefix))
            continue;
        const std::optional<double> value = LeadingDegrees(text.substr(words.Prefix.size()));
        if (!value)
            return std::nullopt;
        LogEvent event = Event(LogEventKind::SetPointSent, text);
        event.Origin = words.Origin;
        // The value sent, not the one asked for: a clamp note is not taken apart and survives only
        // in Text.
        event.Value = *value;
        event.Delivered = !text.ends_with(NotDeliveredNote);
        return event;
    }
    return std::nullopt;
}

// "wall clock set back from <time> to <time>", the first the later.
std::optional<LogEvent> ClockSetBackEvent(std::string_view text) {
    if (!text.starts_with(ClockSetBackPrefix))
        return std::nullopt;
    const std::string_view times = text.substr(ClockSetBackPrefix.size());
    // A time stamp holds no blanks, so the first " to " is the divider.
    const std::size_t to = times.find(ClockSetBackTo);
    if (to == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::int64_t> expected = ParseLogTime(times.substr(0, to));
    const std::optional<std::int64_t> read = ParseLogTime(times.substr(to + ClockSetBackTo.size()));
    // Equal times are refused like a step forward, so a SetBack read from a log has a positive
    // ByMs().
    if (!expected || !read || *read >= *expected)
        return std::nullopt;
    LogEvent event = Event(LogEventKind::ClockSetBack, text);
    event.SetBack = ClockSetBack{*expected, *read};
    return event;
}

bool ProgramSentence(std::string_view text) {
    return text.starts_with(ProgramPrefix) || text.starts_with(ProgramOtherPrefix);
}

} // namespace

std::string ConnectedSentence(const std::string& model, const std::string& serial, double minimum,
                              double maximum) {
    // The unit stands once, after the maximum, and covers both limits. Reading back checks the
    // prefix alone, so model and serial may hold any words.
    return std::string(ConnectedPrefix) + model + ", serial " + serial + ", limits " +
           OneDecimal(minimum) + " to " + Degrees(maximum);
}

std::string SetPointSentSentence(const SetPointSent& sent) {
    std::string text;
    for (const SetPointWords& words : SetPointSentences) {
        if (words.Origin != sent.Origin)
            continue;
        text = std::string(words.Prefix) + Degrees(sent.Value);
        // A request for 45.0 held to 40.0 gives "set point sent: 40.0 °C (typed 45.0, clamped to
        // the limits)". StartUp has no word for what was asked and so never gets this note.
        if (!words.Asked.empty() && sent.Asked != sent.Value)
            text += " (" + std::string(words.Asked) + " " + OneDecimal(sent.Asked) +
                    ", clamped to the limits)";
    }
    if (!sent.Delivered)
        text += NotDeliveredNote;
    return text;
}

std::string SensorOpenSentence(int channel) {
    return ChannelSentence(SensorOpenPrefix, channel);
}

std::string SensorBackSentence(int channel) {
    return ChannelSentence(SensorBackPrefix, channel);
}

std::string NoReplySentence(int channel) {
    return ChannelSentence(NoReplyPrefix, channel);
}

std::string ClockSetBackSentence(const ClockSetBack& step) {
    return std::string(ClockSetBackPrefix) + FormatLogTime(step.ExpectedMs) +
           std::string(ClockSetBackTo) + FormatLogTime(step.ReadMs);
}

std::string ShownSentence(const std::string& text) {
    return std::string(ShownPrefix) + text;
}

std::string AnnouncementSentence(Announcer announcer, std::string_view text) {
    // Put on one line first, so that the text classified is the very text that is logged.
    const std::string line = OneLineText(text);
    // Asking the parser, not just comparing prefixes, catches sentences that would read back as
    // another kind. A program announcing "program set point sent: 30.0 °C" would read as
    // SetPointSent, so it becomes "program: program set point sent: 30.0 °C", which reads as
    // Program.
    const LogEventKind kind = ParseLogEvent(line).Kind;
    if (announcer == Announcer::Alarm)
        return kind == LogEventKind::AlarmRaised || kind == LogEventKind::AlarmCleared
                   ? line
                   : std::string(AlarmRaisedPrefix) + line;
    return kind == LogEventKind::Program ? line : std::string(ProgramOtherPrefix) + line;
}

LogEvent ParseLogEvent(std::string_view text) {
    struct Fixed {
        std::string_view Text;
        LogEventKind Kind;
    };
    static constexpr Fixed FixedSentences[] = {
        {RecordingStartedSentence, LogEventKind::RecordingStarted},
        {RecordingStoppedSentence, LogEventKind::RecordingStopped},
        {LinkLostSentence, LogEventKind::LinkLost},
        {LinkBackSentence, LogEventKind::LinkBack},
        {NotRespondingSentence, LogEventKind::NotResponding},
        {CloseDownSentSentence, LogEventKind::CloseDownSent},
    };
    if (text.empty())
        return Event(LogEventKind::Reading, text);
    // These match only as a whole: "link lost" with anything added is not LinkLost.
    for (const Fixed& fixed : FixedSentences)
        if (text == fixed.Text)
            return Event(fixed.Kind, text);
    // Before the program's sentences: "program set point sent: ..." is a set point.
    if (std::optional<LogEvent> setPoint = SetPointEvent(text))
        return *setPoint;
    const struct {
        std::string_view Prefix;
        LogEventKind Kind;
    } channelSentences[] = {
        {SensorOpenPrefix, LogEventKind::SensorOpen},
        {SensorBackPrefix, LogEventKind::SensorBack},
        {NoReplyPrefix, LogEventKind::NoReply},
    };
    // With a channel other than 1 or 2 no row applies, and "no reply from channel 3" falls through
    // to Other.
    for (const auto& sentence : channelSentences)
        if (const std::optional<int> channel = ChannelAfter(text, sentence.Prefix)) {
            LogEvent event = Event(sentence.Kind, text);
            event.Channel = *channel;
            return event;
        }
    if (std::optional<LogEvent> setBack = ClockSetBackEvent(text))
        return *setBack;
    // From here on the prefix alone decides; whatever follows it is not checked and is kept in
    // Text.
    if (text.starts_with(ConnectedPrefix))
        return Event(LogEventKind::Connected, text);
    if (text.starts_with(ShownPrefix))
        return Event(LogEventKind::Shown, text);
    if (text.starts_with(AlarmClearedPrefix))
        return Event(LogEventKind::AlarmCleared, text);
    if (text.starts_with(AlarmRaisedPrefix))
        return Event(LogEventKind::AlarmRaised, text);
    if (ProgramSentence(text))
        return Event(LogEventKind::Program, text);
    return Event(LogEventKind::Other, text);
}

} // namespace kelvora
