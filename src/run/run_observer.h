#pragma once

#include "controller/reading.h"
#include "run/run_snapshot.h"
#include "run/run_types.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvora {

// Someone who follows a run: the window, a log, a remote client. Every
// callback comes from the event loop as the run's sequence goes on, in the
// order of that sequence, never from inside a request. An observer may make
// requests of the run from inside one: they are queued. How a request ended
// is told to the one who asked (RequestDone), not here. The defaults ignore
// the event, so an observer overrides what it needs and reads anything else
// from the run's snapshot, which is already up to date when an event comes.
class RunObserver {
public:
    virtual ~RunObserver() = default;

    // The snapshot changed (after each of the events below that changes it).
    virtual void OnSnapshot(const RunSnapshot& /*now*/) {}

    virtual void OnLinkState(LinkState /*state*/) {}
    // The module went away (at `utcMs`, when the exchange whose call first
    // failed for it had ended) and came back (at `utcMs`, when it opened
    // again). Each is told once;
    // every observer's lost span starts and ends at these moments. During
    // OnLinkBack the snapshot's LostSinceUtcMs is still the loss's time.
    virtual void OnLinkLost(std::int64_t /*utcMs*/) {}
    virtual void OnLinkBack(std::int64_t /*utcMs*/) {}
    // The window caption naming the module (its USB description), or demo mode.
    virtual void OnCaption(const std::string& /*caption*/) {}
    // How many channels answered the probe: 1 or 2.
    virtual void OnChannels(int /*count*/) {}
    // One channel's reading, as soon as it is shown.
    virtual void OnReading(const Reading& /*reading*/) {}
    // The readings of one exchange once it has ended (a poll, the start-up's
    // first reading, the one after a Set): a channel is empty when it showed
    // nothing (channel 2 of a one-channel module, a channel never read).
    virtual void OnReadingsTaken(const std::optional<Reading>& /*channel1*/,
                                 const std::optional<Reading>& /*channel2*/) {}
    // The module's set-point limits, as the run uses them.
    virtual void OnLimits(const SetPointLimits& /*limits*/) {}
    // A Set was taken on and its 2-second pause begins; the value asked for
    // (in tenths) is fixed from here on.
    virtual void OnSetPointPause(std::uint64_t /*ticket*/, std::int64_t /*requestedTenths*/) {}
    // That Set has finished: its frames went out and its reading was taken,
    // or the module went while they went out. One Set runs at a time.
    virtual void OnSetFinished() {}
    // A set point is about to go out (after clamping, for a Set).
    virtual void OnSetPointSending(const SetPoint& /*point*/) {}
    // Its frames went out to a module that was there.
    virtual void OnSetPointSent(const SetPoint& /*point*/) {}
    // A Set's or a program's frames were on their way when the module went:
    // the set point goes out again when it is back.
    virtual void OnSetPointUndelivered(const SetPoint& /*point*/) {}
    virtual void OnNotice(const Notice& /*notice*/) {}
    // The close-down went out (not in demo mode, not to a module that had gone).
    virtual void OnCloseDownSent() {}
    virtual void OnRunEvent(const RunEvent& /*event*/) {}
};

} // namespace kelvora
