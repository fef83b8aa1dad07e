/*
 * Turns a window caption into a model name, and one reading exchange into a comma-separated watch
 * line.
 */
#include "remote/control_replies.h"

#include "controller/product.h"
#include "controller/text_conversion.h"

namespace kelvora {

std::string ModelFromCaption(std::string_view caption) {
    const std::string_view title = ApplicationTitle;
    if (caption.starts_with(title))
        caption.remove_prefix(title.size());
    const std::size_t first = caption.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    caption.remove_prefix(first);
    // A character other than a blank is known to exist here, so the search cannot fail. With
    // "X100. " left, the size is 6 and the last such character is at 4, so 6 - 1 - 4 = 1 blank
    // goes, and the full stop after it.
    caption.remove_suffix(caption.size() - 1 - caption.find_last_not_of(' '));
    if (caption.ends_with('.'))
        caption.remove_suffix(1);
    return std::string(caption);
}

std::string WatchLine(const QDateTime& utc, const std::optional<Reading>& channel1,
                      const std::optional<Reading>& channel2, std::optional<double> setPoint) {
    const auto cell = [](const std::optional<Reading>& reading) -> std::string {
        // A display that fell back on its last text measured nothing now.
        if (!reading || !reading->Fresh)
            return {};
        return reading->SensorOpen ? "OPEN" : FormatFixed1(reading->Celsius, ".");
    };
    // The commas stay when a cell is empty, so each value keeps its column: with no channel 2 the
    // line ends like "21.5,,20.0".
    return utc.toUTC().toString(Qt::ISODateWithMs).toStdString() + "," + cell(channel1) + "," +
           cell(channel2) + "," + (setPoint ? FormatFixed1(*setPoint, ".") : std::string());
}

} // namespace kelvora
