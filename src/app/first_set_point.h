#pragma once

#include "app/options.h"
#include "program/set_point_memory.h"

#include <cstdint>
#include <string>

class QAction;

namespace kelvora {

class TForm1;

// The first set point a run sends, and what to tell the operator about it.
struct FirstSetPoint {
    std::int64_t Tenths = DefaultFirstSetPointTenths;
    // For standard error: the remembered one is sent.
    std::string Note;
    // For standard error: why the remembered one is not trusted.
    std::string Problem;
};

// The choice made into tenths: the value given, or with Last the set point
// remembered in `memory` (null: none is kept, as for the virtual module);
// 20.0 when none is, and when its file is unusable (the problem names it
// and says what is wrong): nothing goes out that the operator did not ask for.
FirstSetPoint ChooseFirstSetPoint(const SetPointChoice& choice, const SetPointMemoryFile* memory);

// The window's choice, from the settings: start from the last set point
// rather than from the field's 20.0.
bool WindowStartsFromLast();
void SetWindowStartsFromLast(bool last);

// "Start from the last set point" in the window's context menu: a checkable
// entry that keeps its setting for the next start.
QAction* AddStartFromLastEntry(TForm1& window);

} // namespace kelvora
