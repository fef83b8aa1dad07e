#pragma once

#include "cli/cli_output.h"
#include "cli/control_client.h"
#include "cli/run_choice.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace kelvora {

// Lists the Kelvoras that run when a command named none of several: each is
// asked its model (*IDN?), then the list goes out (SeveralRunsText, or
// SeveralRunsJson with --json) and `finished` gets 2, the status of a
// command line that needs more.
class RunListing final : public QObject {
public:
    // How long a Kelvora may take to say its model; it is listed without one
    // after that.
    static constexpr int ModelTimeoutMs = 5000;

    RunListing(std::vector<RunningKelvora> runs, CliOutput& output);
    ~RunListing() override;

    void Start(std::function<void(int)> finished);

private:
    // The run at `run` has said its model, or cannot.
    void Told(std::size_t run);

    std::vector<ListedRun> m_runs;
    std::vector<std::unique_ptr<ControlClient>> m_clients;
    CliOutput& m_output;
    std::function<void(int)> m_finished;
    std::vector<bool> m_told;
};

} // namespace kelvora
