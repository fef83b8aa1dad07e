// Drives a SleepInhibitor from lines on standard input and prints its state,
// for the logind mock test. The words of one line run back to back, with no
// turn of the event loop between them:
//   hold     Hold(true), on a new inhibitor if there is none
//   release  Hold(false)
//   drop     destroys the inhibitor
//   quit     leaves the program (end of input does too)
// After each line: "now held=H requesting=R"; then, once logind has answered
// any request, "settled held=H".

#include "desktop/sleep_inhibitor.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class Probe {
public:
    Probe() : m_input(STDIN_FILENO, QSocketNotifier::Read) {
        QObject::connect(&m_input, &QSocketNotifier::activated, [this] { ReadInput(); });
    }

private:
    void ReadInput() {
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        m_pending.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            const std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            RunLine(line);
        }
    }

    void RunLine(const std::string& line) {
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.find(' ', start);
            if (end == std::string::npos)
                end = line.size();
            const std::string word = line.substr(start, end - start);
            start = end + 1;
            if (word == "hold") {
                Inhibitor().Hold(true);
            } else if (word == "release") {
                Inhibitor().Hold(false);
            } else if (word == "drop") {
                m_inhibitor.reset();
            } else if (word == "quit") {
                QCoreApplication::quit();
                return;
            } else if (!word.empty()) {
                Say("unknown " + word);
            }
        }
        const bool requesting = m_inhibitor && m_inhibitor->Requesting();
        Say("now held=" + Held() + " requesting=" + (requesting ? "1" : "0"));
        if (!requesting)
            Say("settled held=" + Held());
    }

    kelvora::SleepInhibitor& Inhibitor() {
        if (!m_inhibitor) {
            m_inhibitor = std::make_unique<kelvora::SleepInhibitor>();
            QObject::connect(m_inhibitor.get(), &kelvora::SleepInhibitor::RequestFinished,
                             [this] { Say("settled held=" + Held()); });
        }
        return *m_inhibitor;
    }

    std::string Held() const { return m_inhibitor && m_inhibitor->Held() ? "1" : "0"; }

    static void Say(const std::string& line) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

    QSocketNotifier m_input;
    std::string m_pending;
    std::unique_ptr<kelvora::SleepInhibitor> m_inhibitor;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Probe probe;
    return QCoreApplication::exec();
}
