#pragma once

// An instrument model whose state a test sets field by field, which records
// what it is asked, and an output that records what a session writes.
#include "remote/protocol/instrument_session.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvora {

class FakeInstrumentModel final : public InstrumentModel {
public:
    InstrumentIdentity Ident{"Kelvora", "Heat/Cool Module", "S9040401", "1.7.0"};
    InstrumentLink LinkState = InstrumentLink::Running;
    int ChannelCount = 2;
    ChannelReading Readings[2] = {{ChannelReading::State::Value, 21.5, true},
                                  {ChannelReading::State::Value, 19.8, true}};
    std::optional<std::int64_t> LastSentTenths = 200;
    std::optional<TemperatureLimits> Bounds = TemperatureLimits{-200, 1000};
    std::vector<std::string> Alarms;
    ProgramReport Place;
    SettleCriteria Default{1.0, std::chrono::seconds(60)};

    // What was asked: each set point's decimal text with its completion,
    // each program file, each stop.
    struct Asked {
        std::string Decimal;
        SetPointDone Done;
    };
    std::vector<Asked> SetPoints;
    std::vector<std::string> ProgramsRun;
    std::vector<ClientReach> Reaches;
    int Stops = 0;
    std::optional<InstrumentRefusal> RunRefusal;
    std::optional<InstrumentRefusal> StopRefusal;

    InstrumentIdentity Identity() const override { return Ident; }
    InstrumentLink Link() const override { return LinkState; }
    int Channels() const override { return ChannelCount; }
    ChannelReading Reading(int channel) const override {
        return channel == 1 || channel == 2 ? Readings[channel - 1] : ChannelReading{};
    }
    std::optional<std::int64_t> SetPointTenths() const override { return LastSentTenths; }
    std::optional<TemperatureLimits> Limits() const override { return Bounds; }
    std::vector<std::string> ActiveAlarms() const override { return Alarms; }
    ProgramReport Program() const override { return Place; }
    SettleCriteria DefaultTolerance() const override { return Default; }

    void StartSetPoint(const std::string& decimal, SetPointDone done) override {
        SetPoints.push_back({decimal, std::move(done)});
    }
    std::optional<InstrumentRefusal> RunProgram(const ProgramRequest& request) override {
        ProgramsRun.push_back(request.File);
        Reaches.push_back(request.From);
        return RunRefusal;
    }
    std::optional<InstrumentRefusal> StopProgram() override {
        ++Stops;
        return StopRefusal;
    }
};

class RecordingOutput final : public SessionOutput {
public:
    std::vector<std::string> Lines;
    bool Watching = false;

    void Respond(const std::string& line) override { Lines.push_back(line); }
    void BeginWatch() override { Watching = true; }
};

// Outcomes as the run gives them.
inline SetPointOutcome SentOutcome(int tenths, bool clamped = false) {
    SetPointOutcome outcome;
    outcome.SentTenths = tenths;
    outcome.Clamped = clamped;
    return outcome;
}

inline SetPointOutcome RefusedOutcome(RefusalReason reason, std::string text) {
    SetPointOutcome outcome;
    outcome.Is = SetPointOutcome::Kind::Refused;
    outcome.Reason = reason;
    outcome.Text = std::move(text);
    return outcome;
}

inline SetPointOutcome DroppedOutcome(std::string text) {
    SetPointOutcome outcome;
    outcome.Is = SetPointOutcome::Kind::Dropped;
    outcome.Text = std::move(text);
    return outcome;
}

} // namespace kelvora
