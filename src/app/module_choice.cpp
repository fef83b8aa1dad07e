#include "app/module_choice.h"

#include "app/settings.h"
#include "module_chooser/module_chooser.h"

namespace kelvora {

namespace {

constexpr char LastPortKey[] = "modules/last_port";

} // namespace

QString LastChosenPort() {
    return OpenSettings()->value(QString::fromLatin1(LastPortKey)).toString();
}

void ChooseModuleThenStart(ModuleChooser& chooser, std::function<void(const QString&)> start,
                           std::function<void()> cancelled) {
    // Queued: the answer is taken on the event loop once the dialog has
    // finished, so the run never starts from inside the dialog's own code.
    QObject::connect(
        &chooser, &QDialog::finished, &chooser,
        [&chooser, start = std::move(start), cancelled = std::move(cancelled)](int result) {
            const QString port = chooser.ChosenPort();
            if (result != QDialog::Accepted || port.isEmpty()) {
                cancelled();
                return;
            }
            OpenSettings()->setValue(QString::fromLatin1(LastPortKey), port);
            start(port);
        },
        Qt::QueuedConnection);
    chooser.open();
}

} // namespace kelvora
