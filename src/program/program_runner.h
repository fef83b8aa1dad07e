#pragma once

#include "clock/tick_source.h"
#include "program/program.h"
#include "program/program_plan.h"
#include "program/program_state_file.h"
#include "run/interval_timer.h"
#include "run/module_run.h"
#include "run/subscription.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

enum class ProgramPhase {
    Idle,
    // Given, waiting for the run to be running (the start-up, the module's
    // return) before its first set point.
    Armed,
    Running,
    // By the operator, or by a Set by hand; the program's clock stops.
    Paused,
};

struct ProgramStatus {
    ProgramPhase Phase = ProgramPhase::Idle;
    std::string FileName;
    // 1-based; 0 when idle.
    std::size_t Step = 0;
    std::size_t Steps = 0;
    std::string StepText;
    // The step's kind and the set point it goes to: a ramp's target, the one
    // a hold or a wait keeps. None when idle or armed.
    std::optional<StepKind> Kind;
    double Target = 0.0;
    TimeLeft Left;
};

// The operator's set points ramping, as benchtop controllers do: while On, a
// Set (from any entry) goes from the set point the module has to its target
// at RatePerMinute, as a program of one ramp that the runner walks.
struct SetPointRamp {
    bool On = false;
    double RatePerMinute = 1.0;
};

// Walks the run through a set-point program. It follows the run as an
// observer and keeps its own clock on the run's tick source: every tick it
// works out the program's set point and asks the run to send it whenever it
// has moved by 0.1 °C, and at each step's start. A Set by hand pauses it; a
// lost module does not (the clock goes on, and on its return the module is
// sent where the program is then). Each step, pause, resume, stop and end is
// announced on the run, and saved (with the program) to the state file, so
// that a restart can take it up where it should be by then.
class ProgramRunner final : private RunObserver {
public:
    // `timer` ticks the program (every 100 ms in the program); `state` may
    // be null (nothing saved).
    ProgramRunner(ModuleRun& run, IntervalTimer& timer, const ProgramStateFile* state = nullptr);
    ~ProgramRunner() override;
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    // Starts `program`, read from `fileName`, at the set point last sent:
    // at once when the run is running, else as soon as it is. Refused with a
    // sentence (and nothing sent) while another program is under way, or when
    // a set point leaves the module's limits (checked once they are known).
    std::string Start(const Program& program, const std::string& fileName);
    // Takes up a program saved by an earlier run, where it should be by now.
    std::string ResumeSaved(const SavedProgram& saved);
    // Ends a program saved by an earlier run without taking it up: its end
    // action applies (once the run is running).
    std::string StopSaved(const SavedProgram& saved);
    // What a Set's ramp is called where a program's file name shows.
    static constexpr char RampName[] = "set-point ramp";
    const SetPointRamp& Ramp() const { return m_ramp; }
    // For the Sets from here on (a ramp under way goes on to its target); an
    // empty string, or why not: a rate outside the range of a program's ramps.
    std::string SetRamp(const SetPointRamp& ramp);
    // The program under way is a Set's ramp: a later Set replaces it, a
    // program started replaces it, and it is not saved for a restart.
    bool Ramping() const { return m_isRamp && m_phase != ProgramPhase::Idle; }

    void Pause();
    void Resume();
    // Stops the program; its end action applies.
    void Stop();

    ProgramPhase Phase() const { return m_phase; }
    // Where a program that an earlier run left, taken up and waiting for the
    // run, will be when it begins now, in tenths (none for any other): the
    // start-up sends it in place of any other first set point.
    std::optional<std::int64_t> ResumeSetPoint() const;
    ProgramStatus Status() const;
    // The planned curve ahead of now: (ms from now, set point).
    std::vector<std::pair<std::int64_t, double>> CurveAhead() const;

    // A sentence for the operator when a program armed earlier cannot start.
    std::function<void(const std::string&)> OnRefused;
    // Told after every change of phase or step and each second of a running
    // program (the run's snapshot holds the place too).
    std::function<void()> OnChanged;

private:
    // RunObserver
    void OnLinkState(LinkState state) override;
    void OnReadingsTaken(const std::optional<Reading>& channel1,
                         const std::optional<Reading>& channel2) override;
    void OnSetPointPause(std::uint64_t ticket, std::int64_t requestedTenths) override;
    void OnSetPointSent(const SetPoint& point) override;

    // The module's limits once known, in degrees.
    std::optional<std::pair<double, double>> Limits() const;
    // The time of day, from the run's clock, for the state file.
    QDateTime UtcNow() const;

    // The run's route for an operator's Set: a ramp to it when ramping is on
    // and no program of the operator's is under way.
    bool TakeSetAsRamp(const SetPoint& asked);
    // Ends the ramp under way where it is, without an end action.
    void EndRamp(const std::string& why);
    void Tick();
    // Begins what is armed, once the run is running.
    // Why another program cannot start now.
    std::string UnderWay() const;
    // Takes the program on, armed: it begins now when the module is running,
    // else once it is; `endOnly` goes straight to its end action.
    void Arm(const Program& program, const std::string& fileName,
             const std::optional<SavedProgram>& saved, bool endOnly);
    void Begin();
    // Enters the step at `position`, and through it every later one whose
    // time runs out by then.
    void EnterStep(ProgramPosition position, const std::string& how = {});
    // How long the step in progress may last (a wait: its time-out), and
    // whether that has run out.
    std::optional<std::int64_t> StepLimitMs() const;
    bool StepTimeUp() const;
    // To the next step, with the time run over this one's.
    void PassStep();
    void Finish(const std::string& how);
    void ApplyEnd(bool reachedEnd);
    void SendIfDue();
    void Refuse(const std::string& why);
    void Announce(const std::string& text);
    void Save();
    void Changed();
    std::string Where() const;
    double PlannedNow() const;
    long long QuantizedNow() const;
    std::optional<std::int64_t> ReturnSetPoint() const;

    ModuleRun& m_run;
    TickSource& m_ticks;
    IntervalTimer& m_timer;
    const ProgramStateFile* m_state;
    Subscription m_subscription;

    ProgramPhase m_phase = ProgramPhase::Idle;
    Program m_program;
    std::string m_fileName;
    ProgramPosition m_position;
    // What Begin takes up: a saved program (where it should be then), or
    // only its end action.
    std::optional<SavedProgram> m_saved;
    bool m_endOnly = false;
    std::uint32_t m_lastTick = 0;
    // The set point last sent, in tenths; the step's start goes out anyway.
    std::optional<long long> m_lastTenths;
    bool m_sendDue = false;
    // How many set points the ticks have asked for.
    std::uint64_t m_asks = 0;
    std::int64_t m_shownSecond = -1;
    // An end action's set point, in tenths, not yet delivered: it goes out
    // on the module's return.
    std::optional<std::int64_t> m_endPending;
    SetPointRamp m_ramp;
    // The program under way is a Set's ramp.
    bool m_isRamp = false;
    // Outcomes reach the runner only while it lives.
    RequesterLife m_life;
};

// The status in a few words for a caption ("program: step 2 of 3, hold,
// 12:00 left, 1:12:00 in all"); empty when idle.
std::string ProgramStatusText(const ProgramStatus& status);

} // namespace kelvora
