#pragma once

// An instrument model and a run's snapshot whose state a test sets field by
// field, a model which records what it is asked, and an output that records
// what a session writes.
#include "remote/protocol/instrument_session.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// A reading as an exchange shows it: a temperature, fresh unless told.
inline Reading Measured(double celsius, bool fresh = true) {
    return Reading{1, false, celsius, fresh};
}
// The sensor read open.
inline Reading ReadOpen(bool fresh = true) {
    return Reading{1, true, 999.0, fresh};
}

// A two-channel module running at 21.5 and 19.8 °C, its set point 20.0 °C
// within -20.0 to 100.0 °C.
inline RunSnapshot RunningSnapshot() {
    RunSnapshot now;
    now.Link = LinkState::Running;
    now.Channels = 2;
    now.Readings = {TimedReading{Measured(21.5)}, TimedReading{Measured(19.8)}};
    now.SetPointTenths = 200;
    now.Limits = SetPointLimits{-200, 1000};
    return now;
}

inline std::vector<ActiveAlarm> Alarms(std::initializer_list<const char*> tokens) {
    std::vector<ActiveAlarm> alarms;
    for (const char* token : tokens)
        alarms.push_back({token, std::string("alarm ") + token});
    return alarms;
}

class FakeInstrumentModel final : public InstrumentModel {
public:
    // What the sessions over this model read as the run's snapshot.
    RunSnapshot Now = RunningSnapshot();
    InstrumentIdentity Ident{"Kelvora", "Heat/Cool Module", "S9040401", "1.7.0"};
    ProgramReport Place;
    SettleCriteria Default{1.0, std::chrono::seconds(60)};

    // What was asked: each set point's tenths with its completion, each
    // program file, each stop.
    struct Asked {
        std::int64_t Tenths;
        RequestDone Done;
    };
    std::vector<Asked> SetPoints;
    std::vector<std::string> ProgramsRun;
    std::vector<ClientReach> Reaches;
    int Stops = 0;
    // Programs sent (PROG:DEF): each one's text as it was checked, and each
    // request run as it came.
    std::vector<std::string> ProgramsChecked;
    std::vector<ProgramRequest> Requests;
    std::optional<ScpiError> CheckRefusal;
    std::optional<ScpiError> RunRefusal;
    std::optional<ScpiError> StopRefusal;
    // The alarm settings the queries read, the changes asked for, and the
    // error the next ones get (none: taken, but the settings stay).
    RampReport RampNow{false, 1.0};
    std::vector<std::pair<std::optional<double>, std::optional<bool>>> RampChanges;
    std::optional<ScpiError> RampRefusal;
    AlarmReport AlarmSettings;
    std::vector<AlarmCommand> AlarmChanges;
    std::optional<ScpiError> AlarmRefusal;

    InstrumentIdentity Identity() const override { return Ident; }
    ProgramReport Program() const override { return Place; }
    ProgramReport::Phase ProgramPhase() const override { return Place.Is; }
    SettleCriteria DefaultTolerance() const override { return Default; }

    void StartSetPoint(std::int64_t tenths, RequestDone done) override {
        SetPoints.push_back({tenths, std::move(done)});
    }
    std::optional<ScpiError> RunProgram(const ProgramRequest& request) override {
        ProgramsRun.push_back(request.File);
        Reaches.push_back(request.From);
        Requests.push_back(request);
        return RunRefusal;
    }
    std::optional<ScpiError> CheckProgram(const ProgramRequest& request) override {
        ProgramsChecked.push_back(request.Text.value_or("(no text)"));
        return CheckRefusal;
    }
    std::optional<ScpiError> StopProgram() override {
        ++Stops;
        return StopRefusal;
    }
    RampReport Ramp() const override { return RampNow; }
    std::optional<ScpiError> ChangeRamp(std::optional<double> rate,
                                        std::optional<bool> on) override {
        RampChanges.emplace_back(rate, on);
        if (RampRefusal)
            return RampRefusal;
        if (rate)
            RampNow.RatePerMinute = *rate;
        if (on)
            RampNow.On = *on;
        return std::nullopt;
    }
    AlarmReport Alarms() const override { return AlarmSettings; }
    std::optional<ScpiError> ChangeAlarm(const AlarmCommand& command) override {
        AlarmChanges.push_back(command);
        return AlarmRefusal;
    }
};

class RecordingOutput final : public SessionOutput {
public:
    std::vector<std::string> Lines;
    bool Watching = false;

    void Respond(const std::string& line) override { Lines.push_back(line); }
    void BeginWatch() override { Watching = true; }
};

// Outcomes as the run tells them: sent with `tenths`, clamped from
// `requested` when that differs; refused; dropped.
inline RequestOutcome SentOutcome(std::int64_t tenths, std::optional<std::int64_t> requested = {}) {
    SetPoint point;
    point.RequestedTenths = requested.value_or(tenths);
    point.Tenths = tenths;
    return RequestOutcome{0, RequestResult::Sent, Refusal::None, {}, point};
}

inline RequestOutcome RefusedOutcome(Refusal reason, std::string text) {
    return RequestOutcome{0, RequestResult::Refused, reason, std::move(text), std::nullopt};
}

inline RequestOutcome DroppedOutcome(std::string text) {
    return RequestOutcome{0, RequestResult::Dropped, Refusal::None, std::move(text), std::nullopt};
}

} // namespace kelvora
