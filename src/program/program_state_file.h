#pragma once

#include "program/program.h"
#include "program/program_plan.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>

namespace kelvora {

// A running program as saved at its last change (start, step, pause,
// resume), with the program itself, so that an edited or removed file does
// not change what resumes.
struct SavedProgram {
    Program Steps;
    std::string FileName;
    ProgramPosition Position;
    bool Paused = false;
    QDateTime SavedAt;
};

// Where the saved program should be at `now`: a paused one where it was,
// a running one as far on as the time since it was saved (the clock runs on
// while Kelvora is not running).
ProgramPosition PositionAt(const SavedProgram& saved, const QDateTime& now);

QByteArray WriteSavedProgram(const SavedProgram& saved);
// The saved program, or none with a sentence naming `fileName`.
std::optional<SavedProgram> ReadSavedProgram(const QByteArray& text, const std::string& fileName,
                                             std::string& error);

// The state file of a run's program: $XDG_STATE_HOME/kelvora/program.json,
// or program-NAME.json for a run with --name.
QString ProgramStatePath(const QString& runName);

class ProgramStateFile {
public:
    explicit ProgramStateFile(QString path) : m_path(std::move(path)) {}
    const QString& Path() const { return m_path; }
    // Replaces the file whole; an empty string, or why not.
    std::string Save(const SavedProgram& saved) const;
    // None when there is no file; `error` says why a file there is unusable.
    std::optional<SavedProgram> Load(std::string& error) const;
    void Clear() const;

private:
    QString m_path;
};

} // namespace kelvora
