// The running program's state file, for resuming it after a restart.
#include "program/program_state_file.h"

#include "controller/text_conversion.h"
#include "program/program_file.h"
#include "program/state_file.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace kelvora {

// Example: saved running at 12:00:00 and read at 12:05:00, `gone` is 300000 and Advance moves the
// saved position on by that many milliseconds, through later steps if need be. Read at 11:59:00,
// msecsTo gives -60000, which becomes 0.
ProgramPosition PositionAt(const SavedProgram& saved, const QDateTime& now) {
    if (saved.Paused)
        return saved.Position;
    // A clock set back counts as no time gone.
    const std::int64_t gone = std::max<std::int64_t>(saved.SavedAt.msecsTo(now), 0);
    return Advance(saved.Steps, saved.Position, gone);
}

// The keys written here are the ones ReadSavedProgram looks up, so a change to one must be made in
// both. The program goes in as a nested object in the form WriteProgram gives it, so that
// ReadProgram can check it on the way back.
QByteArray WriteSavedProgram(const SavedProgram& saved) {
    QJsonObject root;
    root.insert(QStringLiteral("file"), QString::fromStdString(saved.FileName));
    root.insert(QStringLiteral("program"),
                QJsonDocument::fromJson(WriteProgram(saved.Steps)).object());
    root.insert(QStringLiteral("step"), static_cast<qint64>(saved.Position.Step));
    root.insert(QStringLiteral("step_start"), saved.Position.StepStart);
    root.insert(QStringLiteral("in_step_ms"), static_cast<qint64>(saved.Position.InStepMs));
    root.insert(QStringLiteral("paused"), saved.Paused);
    root.insert(QStringLiteral("saved_at"), saved.SavedAt.toUTC().toString(Qt::ISODateWithMs));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The program is read before the position, because the highest step allowed depends on how many
// steps it has.
std::optional<SavedProgram> ReadSavedProgram(const QByteArray& text, const std::string& fileName,
                                             std::string& error) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    const QJsonObject root = document.object();
    auto fail = [&](const std::string& why) {
        error = fileName + ": " + why;
        return std::nullopt;
    };
    if (!document.isObject() || !root.value(QLatin1String("program")).isObject())
        return fail("not a saved program");
    SavedProgram saved;
    saved.FileName = root.value(QLatin1String("file")).toString().left(4096).toStdString();
    const ProgramReading program = ReadProgram(
        QJsonDocument(root.value(QLatin1String("program")).toObject()).toJson(), fileName);
    if (!program.Read)
        return fail("the saved program is unusable (" + program.Error + ")");
    saved.Steps = *program.Read;
    // The fallbacks lie outside what the check below accepts, so a missing field or one that is
    // not a number is refused there with no test of its own.
    const double step = root.value(QLatin1String("step")).toDouble(-1);
    const double start = root.value(QLatin1String("step_start")).toDouble(NAN);
    const double inStep = root.value(QLatin1String("in_step_ms")).toDouble(-1);
    // A step equal to the number of steps passes: with three steps, 3 is the place after the last.
    // The start is tested as "not within" because comparisons with NaN are false, so NaN is
    // refused too. These bounds come before the casts, since casting a double out of the integer's
    // range is undefined.
    if (step < 0 || step > static_cast<double>(saved.Steps.Steps.size()) ||
        // A step starts at a set point: beyond any, its time would be beyond
        // any count of milliseconds.
        step != std::floor(step) || !(std::fabs(start) <= MostSetPointCelsius) || inStep < 0 ||
        inStep > MaxStepMinutes * 60000.0)
        return fail("the saved position is unusable");
    saved.Position = {static_cast<std::size_t>(step), start, static_cast<std::int64_t>(inStep)};
    // A missing flag reads as false, so the program then counts as running and PositionAt moves it
    // on.
    saved.Paused = root.value(QLatin1String("paused")).toBool();
    saved.SavedAt =
        QDateTime::fromString(root.value(QLatin1String("saved_at")).toString(), Qt::ISODateWithMs);
    if (!saved.SavedAt.isValid())
        return fail("the saved time is unusable");
    return saved;
}

QString ProgramStatePath(const QString& runName) {
    return StateFilePath(runName.isEmpty() ? QStringLiteral("program.json")
                                           : QStringLiteral("program-%1.json").arg(runName));
}

std::string ProgramStateFile::Save(const SavedProgram& saved) const {
    return ReplaceStateFile(m_path, WriteSavedProgram(saved));
}

std::optional<SavedProgram> ProgramStateFile::Load(std::string& error) const {
    // The limit is above that of a program file, as this one holds a whole program and its
    // position as well.
    const std::optional<QByteArray> text = ReadStateFile(m_path, 4 * MaxProgramFileBytes, error);
    // With no file there, `error` is left as the caller passed it, which tells this case from a
    // file that cannot be read.
    if (!text)
        return std::nullopt;
    return ReadSavedProgram(*text, m_path.toStdString(), error);
}

void ProgramStateFile::Clear() const {
    QFile::remove(m_path);
}

} // namespace kelvora
