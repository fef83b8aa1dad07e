// Measures the trend window offscreen: the time of one replot over 10
// minutes, 24 hours and 7 days of two-channel readings every 2 s, and the
// peak resident memory with a week shown against the program without it.
//
//   trend_bench replot               a table row per span: median and least of 21 replots,
//                                    and the median CPU time of the replotting thread, which
//                                    the target is judged on: other work on a shared machine
//                                    stretches the wall-clock time, not the replot's own cost
//   trend_bench rss none|live|log F  prints the peak RSS in KiB of that process
//   trend_bench write-log F          writes a week's log to F
#include "log_format/log_time.h"
#include "trend/log_loading.h"
#include "trend/trend_history.h"
#include "trend/trend_window.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kelvora;

constexpr std::int64_t StartMs = 1797240600000; // 2026-12-14T09:30:00Z
constexpr std::int64_t StepMs = 2000;
constexpr std::int64_t Week = 7LL * 24 * 3600 * 1000;

// Two channels wandering around the set point in tenths, a new set point
// every six hours, and the link lost for ten minutes once a day.
template <typename Row> void Readings(std::int64_t spanMs, Row&& row) {
    for (std::int64_t t = 0; t < spanMs; t += StepMs) {
        const double s = static_cast<double>(t) / 1000.0;
        const double setPoint = 20.0 + 5.0 * static_cast<double>((t / (6 * 3600 * 1000)) % 4);
        const bool lost = t % (24LL * 3600 * 1000) >= 12LL * 3600 * 1000 &&
                          t % (24LL * 3600 * 1000) < 12LL * 3600 * 1000 + 600 * 1000;
        const double one =
            std::round((setPoint + 0.8 * std::sin(s / 300.0) + 0.1 * std::sin(s)) * 10) / 10;
        const double two = std::round((setPoint - 1.0 + 0.6 * std::cos(s / 450.0)) * 10) / 10;
        row(StartMs + t, setPoint, lost, one, two);
    }
}

void Fill(TrendHistory& history, std::int64_t spanMs) {
    history.SetChannels(2);
    Readings(spanMs,
             [&history](std::int64_t at, double setPoint, bool lost, double one, double two) {
                 history.SetSetPoint(at, setPoint);
                 if (lost) {
                     history.LinkLost(at);
                     return;
                 }
                 history.LinkBack(at);
                 history.AddReadings(at, one, two);
             });
}

// This thread's CPU time: what a replot costs whatever else the machine runs.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int Replot() {
    struct Case {
        const char* Name;
        std::int64_t SpanMs;
    } const cases[] = {{"10 min", 10 * 60 * 1000}, {"24 h", 24LL * 3600 * 1000}, {"7 days", Week}};
    QTemporaryDir dir;
    std::printf("| readings shown | points per line | median replot | least | median CPU time "
                "| 7 days within 16 ms of CPU |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        TrendHistory history;
        Fill(history, c.SpanMs);
        TrendWindow::Options options;
        options.Live = &history;
        options.SettingsFile = dir.filePath(QStringLiteral("trend.ini"));
        TrendWindow window(options);
        window.resize(1200, 700);
        window.show();
        window.SetSpan(TrendSpan::All);
        QApplication::processEvents();
        QCustomPlot& plot = window.Plot();
        plot.replot(QCustomPlot::rpImmediateRefresh); // warm up: layout, label cache
        std::vector<double> wall, cpu;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer timer;
            const double cpuStart = ThreadCpuMs();
            timer.start();
            plot.replot(QCustomPlot::rpImmediateRefresh);
            wall.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(ThreadCpuMs() - cpuStart);
        }
        const double median = Median(wall);
        std::printf("| %s | %d | %.2f ms | %.2f ms | %.2f ms | %s |\n", c.Name,
                    static_cast<int>(window.Chart().Channel1()->dataCount()), median,
                    *std::min_element(wall.begin(), wall.end()), Median(cpu),
                    c.SpanMs == Week ? (Median(cpu) <= 16.0 ? "yes" : "no") : "");
    }
    return 0;
}

int WriteLog(const char* path) {
    std::ofstream out(path, std::ios::binary);
    out << "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event\n";
    bool wasLost = false;
    char line[160];
    Readings(Week, [&](std::int64_t at, double setPoint, bool lost, double one, double two) {
        const std::string time = FormatLogTime(at);
        const double elapsed = static_cast<double>(at - StartMs) / 1000.0;
        if (lost != wasLost) {
            std::snprintf(line, sizeof line, "%s,%.3f,,,%.1f,\"%s\"\n", time.c_str(), elapsed,
                          setPoint, lost ? "link lost" : "link back");
            out << line;
            wasLost = lost;
        }
        if (lost)
            return;
        std::snprintf(line, sizeof line, "%s,%.3f,%.1f,%.1f,%.1f,\n", time.c_str(), elapsed, one,
                      two, setPoint);
        out << line;
    });
    return out ? 0 : 1;
}

// The program's own window stands in for everything but the trend.
int Rss(const std::string& mode, const char* log) {
    QLabel main(QStringLiteral("21.5\u00B0C"));
    main.resize(420, 94);
    main.show();
    QApplication::processEvents();
    QTemporaryDir dir;
    TrendHistory history;
    std::unique_ptr<TrendWindow> window;
    if (mode != "none") {
        TrendWindow::Options options;
        options.SettingsFile = dir.filePath(QStringLiteral("trend.ini"));
        if (mode == "live") {
            Fill(history, Week);
            options.Live = &history;
        }
        window = std::make_unique<TrendWindow>(options);
        if (mode == "log") {
            QElapsedTimer timer;
            timer.start();
            if (!window->OpenLog(QString::fromLocal8Bit(log)))
                return 1;
            // Read in slices on the event loop: the longest the loop waited
            // between two turns is the longest the program stood still.
            QElapsedTimer sinceTurn;
            sinceTurn.start();
            qint64 longestStall = 0;
            while (window->Reading()) {
                QApplication::processEvents();
                longestStall = std::max(longestStall, sinceTurn.restart());
            }
            if (window->ShowingLive())
                return 1;
            std::fprintf(stderr, "load %.0f ms\n", static_cast<double>(timer.elapsed()));
            std::fprintf(stderr, "longest stall %lld ms\n", static_cast<long long>(longestStall));
        }
        window->resize(1200, 700);
        window->show();
        window->SetSpan(TrendSpan::All);
        window->Plot().replot(QCustomPlot::rpImmediateRefresh);
    }
    QApplication::processEvents();
    std::printf("%ld\n", PeakRssKiB());
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 3 && std::string(argv[1]) == "write-log")
        return WriteLog(argv[2]);
    QApplication app(argc, argv);
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "replot")
        return Replot();
    if (mode == "rss" && argc >= 3)
        return Rss(argv[2], argc >= 4 ? argv[3] : "");
    std::fprintf(stderr, "usage: trend_bench replot | rss none|live|log FILE | write-log FILE\n");
    return 2;
}
