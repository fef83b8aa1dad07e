/*
 * Gives each caller its own QSettings on one INI file; the folder follows the application's name,
 * so that must be set first.
 */
#pragma once

#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace kelvora {

// The operator's settings: $XDG_CONFIG_HOME/kelvora/kelvora.conf.
inline std::unique_ptr<QSettings> OpenSettings() {
    return std::make_unique<QSettings>(
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
            QStringLiteral("/kelvora.conf"),
        QSettings::IniFormat);
}

} // namespace kelvora
