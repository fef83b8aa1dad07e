#pragma once

#include "app/options.h"

#include <memory>
#include <optional>

namespace kelvora {

// The program with its window. The constructor sets everything up and queues
// the start-up; the caller then runs the event loop, which ends once the run
// has closed (the window closed, or a signal). Needs a QApplication.
class WindowedProgram {
public:
    explicit WindowedProgram(const Options& options);
    ~WindowedProgram();
    // Set when the program cannot run (the sentence is on standard error).
    std::optional<int> ExitCode() const { return m_exitCode; }
    // The event loop ended before the run did (the session quit the
    // application): asks for the close-down; true when the loop must run
    // on until it has gone out.
    bool CloseDownPending();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    std::optional<int> m_exitCode;
};

// The program without a window or display, until a signal ends it. Needs a
// QCoreApplication; like WindowedProgram otherwise.
class HeadlessProgram {
public:
    explicit HeadlessProgram(const Options& options);
    ~HeadlessProgram();
    std::optional<int> ExitCode() const { return m_exitCode; }

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    std::optional<int> m_exitCode;
};

// The names and version the program gives Qt (paths, --version).
void NameApplication();

} // namespace kelvora
