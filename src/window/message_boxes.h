#pragma once

#include "controller/product.h"

#include <QString>

#include <functional>

namespace kelvora {

// The four kinds of modal box the window shows, each with one OK button.
enum class BoxKind {
    Error,       // caption "Error", error icon
    Information, // caption "Information", information icon
    Plain,       // the application title as caption, no icon
    Exception,   // the application title as caption, critical icon
};

// The caption a box of this kind has.
inline QString BoxCaption(BoxKind kind) {
    switch (kind) {
    case BoxKind::Error:
        return QStringLiteral("Error");
    case BoxKind::Information:
        return QStringLiteral("Information");
    case BoxKind::Plain:
    case BoxKind::Exception:
        break;
    }
    return QString::fromLatin1(ApplicationTitle);
}

// A posted box, for withdrawing it.
using BoxToken = int;

// The program shows real dialogs; tests record them. No box is waited for:
// each is shown and the call returns, and whoever needs to know when the
// user has dismissed it is told.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows a box and returns at once; it stays until the user dismisses it
    // or it is withdrawn. `blocksWindow`: the rest of the program takes no
    // input meanwhile, as under a modal box. `dismissed` (may be empty) is
    // called from the event loop once the user has closed it (or all boxes
    // were dismissed), never when it is withdrawn.
    virtual BoxToken Post(BoxKind kind, const QString& text, bool blocksWindow,
                          std::function<void()> dismissed = {}) = 0;
    // Closes a posted box that is still open.
    virtual void Withdraw(BoxToken token) = 0;
};

} // namespace kelvora
