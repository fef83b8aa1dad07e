#pragma once

#include "window/message_boxes.h"

#include <QMessageBox>
#include <QPointer>

#include <map>
#include <memory>

namespace kelvora {

// Real boxes. Each box's caption and text also go to the "kelvora.boxes"
// logging category (off by default), so a run without a screen can be
// followed.
class QtMessageBoxes final : public MessageBoxes {
public:
    ~QtMessageBoxes() override;
    BoxToken Post(BoxKind kind, const QString& text, bool blocksWindow,
                  std::function<void()> dismissed = {}) override;
    void Withdraw(BoxToken token) override;
    // Closes the open boxes and shows no more (each counts as dismissed), for
    // a program that is ending with nobody to press OK.
    void DismissAll();

private:
    std::unique_ptr<QMessageBox> MakeBox(BoxKind kind, const QString& text);

    bool m_dismissed = false;
    // The box being withdrawn: its closing is not the user's.
    BoxToken m_withdrawing = 0;
    BoxToken m_lastToken = 0;
    std::map<BoxToken, QPointer<QMessageBox>> m_posted;
};

} // namespace kelvora
