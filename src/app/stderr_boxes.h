#pragma once

#include "window/message_boxes.h"

namespace kelvora {

// Boxes for a run without a window: each is one line on standard error,
// "<caption>: <text>", and counts as dismissed once it is written.
class StderrBoxes final : public MessageBoxes {
public:
    BoxToken Post(BoxKind kind, const QString& text, bool blocksWindow,
                  std::function<void()> dismissed = {}) override;
    void Withdraw(BoxToken) override {}

private:
    BoxToken m_lastToken = 0;
};

} // namespace kelvora
