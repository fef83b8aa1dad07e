/*
 * Turns a proposed set of alarm edits into complete settings, or into a single refusal with a
 * sentence to show. ApplyAlarmChange lets a Checker work on its own copy of the current settings,
 * passes it the fields in a fixed order, and takes the copy out only if nothing failed, so a
 * refused change leaves no partial result. AlarmChangeBetween goes the other way and lists the
 * fields in which two settings differ, which ApplyAlarmChange can then check. The text helpers at
 * the top serve the refusal sentences.
 */
#include "alarm/alarm_settings_change.h"

#include "controller/text_conversion.h"

#include <charconv>
#include <cmath>

namespace kelvora {

namespace {

// The shortest text that reads back as `value`: 1.5, 1e+300.
std::string Plain(double value) {
    // to_chars writes no terminating zero, so the string is built from the range up to `end`. The
    // shortest form of a double fits well within 64 characters.
    char digits[64];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    return error == std::errc() ? std::string(digits, end) : std::string("?");
}

// A temperature as a sentence shows it: one decimal, or its shortest form
// when that would be a long row of digits.
std::string Shown(double value) {
    // NaN and infinity fail the comparison too and take the Plain form, so FormatFixed1 gets only
    // values smaller than 1e9 in size.
    return std::fabs(value) < 1e9 ? FormatFixed1(value, ".") : Plain(value);
}

std::string Degrees(double celsius) {
    return Shown(celsius) + " \u00B0C";
}

std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The change made field by field, each checked as it comes; the first fault
// stays.
class Checker {
public:
    explicit Checker(const AlarmSettings& current) : m_settings(current) {}

    // Not held back by an earlier fault as the other checks are: a switch has no bad value, and
    // Result drops the copy after a fault anyway.
    void Flag(const std::optional<bool>& given, bool& field) {
        if (given)
            field = *given;
    }

    // A temperature, rounded to the tenth, within [minimum, maximum].
    void Celsius(const std::optional<double>& given, double& field, const std::string& name,
                 double minimum, double maximum) {
        if (!given || Failed())
            return;
        // Comes before the conversion to tenths, since NaN and infinity have no tenth to round to.
        if (!std::isfinite(*given)) {
            Fail(AlarmChangeFault::NotValid, Capitalised(name) + " must be a number.");
            return;
        }
        // The tenth the value shows as, everywhere it is shown.
        const double tenths = static_cast<double>(SetPointTenths(*given)) / 10.0;
        // The rounded value is what is tested: 1000.04 becomes 1000.0 and passes, while 1000.06
        // becomes 1000.1 and is refused.
        if (!(tenths >= minimum && tenths <= maximum)) {
            Fail(AlarmChangeFault::OutOfRange, Capitalised(name) + " must be from " +
                                                   Shown(minimum) + " to " + Degrees(maximum) +
                                                   ", not " + Degrees(*given) + ".");
            return;
        }
        field = tenths;
    }

    void Seconds(const std::optional<double>& given, int& field, const std::string& name) {
        using namespace alarm_range;
        if (!given || Failed())
            return;
        // 60.5 is refused here as not whole; 0 and 90000 pass here and are refused by the range
        // check below.
        if (!std::isfinite(*given) || *given != std::floor(*given)) {
            Fail(AlarmChangeFault::NotValid,
                 Capitalised(name) + " must be a whole number of seconds" +
                     (std::isfinite(*given) ? ", not " + Plain(*given) + " s." : "."));
            return;
        }
        if (!(*given >= MinSeconds && *given <= MaxSeconds)) {
            Fail(AlarmChangeFault::OutOfRange,
                 Capitalised(name) + " must be from " + std::to_string(MinSeconds) + " to " +
                     std::to_string(MaxSeconds) + " s, not " + Plain(*given) + " s.");
            return;
        }
        // Whole and in range by now, so the cast loses nothing and cannot overflow an int.
        field = static_cast<int>(*given);
    }

    // A channel whose limits were touched: the high one above the low one
    // when both are on, or almost every reading raises one of them.
    void Limits(int channel) {
        if (Failed())
            return;
        const AlarmSettings::Channel& c =
            m_settings.Channels[static_cast<std::size_t>(channel - 1)];
        // Equal limits conflict as well: 20.0 and 20.0 are refused. With either switch off the
        // order does not matter.
        if (c.HighOn && c.LowOn && !(c.High > c.Low))
            Fail(AlarmChangeFault::Conflict,
                 "The high limit of channel " + std::to_string(channel) + " (" + Degrees(c.High) +
                     ") must be above its low limit (" + Degrees(c.Low) + ").");
    }

    bool Failed() const { return m_fault != AlarmChangeFault::None; }

    AlarmChangeResult Result() const {
        if (Failed())
            return {std::nullopt, m_fault, m_problem};
        return {m_settings, AlarmChangeFault::None, {}};
    }

    AlarmSettings& Settings() { return m_settings; }

private:
    // Overwrites whatever is stored; the first fault survives only because the callers return
    // early once Failed() is true.
    void Fail(AlarmChangeFault fault, std::string problem) {
        m_fault = fault;
        m_problem = std::move(problem);
    }

    AlarmSettings m_settings;
    AlarmChangeFault m_fault = AlarmChangeFault::None;
    std::string m_problem;
};

// Compared exactly, with no tolerance: 40.04 against 40.0 is a difference, which ApplyAlarmChange
// then rounds back to 40.0.
template <typename T> std::optional<T> IfDiffers(const T& current, const T& wanted) {
    return current == wanted ? std::nullopt : std::optional<T>(wanted);
}

} // namespace

AlarmChangeResult ApplyAlarmChange(const AlarmSettings& current,
                                   const AlarmSettingsChange& change) {
    using namespace alarm_range;
    Checker check(current);
    AlarmSettings& settings = check.Settings();
    for (int channel = 1; channel <= 2; ++channel) {
        const auto index = static_cast<std::size_t>(channel - 1);
        const AlarmSettingsChange::Channel& asked = change.Channels[index];
        AlarmSettings::Channel& c = settings.Channels[index];
        const std::string of = " of channel " + std::to_string(channel);
        check.Flag(asked.HighOn, c.HighOn);
        check.Celsius(asked.High, c.High, "the high limit" + of, MinCelsius, MaxCelsius);
        check.Flag(asked.LowOn, c.LowOn);
        check.Celsius(asked.Low, c.Low, "the low limit" + of, MinCelsius, MaxCelsius);
        check.Flag(asked.OpenOn, c.OpenOn);
        // Tests whether a field was given, not its value, so switching a limit off counts as a
        // touch. Runs after all four fields are in, so moving both limits at once from 40/5 to 4/1
        // is judged as 4 above 1, not as 4 against the old 5.
        if (asked.HighOn || asked.High || asked.LowOn || asked.Low)
            check.Limits(channel);
    }
    check.Celsius(change.Hysteresis, settings.Hysteresis, "the hysteresis", 0.0, MaxHysteresis);
    check.Flag(change.ReachedOn, settings.ReachedOn);
    check.Celsius(change.ReachedBand, settings.ReachedBand,
                  "the band of the set-point-reached alarm", MinBand, MaxBand);
    check.Seconds(change.ReachedSeconds, settings.ReachedSeconds,
                  "the time of the set-point-reached alarm");
    check.Flag(change.LinkLostOn, settings.LinkLostOn);
    check.Flag(change.NotRespondingOn, settings.NotRespondingOn);
    return check.Result();
}

AlarmSettingsChange AlarmChangeBetween(const AlarmSettings& current, const AlarmSettings& wanted) {
    AlarmSettingsChange change;
    for (std::size_t i = 0; i < change.Channels.size(); ++i) {
        const AlarmSettings::Channel& from = current.Channels[i];
        const AlarmSettings::Channel& to = wanted.Channels[i];
        AlarmSettingsChange::Channel& c = change.Channels[i];
        c.HighOn = IfDiffers(from.HighOn, to.HighOn);
        c.High = IfDiffers(from.High, to.High);
        c.LowOn = IfDiffers(from.LowOn, to.LowOn);
        c.Low = IfDiffers(from.Low, to.Low);
        c.OpenOn = IfDiffers(from.OpenOn, to.OpenOn);
    }
    change.Hysteresis = IfDiffers(current.Hysteresis, wanted.Hysteresis);
    change.ReachedOn = IfDiffers(current.ReachedOn, wanted.ReachedOn);
    change.ReachedBand = IfDiffers(current.ReachedBand, wanted.ReachedBand);
    if (current.ReachedSeconds != wanted.ReachedSeconds)
        change.ReachedSeconds = wanted.ReachedSeconds;
    change.LinkLostOn = IfDiffers(current.LinkLostOn, wanted.LinkLostOn);
    change.NotRespondingOn = IfDiffers(current.NotRespondingOn, wanted.NotRespondingOn);
    return change;
}

} // namespace kelvora
