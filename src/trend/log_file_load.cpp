/*
 * Reads a log file a slice per timer timeout: each slice takes pieces until the byte or time limit
 * is reached, and the slice that sees the end stops the timer and emits Finished.
 */
#include "trend/log_file_load.h"

#include "trend/trend_history.h"

#include <QElapsedTimer>

namespace kelvora {

LogFileLoad::LogFileLoad(const QString& path, QObject* parent)
    : QObject(parent), m_history(std::make_unique<TrendHistory>()),
      m_reading(std::make_unique<LogFileReading>(path, *m_history)) {
    // A zero-interval timer fires each time the event loop has nothing
    // else to do first.
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, [this] { Slice(); });
}

LogFileLoad::~LogFileLoad() = default;

void LogFileLoad::Start() {
    // When opening has failed, Finished goes out inside this call, so connect to it before Start.
    if (Done())
        emit Finished();
    else
        m_slices.start();
}

std::unique_ptr<TrendHistory> LogFileLoad::TakeHistory() {
    // Moves only the pointer: the reading's reference to the history stays valid.
    return std::move(m_history);
}

void LogFileLoad::Slice() {
    QElapsedTimer elapsed;
    elapsed.start();
    std::size_t read = 0;
    bool more = true;
    while (more && read < SliceBytes && elapsed.elapsed() < SliceMs) {
        more = m_reading->Continue(PieceBytes);
        read += PieceBytes;
    }
    if (more)
        return;
    m_slices.stop();
    emit Finished();
}

} // namespace kelvora
