#pragma once

#include <functional>

namespace kelvora {

// Tells when a module that went away may have come back: the USB device with
// the module's serial number was added, or the port path reappeared. It only
// wakes the caller; opening the module and talking to it stay with the
// caller. A watch waits on events, never by polling the device list, so
// waiting costs nothing.
class ModuleWatch {
public:
    virtual ~ModuleWatch() = default;
    // From now on calls `maybeBack` on the event loop, after the event that
    // raised it has been handled (never from inside a driver call).
    virtual void Start(std::function<void()> maybeBack) = 0;
    // No more calls until the next Start.
    virtual void Stop() = 0;
};

} // namespace kelvora
