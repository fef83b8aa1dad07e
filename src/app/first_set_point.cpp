/*
 * Settles the set point a run starts from and keeps the window's preference for it.
 * ChooseFirstSetPoint turns a choice into tenths of a degree and reads the memory file only when
 * the last one is asked for. The menu entry and the two settings functions share one key.
 */
#include "app/first_set_point.h"

#include "app/settings.h"
#include "controller/text_conversion.h"
#include "window/tform1.h"

#include <QAction>

namespace kelvora {

namespace {
constexpr char StartFromLastKey[] = "window/start_from_last_set_point";
} // namespace

FirstSetPoint ChooseFirstSetPoint(const SetPointChoice& choice, const SetPointMemoryFile* memory) {
    FirstSetPoint first;
    if (!choice.Last) {
        first.Tenths = choice.Tenths;
        return first;
    }
    if (memory == nullptr)
        return first;
    std::string error;
    // A value is used and noted, an error keeps the default and is reported, and neither of them
    // keeps the default silently.
    if (const std::optional<std::int64_t> last = memory->Load(error)) {
        first.Tenths = *last;
        first.Note = "starting from the set point last sent, " + FormatTenths(*last, ".") + " °C";
    } else if (!error.empty()) {
        first.Problem = "the remembered set point is not used: " + error + "; starting from " +
                        FormatTenths(first.Tenths, ".") + " °C";
    }
    return first;
}

bool WindowStartsFromLast() {
    return OpenSettings()->value(QString::fromLatin1(StartFromLastKey), false).toBool();
}

void SetWindowStartsFromLast(bool last) {
    OpenSettings()->setValue(QString::fromLatin1(StartFromLastKey), last);
}

QAction* AddStartFromLastEntry(TForm1& window) {
    auto* entry = new QAction(QStringLiteral("Start from the last set point"), &window);
    entry->setObjectName(QStringLiteral("StartFromLastEntry"));
    entry->setCheckable(true);
    entry->setChecked(WindowStartsFromLast());
    // Connected after setChecked, so that showing the stored state does not write it back.
    QObject::connect(entry, &QAction::toggled, entry, [](bool on) { SetWindowStartsFromLast(on); });
    window.AddMenuSeparator();
    window.AddMenuAction(entry);
    return entry;
}

} // namespace kelvora
