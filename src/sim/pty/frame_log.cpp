#include "sim/pty/frame_log.h"

#include <cinttypes>

namespace kelvora {

FrameLog::~FrameLog() {
    if (m_file != nullptr)
        std::fclose(m_file);
}

bool FrameLog::Open(const std::string& path) {
    m_file = std::fopen(path.c_str(), "w");
    return m_file != nullptr;
}

void FrameLog::Write(std::uint64_t ms, const std::string& line) {
    if (m_file == nullptr)
        return;
    std::string shown;
    for (const char c : line) {
        // A stray line feed inside a frame must not split its log line.
        if (c == '\n')
            shown += "<LF>";
        else
            shown += c;
    }
    std::fprintf(m_file, "%" PRIu64 " %s<CR>\n", ms, shown.c_str());
    std::fflush(m_file);
}

} // namespace kelvora
