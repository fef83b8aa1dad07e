#pragma once

#include "record/run_recorder.h"
#include "run/support/run_rig.h"

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace kelvora::test {

// One line of a log split into its cells, the event unquoted.
struct LogLine {
    std::string Time;
    std::string Elapsed;
    std::string Channel1;
    std::string Channel2;
    std::string SetPoint;
    std::string Event;
};

inline LogLine SplitLogLine(const std::string& line) {
    LogLine cells;
    std::string* fields[] = {&cells.Time,     &cells.Elapsed,  &cells.Channel1,
                             &cells.Channel2, &cells.SetPoint, &cells.Event};
    std::size_t from = 0;
    for (int i = 0; i < 5; ++i) {
        const std::size_t comma = line.find(',', from);
        if (comma == std::string::npos)
            return cells;
        *fields[i] = line.substr(from, comma - from);
        from = comma + 1;
    }
    std::string event = line.substr(from);
    if (event.size() >= 2 && event.front() == '"' && event.back() == '"') {
        event = event.substr(1, event.size() - 2);
        for (std::size_t at = event.find("\"\""); at != std::string::npos;
             at = event.find("\"\"", at + 1))
            event.erase(at, 1);
    }
    cells.Event = event;
    return cells;
}

inline std::string FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// The file's lines without their line ends.
inline std::vector<std::string> FileLines(const QString& path) {
    std::vector<std::string> lines;
    const std::string bytes = FileBytes(path);
    std::size_t from = 0;
    while (from < bytes.size()) {
        const std::size_t end = bytes.find('\n', from);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(from));
            break;
        }
        lines.push_back(bytes.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// The wall clock of the tests: it reads 2026-12-14 09:30:00.000 UTC when the
// virtual event loop starts and moves with it.
inline QDateTime TestEpoch() {
    return QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC);
}

// A run on the virtual module with a recorder, writing to a fresh folder.
struct RecorderRig {
    explicit RecorderRig(ModuleModel::Settings settings = TwoChannelHeatCool()) : Rig(settings) {
        Recorder.OnFailed = [this](const QString& path, const QString& reason) {
            Failures.push_back(path + ": " + reason);
        };
    }

    QString Path() const { return Dir.filePath("logs/run.csv"); }
    bool Start() { return Recorder.Start(Path()); }
    std::vector<std::string> Lines() const { return FileLines(Path()); }
    // The cells of every line after the header.
    std::vector<LogLine> Records() const {
        std::vector<LogLine> records;
        const std::vector<std::string> lines = Lines();
        for (std::size_t i = 1; i < lines.size(); ++i)
            records.push_back(SplitLogLine(lines[i]));
        return records;
    }
    // The event column's sentences in order, reading lines left out.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const LogLine& record : Records())
            if (!record.Event.empty())
                events.push_back(record.Event);
        return events;
    }

    QTemporaryDir Dir;
    RunRig Rig;
    VirtualTimer SyncTimer{Rig.Loop, static_cast<std::uint32_t>(RunRecorder::SyncIntervalMs)};
    bool ClockSet = (Rig.Clock.SetUtcMs(TestEpoch().toMSecsSinceEpoch()), true);
    RunRecorder Recorder{Rig.Run, SyncTimer};
    // "<path>: <reason>" for each OnFailed call.
    std::vector<QString> Failures;
};

} // namespace kelvora::test
