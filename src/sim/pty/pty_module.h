#pragma once

#include "sim/module_model.h"
#include "sim/pty/frame_log.h"
#include "sim/pty/pty_module_options.h"

#include <cstdint>
#include <string>

namespace kelvora {

// The module behind the pseudo-terminal during one life: it gathers the bytes
// that arrive into frames, logs each frame and answers it with the module
// model. A returning module is a new one, as after a power cycle.
class PtyModule {
public:
    // `startMs`: when this life begins, on the frame log's clock.
    PtyModule(const ModuleOptions& options, FrameLog& log, std::uint64_t startMs);

    // The reply bytes for what arrived at `ms` since the start. Sets
    // `vanish` when the frame count calls for the module to disappear; the
    // frame that did it is not answered.
    std::string Receive(const char* bytes, std::size_t n, std::uint64_t ms, bool& vanish);

private:
    // A frame never gets this long; past it the bytes are line noise.
    static constexpr std::size_t LineLimit = 256;

    ModuleModel m_model;
    FrameLog& m_log;
    int m_vanishAfter;
    int m_frames = 0;
    std::uint64_t m_lastMs;
    std::string m_line;
};

} // namespace kelvora
