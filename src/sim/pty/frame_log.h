#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvora {

// One line per received frame: the milliseconds since the module started and
// the frame with its carriage return shown as <CR>, e.g. "1203 *X01<CR>".
// Each line is flushed at once so a test can read the file while it grows.
class FrameLog {
public:
    FrameLog() = default;
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    bool Open(const std::string& path);
    // Does nothing when no file is open.
    void Write(std::uint64_t ms, const std::string& line);

private:
    std::FILE* m_file = nullptr;
};

} // namespace kelvora
