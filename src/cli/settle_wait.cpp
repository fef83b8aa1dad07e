/*
 * Polls Kelvora and judges each answer until the wait can end. Start runs Poll, Poll hands the
 * answer to Judge, and Judge either calls Finish or shows the state and starts m_next, which runs
 * Poll again. Kelvora's own verdict decides that channel 1 has settled; the time in the band kept
 * here is only for the status line. A broken connection is told through the client's OnFailed, not
 * through m_finished.
 */
#include "cli/settle_wait.h"

#include "cli/cli_replies.h"
#include "remote/protocol/scpi_status.h"

#include <cmath>

namespace kelvora {

namespace {

// One message for all that is judged and shown: settled, the link, the
// QUEStionable events since the last ask (reading them clears them), the
// reading, the set point and the tolerance.
constexpr char PollMessage[] = "SOUR:TEMP:SETT?;:STAT?;:STAT:QUES?;:MEAS:TEMP?;:SOUR:TEMP?;"
                               ":SOUR:TEMP:TOL?";

} // namespace

SettleWait::SettleWait(ControlClient& client, CliOutput& output,
                       std::optional<double> timeoutSeconds, QJsonObject extra)
    : m_client(client), m_output(output), m_timeoutSeconds(timeoutSeconds),
      m_extra(std::move(extra)) {
    m_next.setSingleShot(true);
    QObject::connect(&m_next, &QTimer::timeout, [this] { Poll(); });
}

void SettleWait::Start(std::function<void(int)> finished) {
    m_finished = std::move(finished);
    m_elapsed.start();
    Poll();
}

void SettleWait::Poll() {
    m_client.Ask(PollMessage, [this](const std::string& response) { Judge(response); });
}

void SettleWait::Judge(const std::string& response) {
    const std::vector<std::string> parts = SplitResponses(response);
    // Six queries, six parts: "0;RUNNING;0;23.7;25;0.5,60" reads as not settled, link RUNNING, no
    // events, 23.7 °C, set point 25 °C, band 0.5 and hold 60.
    if (parts.size() != 6) {
        Finish(QStringLiteral("failed"), UnexpectedResponse(response));
        return;
    }
    const std::string& state = parts[1];
    const int questionable = static_cast<int>(ReplyNumber(parts[2]).value_or(0));
    const std::optional<double> setPoint = ReplyValue(parts[4]);
    const std::size_t comma = parts[5].find(',');
    const double band = ReplyNumber(std::string_view(parts[5]).substr(0, comma)).value_or(0);
    // Without a comma the whole part is the band and the hold is 0.
    const double hold = comma == std::string::npos
                            ? 0
                            : ReplyNumber(std::string_view(parts[5]).substr(comma + 1)).value_or(0);
    // Time in the band counts for one set point only; a new one starts it again.
    if (setPoint != m_setPoint)
        m_inBandSinceMs.reset();
    m_setPoint = setPoint;
    m_celsius = ReplyValue(parts[3]);
    const qint64 now = m_elapsed.elapsed();
    // The margin absorbs rounding: 23.3 - 23.2 comes out just above 0.1 in doubles, yet counts as
    // within a band of 0.1.
    if (m_celsius && m_setPoint && std::fabs(*m_celsius - *m_setPoint) <= band + 1e-9) {
        if (!m_inBandSinceMs)
            m_inBandSinceMs = now;
    } else {
        m_inBandSinceMs.reset();
    }

    // Judged first, so a settled answer wins over a lost module or a passed time-out in the same
    // poll.
    if (parts[0] == "1") {
        Finish(QStringLiteral("settled"));
        return;
    }
    if ((questionable & scpi::questionable::Module) != 0 || state == "DISCONNECTED" ||
        state == "NOT_RESPONDING") {
        // It may be back already: the register kept that it went.
        Finish(QStringLiteral("module lost"),
               state == "RUNNING" ? QStringLiteral("the module was lost while waiting")
                                  : QStringLiteral("the module was lost while waiting (%1)")
                                        .arg(QString::fromStdString(state)));
        return;
    }
    if (state == "DEMO" || state == "CLOSED" || state == "START_UP_FAILED") {
        Finish(QStringLiteral("cannot settle"),
               QStringLiteral("nothing can settle: Kelvora's link is %1")
                   .arg(QString::fromStdString(state)));
        return;
    }
    // In other link states a missing set point does not end the wait yet.
    if (!m_setPoint && state == "RUNNING") {
        Finish(QStringLiteral("cannot settle"),
               QStringLiteral("no set point has been sent: nothing to settle at"));
        return;
    }
    // Checked only when an answer comes: with 10 s, an answer at 9.9 s polls on, and the next, at
    // 10.4 s or later, ends the wait.
    if (m_timeoutSeconds && static_cast<double>(now) >= *m_timeoutSeconds * 1000.0) {
        Finish(QStringLiteral("timed out"),
               QStringLiteral("not settled within %1 s (channel 1 %2, set point %3)")
                   .arg(*m_timeoutSeconds)
                   .arg(DegreesText(m_celsius), DegreesText(m_setPoint)));
        return;
    }
    const QString within = m_inBandSinceMs ? QStringLiteral("within ±%1 °C for %2 s of %3 s")
                                                 .arg(band)
                                                 .arg((now - *m_inBandSinceMs) / 1000)
                                                 .arg(hold)
                                           : QStringLiteral("outside ±%1 °C").arg(band);
    m_output.Status(QStringLiteral("channel 1 %1, set point %2, %3")
                        .arg(DegreesText(m_celsius), DegreesText(m_setPoint), within));
    // Started only after an answer, so two polls are never under way together.
    m_next.start(PollMs);
}

void SettleWait::Finish(const QString& outcome, const QString& failure) {
    m_next.stop();
    const bool settled = failure.isEmpty();
    if (m_output.Json()) {
        QJsonObject result = m_extra;
        result.insert(QStringLiteral("outcome"), outcome);
        result.insert(QStringLiteral("settled"), settled);
        result.insert(QStringLiteral("celsius"),
                      m_celsius ? QJsonValue(*m_celsius) : QJsonValue(QJsonValue::Null));
        // A set point given in m_extra stands; the one read back does not replace it.
        if (!result.contains(QStringLiteral("set_point_C")))
            result.insert(QStringLiteral("set_point_C"),
                          m_setPoint ? QJsonValue(*m_setPoint) : QJsonValue(QJsonValue::Null));
        // Rounded to tenths: 12340 ms gives 123.4, then 123, then 12.3 s.
        result.insert(QStringLiteral("waited_s"),
                      std::round(static_cast<double>(m_elapsed.elapsed()) / 100.0) / 10.0);
        m_output.Object(result);
    } else if (settled) {
        m_output.Status(QStringLiteral("channel 1 %1, set point %2, settled")
                            .arg(DegreesText(m_celsius), DegreesText(m_setPoint)));
        m_output.EndStatus();
    } else {
        m_output.Note(failure);
    }
    m_finished(settled ? 0 : 1);
}

} // namespace kelvora
