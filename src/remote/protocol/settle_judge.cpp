#include "remote/protocol/settle_judge.h"

#include <cmath>

namespace kelvora {

namespace {

// Readings and set points are whole tenths; their difference in binary is
// not, so the band's edge counts as inside.
constexpr double EdgeSlack = 1e-6;

} // namespace

void SettleJudge::SetCriteria(SettleCriteria criteria) {
    if (criteria == m_criteria)
        return;
    m_criteria = criteria;
    Restart();
}

void SettleJudge::OnSetPoint(double celsius) {
    m_setPoint = celsius;
    Restart();
}

void SettleJudge::OnReading(std::optional<double> celsius, MonotonicTime at) {
    if (!m_setPoint)
        return;
    if (!celsius || !(std::fabs(*celsius - *m_setPoint) <= m_criteria.Band + EdgeSlack)) {
        Restart();
        return;
    }
    if (!m_inBandSince)
        m_inBandSince = at;
    m_settled = at - *m_inBandSince >= m_criteria.Hold;
}

void SettleJudge::OnLinkLost() {
    Restart();
}

void SettleJudge::Restart() {
    m_inBandSince.reset();
    m_settled = false;
}

} // namespace kelvora
