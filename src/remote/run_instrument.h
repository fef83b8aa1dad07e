#pragma once

#include "remote/protocol/instrument_model.h"
#include "run/module_run.h"

#include <functional>
#include <string>

namespace kelvora {

class AlarmSettingsKeeper;
class ProgramRunner;

// What the control protocol's sessions ask of a run beside its snapshot: its
// identity, its requests, and the program runner beside it. Every call
// returns at once; set points end later through the run's outcomes.
class RunInstrument final : public InstrumentModel {
public:
    // `version` is the program's, for *IDN?. The run must outlive this.
    RunInstrument(ModuleRun& run, std::string version);

    // The runner behind PROGram (null: none runs here).
    void SetProgramRunner(ProgramRunner* runner) { m_program = runner; }
    // The keeper through which ALARm changes the alarm settings (null: the
    // alarms cannot be set here).
    void SetAlarmKeeper(AlarmSettingsKeeper* keeper) { m_alarms = keeper; }
    // Where the "set point reached" alarm's band and time come from.
    void SetDefaultTolerance(std::function<SettleCriteria()> tolerance) {
        m_tolerance = std::move(tolerance);
    }

    InstrumentIdentity Identity() const override;
    // control_program.cpp
    ProgramReport Program() const override;
    ProgramReport::Phase ProgramPhase() const override;
    SettleCriteria DefaultTolerance() const override;

    void StartSetPoint(std::int64_t tenths, RequestDone done) override;
    // control_program.cpp
    std::optional<ScpiError> RunProgram(const ProgramRequest& request) override;
    std::optional<ScpiError> CheckProgram(const ProgramRequest& request) override;
    std::optional<ScpiError> StopProgram() override;
    RampReport Ramp() const override;
    std::optional<ScpiError> ChangeRamp(std::optional<double> ratePerMinute,
                                        std::optional<bool> on) override;
    // control_alarms.cpp
    AlarmReport Alarms() const override;
    std::optional<ScpiError> ChangeAlarm(const AlarmCommand& command) override;

private:
    ModuleRun& m_run;
    std::string m_version;
    ProgramRunner* m_program = nullptr;
    AlarmSettingsKeeper* m_alarms = nullptr;
    std::function<SettleCriteria()> m_tolerance;
};

} // namespace kelvora
