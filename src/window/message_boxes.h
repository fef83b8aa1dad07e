#pragma once

#include <QString>

namespace kelvora {

// The four kinds of modal box the window shows, each with one OK button.
enum class BoxKind {
    Error,       // caption "Error", error icon
    Information, // caption "Information", information icon
    Plain,       // the application title as caption, no icon
    Exception,   // the application title as caption, critical icon
};

// Shows a box and returns when the user has dismissed it. The program shows
// real dialogs; tests record them.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void Show(BoxKind kind, const QString& text) = 0;
};

} // namespace kelvora
