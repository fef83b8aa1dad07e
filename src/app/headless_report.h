#pragma once

#include "run/run_observer.h"
#include "window/message_boxes.h"

#include <QString>

namespace kelvora {

// What a run without a window tells: each message it would have shown in a
// box, as one line on standard error (the same text), and that it waits for
// its module; the readings go to the "kelvora.readings" log category.
class HeadlessReport final : public RunObserver {
public:
    // `waitingFor` names where the module is expected ("the USB serial
    // number S9040401", "/dev/kelvora").
    HeadlessReport(MessageBoxes& lines, QString waitingFor)
        : m_lines(lines), m_waitingFor(std::move(waitingFor)) {}

    void OnLinkState(LinkState state) override;
    void OnReading(const Reading& reading) override;
    void OnNotice(const Notice& notice) override;

private:
    MessageBoxes& m_lines;
    QString m_waitingFor;
};

} // namespace kelvora
