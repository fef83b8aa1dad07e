// The instrument's identity from the run's snapshot, and its set points
// through the run's requests.
#include "remote/run_instrument.h"

#include "controller/product.h"
#include "remote/control_replies.h"

namespace kelvora {

RunInstrument::RunInstrument(ModuleRun& run, std::string version)
    : m_run(run), m_version(std::move(version)) {}

InstrumentIdentity RunInstrument::Identity() const {
    const RunSnapshot& now = m_run.Snapshot();
    InstrumentIdentity identity;
    identity.Manufacturer = ApplicationTitle;
    // The USB product string once the module has been identified; the
    // caption says DEMO MODE without one.
    identity.Model = now.Link == LinkState::Demo || now.Model.empty()
                         ? ModelFromCaption(now.Caption)
                         : now.Model;
    identity.Serial = now.Serial.empty() ? std::string(ModuleSerialNumber) : now.Serial;
    identity.Version = m_version;
    return identity;
}

SettleCriteria RunInstrument::DefaultTolerance() const {
    return m_tolerance ? m_tolerance() : SettleCriteria{};
}

OperationTicket RunInstrument::StartSetPoint(const std::string& decimal) {
    return m_run.RequestSetPoint(decimal, ".");
}

SetPointOutcome SentOutcome(const SetPoint& point) {
    SetPointOutcome sent;
    sent.Is = SetPointOutcome::Kind::Sent;
    sent.SentTenths = static_cast<int>(point.Tenths);
    sent.Clamped = point.Clamped();
    return sent;
}

SetPointOutcome SessionOutcome(const RequestOutcome& outcome) {
    SetPointOutcome session;
    switch (outcome.Result) {
    case RequestResult::Sent:
        if (outcome.Point)
            session = SentOutcome(*outcome.Point);
        session.Is = SetPointOutcome::Kind::Sent;
        break;
    case RequestResult::Refused:
        session.Is = SetPointOutcome::Kind::Refused;
        switch (outcome.Reason) {
        case Refusal::InvalidValue:
            session.Reason = RefusalReason::InvalidValue;
            break;
        case Refusal::NotRunning:
            session.Reason = RefusalReason::SettingsConflict;
            break;
        case Refusal::Closing:
            session.Reason = RefusalReason::Closing;
            break;
        case Refusal::None:
            session.Reason = RefusalReason::Failed;
            break;
        }
        break;
    case RequestResult::Dropped:
        session.Is = SetPointOutcome::Kind::Dropped;
        break;
    }
    session.Text = outcome.Text;
    return session;
}

} // namespace kelvora
