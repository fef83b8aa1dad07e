#pragma once

#include "controller/reading.h"
#include "link/device_error.h"

#include <coroutine>
#include <string>

namespace kelvora {

// What the protocol shows: the readings, the two-channel layout, the caption
// and the message boxes. The run implements it and passes it on to the
// window and its other observers; tests record it.
class ControllerView : public ErrorBoxSink {
public:
    virtual void ShowReading(const Reading& reading) = 0;
    virtual void SwitchToTwoChannelLayout() = 0;
    virtual void SetCaption(const std::string& text) = 0;
    // The information box (caption "Information").
    virtual void ShowInformationBox(const std::string& text) = 0;
    // The plain box (the application title as caption, no icon).
    virtual void ShowPlainBox(const std::string& text) = 0;
    // The exception box; the text already ends with its full stop.
    virtual void ShowExceptionBox(const std::string& text) = 0;

    // A box just shown holds the exchange until the operator has seen it.
    virtual bool AwaitingAcknowledgement() const { return false; }
    // Resumes `exchange` (from the event loop) once the box is acknowledged;
    // an empty handle withdraws the one given before.
    virtual void ResumeAfterAcknowledgement(std::coroutine_handle<> /*exchange*/) {}
};

} // namespace kelvora
