#pragma once

#include "window/message_boxes.h"

#include <functional>
#include <string>
#include <vector>

namespace kelvora::test {

// A box as it would have been shown.
struct ShownBox {
    BoxKind Kind;
    std::string Text;
    bool operator==(const ShownBox&) const = default;
};

// Records boxes instead of showing them. A box whose dismissal someone waits
// for is dismissed at once, as by an operator who presses OK straight away,
// unless `OnHeld` takes it (to dismiss it later, for instance after virtual
// time has passed); other boxes stay up until withdrawn.
class RecordingBoxes final : public MessageBoxes {
public:
    BoxToken Post(BoxKind kind, const QString& text, bool,
                  std::function<void()> dismissed) override {
        Shown.push_back({kind, text.toStdString()});
        const BoxToken token = static_cast<BoxToken>(Shown.size());
        if (!dismissed) {
            Posted.push_back(token);
        } else if (OnHeld) {
            OnHeld(Shown.back(), std::move(dismissed));
        } else {
            dismissed();
        }
        return token;
    }
    void Withdraw(BoxToken token) override { std::erase(Posted, token); }

    // Every box shown, in order.
    std::vector<ShownBox> Shown;
    // Tokens of the boxes still up that nobody waits for; a token is the
    // box's place in Shown, from 1.
    std::vector<BoxToken> Posted;
    std::function<void(const ShownBox&, std::function<void()> dismiss)> OnHeld;
};

} // namespace kelvora::test
