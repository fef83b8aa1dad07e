#pragma once

namespace kelvora {

// The application title: the window caption's prefix and the plain box's caption.
inline constexpr char ApplicationTitle[] = "Kelvora";
// The module is always opened by this USB serial number.
inline constexpr char ModuleSerialNumber[] = "S9040401";

} // namespace kelvora
