/*
 * Cuts the byte stream into frames at each carriage return and joins the model's answers into one
 * string. An unfinished frame stays in m_line until a later call brings the rest.
 */
#include "sim/pty/pty_module.h"

namespace kelvora {

namespace {

ModuleModel::Settings SettingsFor(const ModuleOptions& options) {
    ModuleModel::Settings settings;
    settings.Channels = options.Channels;
    settings.HeatCool = options.HeatCool;
    settings.LowerLimitTenths = options.LowerLimitTenths;
    settings.UpperLimitTenths = options.UpperLimitTenths;
    // Temperatures move toward the set point, so the program has something to show.
    settings.FollowSetPoint = true;
    return settings;
}

} // namespace

PtyModule::PtyModule(const ModuleOptions& options, FrameLog& log, std::uint64_t startMs)
    : m_model(SettingsFor(options)), m_log(log), m_vanishAfter(options.VanishAfter),
      m_lastMs(startMs) {
    for (auto& channel : m_model.Channels)
        channel.Silent = options.Silent;
}

std::string PtyModule::Receive(const char* bytes, std::size_t n, std::uint64_t ms, bool& vanish) {
    vanish = false;
    // The model moves on before any frame is answered, so replies show temperatures as of this
    // arrival.
    m_model.Advance(static_cast<std::uint32_t>(ms - m_lastMs));
    m_lastMs = ms;
    std::string replies;
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] != '\r') {
            if (m_line.size() < LineLimit)
                m_line.push_back(bytes[i]);
            continue;
        }
        m_log.Write(ms, m_line);
        ++m_frames;
        // With a count of 3, the third frame is logged but unanswered; replies already gathered
        // from this batch are still returned. Zero turns vanishing off.
        if (m_vanishAfter > 0 && m_frames >= m_vanishAfter) {
            vanish = true;
            return replies;
        }
        replies += m_model.Answer(m_line);
        m_line.clear();
    }
    return replies;
}

} // namespace kelvora
