#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kelvora::test {

// A FIFO's other end for a test whose code must never wait on the FIFO: if
// the test is still running after a few seconds (the code under test hangs
// in open()), it opens the other end without blocking and closes it again,
// which ends the wait (a reader then reads the end of the file), so the
// fault shows as a failed expectation instead of a hung test.
class FifoRescue {
public:
    // `flags`: O_WRONLY to free a reader, O_RDONLY to free a writer.
    FifoRescue(std::string path, int flags)
        : m_thread([this, path = std::move(path), flags] {
              std::unique_lock lock(m_mutex);
              if (m_ended.wait_for(lock, std::chrono::seconds(3), [this] { return m_done; }))
                  return;
              const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          }) {}
    ~FifoRescue() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace kelvora::test
