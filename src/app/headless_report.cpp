/*
 * Turns run events into lines for a run without a window: waiting goes straight to standard error,
 * readings to the log category, notices to the box lines.
 */
#include "app/headless_report.h"

#include "controller/text_conversion.h"
#include "run/run_log.h"
#include "window/notice_boxes.h"

#include <cstdio>

namespace kelvora {

void HeadlessReport::OnLinkState(LinkState state) {
    if (state != LinkState::Disconnected)
        return;
    std::fprintf(stderr, "kelvora: waiting for the module (%s)\n",
                 m_waitingFor.toLocal8Bit().constData());
    std::fflush(stderr);
}

void HeadlessReport::OnReading(const Reading& reading) {
    // The text is only built when debug output is on for this category, so readings cost little
    // otherwise.
    qCDebug(ReadingsLog, "channel %d: %s", reading.Channel,
            ReadingDisplayText(reading, ".").c_str());
}

void HeadlessReport::OnNotice(const Notice& notice) {
    m_lines.Post(BoxFor(notice.Kind), QString::fromStdString(notice.Text), false);
}

} // namespace kelvora
