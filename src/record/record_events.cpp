/*
 * Fits the run's own types to the sentence builders of the log format, which take plain values:
 * sources are mapped, numbers converted and the caption cut to the model name.
 */
#include "record/record_events.h"

#include "controller/product.h"
#include "log_format/log_events.h"

namespace kelvora {

namespace {

SetPointOrigin OriginOf(SetPointSource source) {
    switch (source) {
    case SetPointSource::StartUp:
        return SetPointOrigin::StartUp;
    case SetPointSource::Request:
        return SetPointOrigin::Request;
    case SetPointSource::Reconnect:
        return SetPointOrigin::Reconnect;
    case SetPointSource::Program:
        return SetPointOrigin::Program;
    }
    // Reached only by a value outside the enumerators listed; it counts as a request.
    return SetPointOrigin::Request;
}

} // namespace

std::string ModelFromCaption(const std::string& caption) {
    std::string model = caption;
    const std::string title = ApplicationTitle;
    // A caption shorter than the title compares unequal and stays whole.
    if (model.compare(0, title.size(), title) == 0)
        model.erase(0, title.size());
    const std::size_t first = model.find_first_not_of(' ');
    // A caption of blanks alone gives npos, so the whole text is erased and the result is "unknown
    // model".
    model.erase(0, first == std::string::npos ? model.size() : first);
    if (!model.empty() && model.back() == '.')
        model.pop_back();
    return model.empty() ? "unknown model" : model;
}

std::string ConnectedEvent(const std::string& caption, double minimum, double maximum) {
    return ConnectedSentence(ModelFromCaption(caption), ModuleSerialNumber, minimum, maximum);
}

std::string SetPointSentEvent(const SetPoint& point, bool delivered) {
    // Tenths become degrees here: 305 gives 30.5.
    return SetPointSentSentence({OriginOf(point.Source), point.Celsius(),
                                 static_cast<double>(point.RequestedTenths) / 10.0, delivered});
}

Announcer AnnouncerOf(RunEventSource source) {
    return source == RunEventSource::Alarm ? Announcer::Alarm : Announcer::Program;
}

std::string RunEventSentence(const RunEvent& event) {
    return AnnouncementSentence(AnnouncerOf(event.Source), event.Text);
}

} // namespace kelvora
