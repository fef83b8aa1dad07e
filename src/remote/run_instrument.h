#pragma once

#include "remote/protocol/instrument_model.h"
#include "run/module_run.h"

#include <functional>
#include <string>

namespace kelvora {

class ProgramRunner;

// The instrument the control protocol's sessions see: a run, read from its
// snapshot and driven through its requests, and the program runner beside
// it. Every call returns at once; set points end later through the run's
// outcomes.
class RunInstrument final : public InstrumentModel {
public:
    // `version` is the program's, for *IDN?. The run must outlive this.
    RunInstrument(ModuleRun& run, std::string version);

    // The runner behind PROGram (null: none runs here).
    void SetProgramRunner(ProgramRunner* runner) { m_program = runner; }
    // Where the "set point reached" alarm's band and time come from.
    void SetDefaultTolerance(std::function<SettleCriteria()> tolerance) {
        m_tolerance = std::move(tolerance);
    }

    InstrumentIdentity Identity() const override;
    InstrumentLink Link() const override;
    int Channels() const override;
    ChannelReading Reading(int channel) const override;
    std::optional<std::int64_t> SetPointTenths() const override;
    std::optional<TemperatureLimits> Limits() const override;
    std::vector<std::string> ActiveAlarms() const override;
    // control_program.cpp
    ProgramReport Program() const override;
    SettleCriteria DefaultTolerance() const override;

    void StartSetPoint(const std::string& decimal, SetPointDone done) override;
    // control_program.cpp
    std::optional<InstrumentRefusal> RunProgram(const ProgramRequest& request) override;
    std::optional<InstrumentRefusal> StopProgram() override;

private:
    ModuleRun& m_run;
    std::string m_version;
    ProgramRunner* m_program = nullptr;
    std::function<SettleCriteria()> m_tolerance;
};

// How a run's request ended, as a session takes it.
SetPointOutcome SessionOutcome(const RequestOutcome& outcome);

} // namespace kelvora
