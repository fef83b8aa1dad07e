#pragma once

#include <array>

namespace kelvora {

// Where each control of the main window sits, in client pixels. Controls
// anchored right keep their distance to the right edge when the window widens.
struct ControlPlacement {
    const char* Name;
    int Left;
    int Top;
    int Width;
    int Height;
    bool AnchoredRight;
};

// Positions as designed for a 413 px client area; the anchored ones move
// with the right edge.
inline constexpr int DesignClientWidth = 413;
inline constexpr int ClientHeight = 94;
inline constexpr int OneChannelClientWidth = 317;
inline constexpr int TwoChannelClientWidth = 420;

inline constexpr std::array<ControlPlacement, 9> ControlPlacements{{
    {"Label2", 8, 8, 72, 13, false},
    {"Label1", 8, 32, 94, 37, false},
    {"Label5", 128, 8, 83, 13, false},
    {"Label6", 128, 32, 85, 37, false},
    {"Label3", 248, 8, 100, 13, true},
    {"Edit1", 248, 32, 105, 41, true},
    {"Button1", 360, 32, 41, 41, true},
    {"Label4", 0, 80, 26, 11, false},
    {"Label7", 368, 80, 34, 11, true},
}};

// The control's left edge in a client area of the given width.
constexpr int LeftAt(const ControlPlacement& control, int clientWidth) {
    return control.AnchoredRight ? clientWidth - (DesignClientWidth - control.Left) : control.Left;
}

} // namespace kelvora
