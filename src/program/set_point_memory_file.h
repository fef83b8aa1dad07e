#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace kelvora {

// The set point a run starts from when nothing else is asked for or
// remembered: the window's field's own.
inline constexpr std::int64_t DefaultFirstSetPointTenths = 200;

// The remembered set point as its file holds it:
// {"tenths":375,"celsius":37.5,"sent_at":"2027-01-04T08:15:02.120Z"}.
QByteArray WriteRememberedSetPoint(std::int64_t tenths, const QDateTime& sentAt);
// The tenths the file holds, or none with a sentence naming `fileName` and
// what is wrong with it.
std::optional<std::int64_t> ReadRememberedSetPoint(const QByteArray& text,
                                                   const std::string& fileName, std::string& error);

// The file of a run's remembered set point: $XDG_STATE_HOME/kelvora/
// set-point.json, or set-point-NAME.json for a run with a name.
QString SetPointMemoryPath(const QString& runName);

class SetPointMemoryFile {
public:
    explicit SetPointMemoryFile(QString path) : m_path(std::move(path)) {}
    const QString& Path() const { return m_path; }
    // Replaces the file whole; an empty string, or why not.
    std::string Save(std::int64_t tenths, const QDateTime& sentAt) const;
    // None when there is no file; `error` says why a file there is unusable.
    std::optional<std::int64_t> Load(std::string& error) const;

private:
    QString m_path;
};

} // namespace kelvora
