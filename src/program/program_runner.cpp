// The program walked through on the run's clock.
#include "program/program_runner.h"

#include "controller/text_conversion.h"
#include "program/program_file.h"

#include <cmath>
#include <cstdio>

namespace kelvora {

namespace {

// Set points are compared as whole tenths, where equality is exact: 25.04 becomes 250.
long long Tenths(double value) {
    return std::llround(value * 10.0);
}

// The whole tenth `planned` has reached on its way up (`rising`) or down: a
// tenth is reached, not rounded up to.
long long TenthReached(double planned, bool rising) {
    const double scaled = planned * 10.0;
    return static_cast<long long>(rising ? std::floor(scaled + 1e-6) : std::ceil(scaled - 1e-6));
}

double PlannedAt(const Program& program, const ProgramPosition& at) {
    if (at.Step >= program.Steps.size())
        return at.StepStart;
    return PlannedSetPoint(program.Steps[at.Step], at.StepStart, at.InStepMs);
}

// The set point the program sends at `at`: whole tenths on the way from the
// step's start.
long long QuantizedAt(const Program& program, const ProgramPosition& at) {
    const double planned = PlannedAt(program, at);
    return TenthReached(planned, planned >= at.StepStart);
}

std::string Clock(std::int64_t ms) {
    // Rounded up, so 0:00 shows only when no time is left: 1 ms reads "0:01" and 3725000 ms
    // "1:02:05".
    const long long seconds = (ms + 999) / 1000;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

} // namespace

ProgramRunner::ProgramRunner(ModuleRun& run, IntervalTimer& timer, const ProgramStateFile* state)
    : m_run(run), m_ticks(run.Ticks()), m_timer(timer), m_state(state), m_subscription(run, *this) {
    m_timer.SetEnabled(false);
    m_timer.OnTimer = [this] { Tick(); };
    m_run.SetReturnSetPoint([this] { return ReturnSetPoint(); });
    m_run.SetSetRoute([this](const SetPoint& asked) { return TakeSetAsRamp(asked); });
}

ProgramRunner::~ProgramRunner() {
    m_timer.OnTimer = nullptr;
    m_run.SetReturnSetPoint(nullptr);
    m_run.SetSetRoute(nullptr);
    m_run.SetProgramPlace({});
}

std::optional<std::pair<double, double>> ProgramRunner::Limits() const {
    const std::optional<SetPointLimits>& limits = m_run.Snapshot().Limits;
    if (!limits)
        return std::nullopt;
    return std::make_pair(limits->Minimum(), limits->Maximum());
}

// The tick count serves for time within one run; the saved state needs a clock that still means
// something after a restart.
QDateTime ProgramRunner::UtcNow() const {
    return QDateTime::fromMSecsSinceEpoch(m_run.Clock().UtcMs(), Qt::UTC);
}

std::string ProgramRunner::Start(const Program& program, const std::string& fileName) {
    if (m_phase != ProgramPhase::Idle && !Ramping())
        return UnderWay();
    if (program.Steps.empty())
        return fileName + ": the program has no steps";
    if (const auto limits = Limits())
        if (std::string why = CheckProgramLimits(program, fileName, limits->first, limits->second);
            !why.empty())
            return why;
    // A Set's ramp gives way to a program that can run.
    if (Ramping())
        EndRamp("the program " + fileName + " takes its place");
    Arm(program, fileName, std::nullopt, false);
    return {};
}

std::string ProgramRunner::ResumeSaved(const SavedProgram& saved) {
    if (Ramping())
        EndRamp("the program " + saved.FileName + " takes its place");
    if (m_phase != ProgramPhase::Idle)
        return UnderWay();
    Arm(saved.Steps, saved.FileName, saved, false);
    return {};
}

// Brings a saved program to its end without running its steps: with `endOnly` set, Begin() goes
// straight to Finish().
std::string ProgramRunner::StopSaved(const SavedProgram& saved) {
    if (m_phase != ProgramPhase::Idle)
        return UnderWay();
    // Cleared before the link is needed, so the program is not left in the saved state if the
    // module does not come back.
    if (m_state != nullptr)
        m_state->Clear();
    Arm(saved.Steps, saved.FileName, saved, true);
    return {};
}

std::string ProgramRunner::UnderWay() const {
    return "a program is already under way (" + m_fileName + "); stop it first";
}

void ProgramRunner::Arm(const Program& program, const std::string& fileName,
                        const std::optional<SavedProgram>& saved, bool endOnly) {
    m_program = program;
    m_fileName = fileName;
    m_saved = saved;
    m_endOnly = endOnly;
    m_phase = ProgramPhase::Armed;
    // Without a running link the program waits here as Armed, and OnLinkState() calls Begin()
    // later.
    if (m_run.Link() == LinkState::Running)
        Begin();
    else
        Changed();
}

void ProgramRunner::Begin() {
    if (m_phase != ProgramPhase::Armed)
        return;
    // Needed even after the check in Start(): the limits may have been unknown then, and saved
    // programs come here without having been checked at all.
    if (const auto limits = Limits())
        if (const std::string why =
                CheckProgramLimits(m_program, m_fileName, limits->first, limits->second);
            !why.empty()) {
            Refuse(why);
            return;
        }
    // Set before the timer starts, or the first Tick() would count the time since the last program
    // into this one's first step.
    m_lastTick = m_ticks.GetTickCount();
    m_timer.SetEnabled(true);
    if (m_endOnly) {
        m_saved.reset();
        Announce("program stopped after a restart: " + m_fileName);
        Finish("stopped");
        return;
    }
    if (m_saved) {
        // A copy, because m_saved is emptied before the last use of `saved`.
        const SavedProgram saved = *m_saved;
        m_saved.reset();
        const ProgramPosition now = PositionAt(saved, UtcNow());
        m_phase = saved.Paused ? ProgramPhase::Paused : ProgramPhase::Running;
        Announce("program taken up after a restart: " + m_fileName +
                 (saved.Paused ? ", paused" : ""));
        // The program's time ran out meanwhile, so there is no step to enter, but Finish() still
        // sees to the end's set point.
        if (now.Step >= m_program.Steps.size()) {
            m_position = now;
            Finish("ended while Kelvora was not running");
            return;
        }
        EnterStep(now, now.InStepMs > 0 ? "resumed" : "");
        return;
    }
    // The program starts from the set point the module has.
    double start = 0.0;
    const RunSnapshot& now = m_run.Snapshot();
    // When no set point is known, the reading of channel 1 takes its place, and 0 °C when there is
    // none either. The length of a first ramp given by rate depends on this value.
    if (const std::optional<double> last = now.SetPointCelsius())
        start = *last;
    else if (const std::optional<double> reading = now.MeasuredCelsius(1))
        start = *reading;
    m_phase = ProgramPhase::Running;
    Announce("program started: " + m_fileName + ", " + std::to_string(m_program.Steps.size()) +
             (m_program.Steps.size() == 1 ? " step" : " steps") + ", at the end " +
             DescribeEnd(m_program));
    EnterStep({0, start, 0});
}

void ProgramRunner::EnterStep(ProgramPosition position, const std::string& how) {
    // Every step whose time has run out by `position` is passed here, each
    // told as it begins (a step of no time ends as it begins); what is saved,
    // shown and sent is the step the walk stops at, once however many it
    // passed.
    m_position = position;
    std::string note = how;
    while (true) {
        if (m_position.Step >= m_program.Steps.size()) {
            Finish("ended");
            return;
        }
        const ProgramStep& step = m_program.Steps[m_position.Step];
        Announce("program " + Where() + (note.empty() ? "" : " (" + note + ")") + ": " +
                 DescribeStep(step));
        note.clear();
        if (!StepTimeUp())
            break;
        PassStep();
    }
    m_sendDue = true;
    Save();
    Changed();
    SendIfDue();
}

std::optional<std::int64_t> ProgramRunner::StepLimitMs() const {
    const ProgramStep& step = m_program.Steps[m_position.Step];
    if (std::optional<std::int64_t> duration = StepDurationMs(step, m_position.StepStart))
        return duration;
    if (step.TimeoutMinutes > 0)
        return std::llround(step.TimeoutMinutes * 60000.0);
    return std::nullopt;
}

bool ProgramRunner::StepTimeUp() const {
    const std::optional<std::int64_t> limit = StepLimitMs();
    return limit && m_position.InStepMs >= *limit;
}

void ProgramRunner::PassStep() {
    const ProgramStep& step = m_program.Steps[m_position.Step];
    const std::int64_t over = m_position.InStepMs - *StepLimitMs();
    if (step.Kind == StepKind::Wait)
        Announce("program " + Where() + ": channel " + std::to_string(step.Channel) +
                 " did not come within the band in time; going on");
    m_position = NextStep(m_program, m_position);
    m_position.InStepMs = over;
}

void ProgramRunner::Tick() {
    const std::uint32_t now = m_ticks.GetTickCount();
    // Unsigned difference: right across the tick count's wrap.
    const std::int64_t delta = static_cast<std::uint32_t>(now - m_lastTick);
    m_lastTick = now;
    if (m_phase != ProgramPhase::Running)
        return;
    m_position.InStepMs += delta;
    if (StepTimeUp()) {
        PassStep();
        EnterStep(m_position);
    }
    if (m_phase != ProgramPhase::Running)
        return;
    SendIfDue();
    // Displays of the time left follow whole seconds.
    if (const std::int64_t second = m_position.InStepMs / 1000; second != m_shownSecond) {
        m_shownSecond = second;
        Changed();
    }
}

void ProgramRunner::SendIfDue() {
    if (m_phase != ProgramPhase::Running || m_run.Link() != LinkState::Running)
        return;
    const double planned = PlannedNow();
    long long tenths = QuantizedNow();
    if (!m_sendDue) {
        if (!m_lastTenths)
            m_sendDue = true;
        else {
            // On once it has moved a whole tenth from what the module has.
            tenths = TenthReached(planned, planned * 10.0 > static_cast<double>(*m_lastTenths));
            if (tenths == *m_lastTenths)
                return;
        }
    }
    m_lastTenths = tenths;
    m_sendDue = false;
    // The run sends the latest of these once per polling period. The latest
    // refused (the run stopped running meanwhile) is asked for again, from
    // what the module has, once it runs.
    m_run.RequestProgramSetPoint(
        tenths, m_life.Guard([this, ask = ++m_asks](const RequestOutcome& outcome) {
            if (ask != m_asks || outcome.Result != RequestResult::Refused)
                return;
            m_lastTenths = m_run.Snapshot().SetPointTenths;
            m_sendDue = true;
        }));
}

void ProgramRunner::Finish(const std::string& how) {
    Announce("program " + how + ": " + m_fileName + "; at the end " + DescribeEnd(m_program));
    m_phase = ProgramPhase::Idle;
    m_timer.SetEnabled(false);
    const bool reachedEnd = m_position.Step >= m_program.Steps.size();
    if (m_state != nullptr && !m_isRamp)
        m_state->Clear();
    ApplyEnd(reachedEnd);
    m_isRamp = false;
    Changed();
}

void ProgramRunner::ApplyEnd(bool reachedEnd) {
    if (m_program.End != EndAction::GoTo) {
        // The last step's own end (a ramp's target) stands; a stop keeps
        // what was sent last.
        if (reachedEnd && m_run.Link() == LinkState::Running &&
            m_lastTenths != Tenths(m_position.StepStart))
            m_run.RequestProgramSetPoint(Tenths(m_position.StepStart));
        return;
    }
    m_endPending = SetPointTenths(m_program.EndSetPoint);
    if (m_run.Link() == LinkState::Running)
        m_run.RequestProgramSetPoint(*m_endPending);
}

void ProgramRunner::Pause() {
    if (m_phase != ProgramPhase::Running)
        return;
    // The timer runs on, but Tick() then does no more than move m_lastTick. No set point is asked
    // for, so the module keeps the one it has.
    m_phase = ProgramPhase::Paused;
    Announce("program paused at " + Where());
    Save();
    Changed();
}

void ProgramRunner::Resume() {
    if (m_phase != ProgramPhase::Paused)
        return;
    m_phase = ProgramPhase::Running;
    // The time since the last tick belongs to the pause, not to the step.
    m_lastTick = m_ticks.GetTickCount();
    Announce("program resumed at " + Where());
    // Sent even if the plan has not moved, because a set point set by hand may have replaced it.
    m_sendDue = true;
    Save();
    Changed();
    SendIfDue();
}

void ProgramRunner::Stop() {
    switch (m_phase) {
    case ProgramPhase::Idle:
        return;
    case ProgramPhase::Armed:
        // Never began: nothing was sent, nothing is.
        Announce("program stopped before it began: " + m_fileName);
        m_phase = ProgramPhase::Idle;
        m_saved.reset();
        if (m_state != nullptr)
            m_state->Clear();
        Changed();
        return;
    case ProgramPhase::Running:
    case ProgramPhase::Paused:
        break;
    }
    // The position is still inside a step, so ApplyEnd() takes this as a stop: an end that sets a
    // set point is still carried out, while one that keeps it sends nothing.
    Finish("stopped at " + Where());
}

std::string ProgramRunner::SetRamp(const SetPointRamp& ramp) {
    if (!(ramp.RatePerMinute >= MinRatePerMinute && ramp.RatePerMinute <= MaxRatePerMinute)) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "the rate %g °C/min is out of range: a ramp goes at %g to %g °C/min",
                      ramp.RatePerMinute, MinRatePerMinute, MaxRatePerMinute);
        return why;
    }
    if (ramp.On != m_ramp.On || ramp.RatePerMinute != m_ramp.RatePerMinute) {
        char text[96];
        std::snprintf(text, sizeof text, "set points ramp at %g °C/min", ramp.RatePerMinute);
        Announce(ramp.On ? text : "set points go out at once (no ramp)");
    }
    m_ramp = ramp;
    return {};
}

bool ProgramRunner::TakeSetAsRamp(const SetPoint& asked) {
    if (!m_ramp.On || (m_phase != ProgramPhase::Idle && !m_isRamp))
        return false;
    // From the set point the module has (the ramp under way's, when a Set
    // replaces it).
    const RunSnapshot& now = m_run.Snapshot();
    const double target = static_cast<double>(asked.Tenths) / 10.0;
    const double start = now.SetPointCelsius().value_or(now.MeasuredCelsius(1).value_or(target));
    if (Ramping())
        m_run.WithdrawProgramSetPoint("a later set point's ramp took its place");
    m_program =
        Program{{{StepKind::RampAtRate, target, m_ramp.RatePerMinute}}, EndAction::KeepLast, 0.0};
    m_fileName = RampName;
    m_saved.reset();
    m_endOnly = false;
    m_endPending.reset();
    m_isRamp = true;
    m_phase = ProgramPhase::Running;
    m_lastTick = m_ticks.GetTickCount();
    m_timer.SetEnabled(true);
    Announce("set-point ramp from " + FormatTenths(SetPointTenths(start), ".") +
             " °C: " + DescribeStep(m_program.Steps.front()));
    EnterStep({0, start, 0});
    return true;
}

void ProgramRunner::EndRamp(const std::string& why) {
    m_run.WithdrawProgramSetPoint("the ramp ended");
    Announce("set-point ramp ended at " +
             FormatTenths(m_lastTenths.value_or(Tenths(PlannedNow())), ".") + " °C: " + why);
    m_phase = ProgramPhase::Idle;
    m_isRamp = false;
    m_timer.SetEnabled(false);
    Changed();
}

// Reached from Begin(), which may run long after Start() returned, so the reason goes out through
// OnRefused. The timer has not been switched on by then.
void ProgramRunner::Refuse(const std::string& why) {
    m_phase = ProgramPhase::Idle;
    m_saved.reset();
    Announce("program not started: " + why);
    if (OnRefused)
        OnRefused(why);
    Changed();
}

void ProgramRunner::OnLinkState(LinkState state) {
    if (state != LinkState::Running)
        return;
    // An armed program begins. An end's set point that did not get out is asked for again, unless
    // a new program is under way. Otherwise a running program sends its set point if one is due.
    if (m_phase == ProgramPhase::Armed)
        Begin();
    else if (m_endPending && m_phase == ProgramPhase::Idle)
        m_run.RequestProgramSetPoint(*m_endPending);
    else
        SendIfDue();
}

void ProgramRunner::OnReadingsTaken(const std::optional<Reading>& channel1,
                                    const std::optional<Reading>& channel2) {
    if (m_phase != ProgramPhase::Running || m_position.Step >= m_program.Steps.size())
        return;
    const ProgramStep& step = m_program.Steps[m_position.Step];
    if (step.Kind != StepKind::Wait)
        return;
    const std::optional<Reading>& reading = step.Channel == 2 ? channel2 : channel1;
    // A missing or unmeasured reading does not end the wait; the time-out, if there is one, runs
    // on.
    if (!reading || !reading->Measured())
        return;
    // Compared with the set point last asked for or sent, in tenths, and with the plan only when
    // there is none.
    const double target = m_lastTenths ? static_cast<double>(*m_lastTenths) / 10.0 : PlannedNow();
    // With 50.0 °C and a band of 0.5, a reading of 49.5 is within; the 1e-9 lets rounding at the
    // very edge pass.
    if (std::fabs(reading->Celsius - target) > step.Band + 1e-9)
        return;
    // The next step begins now, not at the last tick.
    const std::uint32_t now = m_ticks.GetTickCount();
    m_position.InStepMs += static_cast<std::uint32_t>(now - m_lastTick);
    // Without this the next Tick() would count the time before the reading into the new step as
    // well.
    m_lastTick = now;
    EnterStep(NextStep(m_program, m_position));
}

void ProgramRunner::OnSetPointPause(std::uint64_t /*ticket*/, std::int64_t /*requestedTenths*/) {
    // A Set by hand (ramping off) ends a ramp still under way.
    if (Ramping()) {
        EndRamp("a set point was set by hand");
        return;
    }
    // A Set by hand: the operator's set point stands until they resume.
    // What the program asked for before it (a step's set point, or a stop's
    // or an end's) must not go out after it.
    if (m_phase != ProgramPhase::Running) {
        m_run.WithdrawProgramSetPoint("a set point was set by hand after it");
        return;
    }
    m_phase = ProgramPhase::Paused;
    m_run.WithdrawProgramSetPoint("the program paused for a set point set by hand");
    Announce("program paused at " + Where() + ": a set point was set by hand");
    Save();
    Changed();
}

void ProgramRunner::OnSetPointSent(const SetPoint& point) {
    // A program's own set point was counted when it was asked for; one that
    // waited may arrive after a later one was asked for.
    if (point.Source != SetPointSource::Program)
        m_lastTenths = point.Tenths;
    if (m_endPending && point.Tenths == *m_endPending)
        m_endPending.reset();
    else if (point.Source == SetPointSource::Request)
        m_endPending.reset(); // the operator's word is the last
}

void ProgramRunner::Announce(const std::string& text) {
    m_run.Announce(RunEvent{RunEventSource::Program, text});
}

void ProgramRunner::Save() {
    // A Set's ramp is no program to take up: a restart sends the set point
    // it had reached.
    if (m_state == nullptr || m_isRamp || m_phase == ProgramPhase::Idle ||
        m_phase == ProgramPhase::Armed)
        return;
    SavedProgram saved{m_program, m_fileName, m_position, m_phase == ProgramPhase::Paused,
                       UtcNow()};
    // A state that cannot be written costs only the resume after a restart.
    if (const std::string error = m_state->Save(saved); !error.empty())
        Announce("program state not saved: " + error);
}

void ProgramRunner::Changed() {
    const ProgramStatus status = Status();
    ProgramPlace place;
    place.State = static_cast<ProgramPlace::Phase>(status.Phase);
    place.FileName = status.FileName;
    place.Step = status.Step;
    place.Steps = status.Steps;
    place.StepText = status.StepText;
    place.StepLeftMs = status.Left.StepMs.value_or(-1);
    // With a wait ahead the program's end cannot be known: ProgramMs is only
    // the least it can take.
    place.ProgramLeftMs = status.Left.Waits ? -1 : status.Left.ProgramMs;
    m_run.SetProgramPlace(place);
    if (OnChanged)
        OnChanged();
}

std::string ProgramRunner::Where() const {
    return "step " + std::to_string(m_position.Step + 1) + " of " +
           std::to_string(m_program.Steps.size());
}

double ProgramRunner::PlannedNow() const {
    return PlannedAt(m_program, m_position);
}

long long ProgramRunner::QuantizedNow() const {
    return QuantizedAt(m_program, m_position);
}

std::optional<std::int64_t> ProgramRunner::ResumeSetPoint() const {
    if (m_phase != ProgramPhase::Armed || !m_saved || m_endOnly)
        return std::nullopt;
    const ProgramPosition at = PositionAt(*m_saved, UtcNow());
    if (at.Step >= m_program.Steps.size())
        return std::nullopt;
    // As the program will send it then.
    return QuantizedAt(m_program, at);
}

std::optional<std::int64_t> ProgramRunner::ReturnSetPoint() const {
    // Where the program is now, rather than the set point last sent.
    if (m_phase == ProgramPhase::Running)
        return QuantizedNow();
    return m_endPending;
}

ProgramStatus ProgramRunner::Status() const {
    ProgramStatus status;
    status.Phase = m_phase;
    if (m_phase == ProgramPhase::Idle)
        return status;
    status.FileName = m_fileName;
    status.Steps = m_program.Steps.size();
    if (m_phase == ProgramPhase::Armed)
        return status;
    status.Step = m_position.Step + 1;
    if (m_position.Step < m_program.Steps.size()) {
        const ProgramStep& step = m_program.Steps[m_position.Step];
        status.StepText = DescribeStep(step);
        status.Kind = step.Kind;
        status.Target = StepEndSetPoint(step, m_position.StepStart);
    }
    status.Left = Remaining(m_program, m_position);
    return status;
}

std::vector<std::pair<std::int64_t, double>> ProgramRunner::CurveAhead() const {
    // An armed program has no curve yet: the set point it will start from is known only in
    // Begin().
    if (m_phase != ProgramPhase::Running && m_phase != ProgramPhase::Paused)
        return {};
    return PlannedCurve(m_program, m_position);
}

std::string ProgramStatusText(const ProgramStatus& status) {
    switch (status.Phase) {
    case ProgramPhase::Idle:
        return {};
    case ProgramPhase::Armed:
        return "program waiting for the module";
    case ProgramPhase::Paused:
        return "program paused at step " + std::to_string(status.Step) + " of " +
               std::to_string(status.Steps);
    case ProgramPhase::Running:
        break;
    }
    std::string text =
        "program step " + std::to_string(status.Step) + " of " + std::to_string(status.Steps);
    // StepMs is empty for a wait without a time-out, which has no time to count down.
    if (status.Left.StepMs)
        text += ", " + Clock(*status.Left.StepMs) + " left";
    else
        text += ", waiting";
    // The "+" says that a wait ahead may make it longer, as in "program step 2 of 5, 1:30 left,
    // 12:00+ in all".
    text += ", " + Clock(status.Left.ProgramMs) + (status.Left.Waits ? "+" : "") + " in all";
    return text;
}

} // namespace kelvora
