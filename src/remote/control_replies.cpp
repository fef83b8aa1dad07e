#include "remote/control_replies.h"

#include "controller/product.h"
#include "controller/text_conversion.h"
#include "remote/protocol/utf8_text.h"

namespace kelvora {

std::string ModelName(std::string_view caption) {
    const std::string_view title = ApplicationTitle;
    if (caption.starts_with(title))
        caption.remove_prefix(title.size());
    std::string model = PrintableUtf8(caption);
    for (char& c : model)
        if (c == ',')
            c = ' ';
    const std::size_t first = model.find_first_not_of(' ');
    if (first == std::string::npos)
        return "0";
    model.erase(0, first);
    model.erase(model.find_last_not_of(' ') + 1);
    if (model.ends_with('.'))
        model.pop_back();
    return model.empty() ? "0" : model;
}

std::string IdentityReply(std::string_view caption, std::string_view version) {
    return std::string(ApplicationTitle) + "," + ModelName(caption) + "," + ModuleSerialNumber +
           "," + std::string(version);
}

std::string AlarmsReply(const std::vector<std::string>& tokens) {
    if (tokens.empty())
        return "NONE";
    std::string reply;
    for (const std::string& token : tokens)
        reply += (reply.empty() ? "" : ",") + token;
    return reply;
}

std::string ReadingText(const Reading& reading) {
    return reading.SensorOpen ? "OPEN" : FormatFixed1(reading.Celsius, ".");
}

std::string WatchLine(const QDateTime& utc, const std::optional<Reading>& channel1,
                      const std::optional<Reading>& channel2, std::optional<double> setPoint) {
    const auto cell = [](const std::optional<Reading>& reading) {
        return reading ? ReadingText(*reading) : std::string();
    };
    return utc.toUTC().toString(Qt::ISODateWithMs).toStdString() + "," + cell(channel1) + "," +
           cell(channel2) + "," + (setPoint ? FormatFixed1(*setPoint, ".") : std::string());
}

} // namespace kelvora
