// The instrument's identity from the run's snapshot, and its set points
// through the run's requests.
#include "remote/run_instrument.h"

#include "controller/product.h"
#include "remote/control_replies.h"

namespace kelvora {

RunInstrument::RunInstrument(ModuleRun& run, std::string version)
    : m_run(run), m_version(std::move(version)) {}

// The snapshot is bound by reference and copied field by field, so the returned identity stays
// valid after the run changes its snapshot.
InstrumentIdentity RunInstrument::Identity() const {
    const RunSnapshot& now = m_run.Snapshot();
    InstrumentIdentity identity;
    identity.Manufacturer = ApplicationTitle;
    // The USB product string once the module has been identified; the
    // caption says DEMO MODE without one.
    identity.Model = now.Link == LinkState::Demo || now.Model.empty()
                         ? ModelFromCaption(now.Caption)
                         : now.Model;
    // A module that has given no serial is reported under the built-in ModuleSerialNumber.
    identity.Serial = now.Serial.empty() ? std::string(ModuleSerialNumber) : now.Serial;
    identity.Version = m_version;
    return identity;
}

SettleCriteria RunInstrument::DefaultTolerance() const {
    // An empty std::function throws when called, so default criteria stand in until a source is
    // set.
    return m_tolerance ? m_tolerance() : SettleCriteria{};
}

void RunInstrument::StartSetPoint(std::int64_t tenths, RequestDone done) {
    m_run.RequestSetPoint(tenths, std::move(done));
}

} // namespace kelvora
