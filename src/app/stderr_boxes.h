#pragma once

#include "window/message_boxes.h"

namespace kelvora {

// Boxes for a run without a window: each is one line on standard error,
// "<caption>: <text>", and nobody is waited for.
class StderrBoxes final : public MessageBoxes {
public:
    void Show(BoxKind kind, const QString& text) override;
    BoxToken Post(BoxKind kind, const QString& text, bool blocksWindow) override;
    void Withdraw(BoxToken) override {}

private:
    BoxToken m_lastToken = 0;
};

} // namespace kelvora
