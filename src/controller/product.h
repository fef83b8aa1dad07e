#pragma once

namespace kelvora {

// The application title: the window caption's prefix and the plain box's caption.
inline constexpr char ApplicationTitle[] = "Kelvora";
// The module is always opened by this USB serial number.
inline constexpr char ModuleSerialNumber[] = "S9040401";
// The model of a module that names none (a serial device with no USB
// description): its set points are sent as a heat-only module takes them.
inline constexpr char UnknownModel[] = "unknown model (treated as a heater)";

} // namespace kelvora
