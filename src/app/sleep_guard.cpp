#include "app/sleep_guard.h"

#include "desktop/sleep_inhibitor.h"

namespace kelvora {

void SleepGuard::OnLinkState(LinkState state) {
    // The module is open in these; a start-up in progress keeps what was.
    switch (state) {
    case LinkState::Running:
    case LinkState::NotResponding:
    case LinkState::StartUpFailed:
        m_inhibitor.Hold(true);
        break;
    case LinkState::Disconnected:
    case LinkState::Demo:
    case LinkState::Closed:
        m_inhibitor.Hold(false);
        break;
    case LinkState::Starting:
        break;
    }
}

} // namespace kelvora
