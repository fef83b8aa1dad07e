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

// Records boxes instead of showing them. `WhileOpen` runs as a box that is
// waited for is up (a user reading it), for instance to let virtual time
// pass; posted boxes stay up until withdrawn.
class RecordingBoxes final : public MessageBoxes {
public:
    void Show(BoxKind kind, const QString& text) override {
        Shown.push_back({kind, text.toStdString()});
        if (WhileOpen)
            WhileOpen(Shown.back());
    }
    BoxToken Post(BoxKind kind, const QString& text, bool) override {
        Shown.push_back({kind, text.toStdString()});
        const BoxToken token = static_cast<BoxToken>(Shown.size());
        Posted.push_back(token);
        return token;
    }
    void Withdraw(BoxToken token) override { std::erase(Posted, token); }

    // Every box shown, waited for or posted, in order.
    std::vector<ShownBox> Shown;
    // Tokens of the posted boxes still up; a token is the box's place in Shown, from 1.
    std::vector<BoxToken> Posted;
    std::function<void(const ShownBox&)> WhileOpen;
};

} // namespace kelvora::test
