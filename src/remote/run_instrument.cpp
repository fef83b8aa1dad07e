// The instrument's state from the run's snapshot, and its set points through
// the run's requests.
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

InstrumentLink RunInstrument::Link() const {
    switch (m_run.Link()) {
    case LinkState::Starting:
        return InstrumentLink::Starting;
    case LinkState::Running:
        return InstrumentLink::Running;
    case LinkState::NotResponding:
        return InstrumentLink::NotResponding;
    case LinkState::StartUpFailed:
        return InstrumentLink::StartUpFailed;
    case LinkState::Disconnected:
        return InstrumentLink::Disconnected;
    case LinkState::Demo:
        return InstrumentLink::Demo;
    case LinkState::Closed:
        return InstrumentLink::Closed;
    }
    return InstrumentLink::Starting;
}

int RunInstrument::Channels() const {
    return m_run.Snapshot().Channels;
}

ChannelReading RunInstrument::Reading(int channel) const {
    const std::optional<TimedReading>& last = m_run.Snapshot().ReadingOf(channel);
    ChannelReading reading;
    if (!last)
        return reading;
    reading.Fresh = last->Value.Fresh;
    if (last->Value.SensorOpen) {
        reading.Is = ChannelReading::State::SensorOpen;
    } else {
        reading.Is = ChannelReading::State::Value;
        reading.Celsius = last->Value.Celsius;
    }
    return reading;
}

std::optional<std::int64_t> RunInstrument::SetPointTenths() const {
    return m_run.Snapshot().SetPointTenths;
}

std::optional<TemperatureLimits> RunInstrument::Limits() const {
    const std::optional<SetPointLimits>& limits = m_run.Snapshot().Limits;
    if (!limits)
        return std::nullopt;
    return TemperatureLimits{limits->MinimumTenths, limits->MaximumTenths};
}

std::vector<std::string> RunInstrument::ActiveAlarms() const {
    std::vector<std::string> tokens;
    for (const ActiveAlarm& alarm : m_run.Snapshot().Alarms)
        tokens.push_back(alarm.Token);
    return tokens;
}

SettleCriteria RunInstrument::DefaultTolerance() const {
    return m_tolerance ? m_tolerance() : SettleCriteria{};
}

void RunInstrument::StartSetPoint(const std::string& decimal, SetPointDone done) {
    m_run.RequestSetPoint(decimal, ".", [done = std::move(done)](const RequestOutcome& outcome) {
        done(SessionOutcome(outcome));
    });
}

SetPointOutcome SessionOutcome(const RequestOutcome& outcome) {
    SetPointOutcome session;
    switch (outcome.Result) {
    case RequestResult::Sent:
        session.Is = SetPointOutcome::Kind::Sent;
        if (outcome.Point) {
            session.SentTenths = static_cast<int>(outcome.Point->Tenths);
            session.Clamped = outcome.Point->Clamped();
        }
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
