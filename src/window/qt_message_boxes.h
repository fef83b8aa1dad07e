#pragma once

#include "window/message_boxes.h"

namespace kelvora {

// Real modal boxes. Each box's caption and text also go to the
// "kelvora.boxes" logging category (off by default), so a run without a
// screen can be followed.
class QtMessageBoxes final : public MessageBoxes {
public:
    void Show(BoxKind kind, const QString& text) override;
    // Closes the open boxes and shows no more, for a program that is ending
    // with nobody to press OK.
    void DismissAll();

private:
    bool m_dismissed = false;
};

} // namespace kelvora
