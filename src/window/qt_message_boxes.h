#pragma once

#include "window/message_boxes.h"

namespace kelvora {

class QtMessageBoxes final : public MessageBoxes {
public:
    void Show(BoxKind kind, const QString& text) override;
};

} // namespace kelvora
