#include "record/record_events.h"

#include "controller/product.h"
#include "record/csv_line.h"

namespace kelvora {

namespace {

// " °C", the degree sign in UTF-8.
constexpr char DegreesC[] = " \xC2\xB0"
                            "C";

std::string Degrees(double value) {
    return OneDecimal(value) + DegreesC;
}

} // namespace

std::string ModelFromCaption(const std::string& caption) {
    std::string model = caption;
    const std::string title = ApplicationTitle;
    if (model.compare(0, title.size(), title) == 0)
        model.erase(0, title.size());
    const std::size_t first = model.find_first_not_of(' ');
    model.erase(0, first == std::string::npos ? model.size() : first);
    if (!model.empty() && model.back() == '.')
        model.pop_back();
    return model.empty() ? "unknown model" : model;
}

std::string ConnectedEvent(const std::string& caption, double minimum, double maximum) {
    return "connected: " + ModelFromCaption(caption) + ", serial " + ModuleSerialNumber +
           ", limits " + OneDecimal(minimum) + " to " + Degrees(maximum);
}

std::string SetPointSentEvent(const SetPoint& point, bool delivered) {
    std::string text;
    switch (point.Source) {
    case SetPointSource::StartUp:
        text = "first set point sent: " + Degrees(point.Celsius());
        break;
    case SetPointSource::Request:
        text = "set point sent: " + Degrees(point.Celsius());
        if (point.Clamped())
            text += " (typed " + OneDecimal(point.Typed) + ", clamped to the limits)";
        break;
    case SetPointSource::Reconnect:
        text = "set point sent again: " + Degrees(point.Celsius());
        if (point.Clamped())
            text += " (last sent " + OneDecimal(point.Typed) + ", clamped to the limits)";
        break;
    case SetPointSource::Program:
        text = "program set point sent: " + Degrees(point.Celsius());
        if (point.Clamped())
            text += " (planned " + OneDecimal(point.Typed) + ", clamped to the limits)";
        break;
    }
    if (!delivered)
        text += " (not delivered: the module went away)";
    return text;
}

std::string SensorOpenEvent(int channel) {
    return "sensor open on channel " + std::to_string(channel);
}

std::string SensorBackEvent(int channel) {
    return "sensor back on channel " + std::to_string(channel);
}

std::string NoReplyEvent(int channel) {
    return "no reply from channel " + std::to_string(channel);
}

std::string ShownEvent(const std::string& text) {
    return "shown: " + text;
}

} // namespace kelvora
