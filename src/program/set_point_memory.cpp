// The set point the module last got, remembered for the next start.
#include "program/set_point_memory.h"

#include "run/run_log.h"

#include <utility>

namespace kelvora {

SetPointMemory::SetPointMemory(ModuleRun& run, const SetPointMemoryFile& file)
    : m_run(run), m_file(file), m_subscription(run, *this) {}

void SetPointMemory::OnSetPointSent(const SetPoint& point) {
    // A program sends a set point each tenth it moves: the file is written
    // only when what the module has changes.
    if (m_saved == point.Tenths)
        return;
    const std::string error =
        m_file.Save(point.Tenths, QDateTime::fromMSecsSinceEpoch(m_run.Clock().UtcMs(), Qt::UTC));
    if (error.empty()) {
        m_saved = point.Tenths;
        m_failureTold = false;
        return;
    }
    if (!std::exchange(m_failureTold, true))
        qCWarning(RunLog).noquote() << "set point not remembered:" << QString::fromStdString(error);
}

} // namespace kelvora
