#pragma once

#include "sequence/scheduler.h"

#include <QObject>

#include <cstdint>

namespace kelvora {

// Stops the text cursor's blinking after a while without input, as desktop
// toolkits do: a blinking cursor repaints its field twice a second for as long
// as the window stays open, which is most of what a window left alone costs.
// The cursor stays shown, only steady. A key press, input method text, a
// click or a field taking focus anywhere in the application makes it blink
// again, and the time starts afresh.
//
// It works through the application's cursor flash time, which every text
// field follows as it changes, and leaves a flash time of 0 (blinking turned
// off on the desktop) alone.
class CursorBlinkTimeout final : public QObject {
public:
    // How long the cursor blinks after the last input.
    static constexpr std::uint32_t IdleMs = 10'000;

    // Watches the application's input from now on; the time runs on `timers`,
    // which must outlive this.
    explicit CursorBlinkTimeout(Scheduler& timers);
    // Leaves the cursor blinking as before.
    ~CursorBlinkTimeout() override;
    CursorBlinkTimeout(const CursorBlinkTimeout&) = delete;
    CursorBlinkTimeout& operator=(const CursorBlinkTimeout&) = delete;

    // True while it holds the blinking stopped.
    bool Stopped() const { return m_stoppedFlashTime != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Arm();
    void Stop();
    void Resume();

    Scheduler& m_timers;
    // The time running since the last input; 0 once it has run out.
    Scheduler::Token m_timeout = 0;
    // The flash time to give back, while the blinking is stopped; else 0.
    int m_stoppedFlashTime = 0;
};

} // namespace kelvora
