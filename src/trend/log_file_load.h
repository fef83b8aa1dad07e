#pragma once

#include "trend/log_loading.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <memory>

namespace kelvora {

class TrendHistory;

// A log file read into a history of its own in slices on the event loop:
// each slice reads and puts on the history at most SliceBytes for at most
// about SliceMs, then lets the loop run (the window, the run's polling, the
// sockets), so a log of any size never holds it for more than a few
// milliseconds. Deleting it stops the reading.
class LogFileLoad final : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t PieceBytes = 64 * 1024;
    static constexpr std::size_t SliceBytes = 4 * PieceBytes;
    static constexpr int SliceMs = 4;

    // Opens `path`; Done() at once when it cannot be read at all.
    explicit LogFileLoad(const QString& path, QObject* parent = nullptr);
    ~LogFileLoad() override;

    // Reads on from the event loop until Finished.
    void Start();
    bool Done() const { return m_reading->Done(); }
    // What it came to, once done.
    const LogLoad& Result() const { return m_reading->Result(); }
    // The history read, once done.
    std::unique_ptr<TrendHistory> TakeHistory();

signals:
    // The whole file is read, or reading it failed.
    void Finished();

private:
    void Slice();

    std::unique_ptr<TrendHistory> m_history;
    std::unique_ptr<LogFileReading> m_reading;
    QTimer m_slices;
};

} // namespace kelvora
