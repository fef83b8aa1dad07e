// The file of the set point the module last got: written and read strictly.
#include "program/set_point_memory_file.h"

#include "controller/text_conversion.h"
#include "program/state_file.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace kelvora {

namespace {
// A remembered set point is a line; anything longer is not one.
constexpr qint64 MaxMemoryFileBytes = 4096;
} // namespace

// The time is turned to UTC first, so the text does not depend on the zone `sentAt` is in.
QByteArray WriteRememberedSetPoint(std::int64_t tenths, const QDateTime& sentAt) {
    QJsonObject root;
    root.insert(QStringLiteral("tenths"), static_cast<qint64>(tenths));
    // For the reader: the file is read by its tenths alone.
    root.insert(QStringLiteral("celsius"), static_cast<double>(tenths) / 10.0);
    root.insert(QStringLiteral("sent_at"), sentAt.toUTC().toString(Qt::ISODateWithMs));
    return QJsonDocument(root).toJson(QJsonDocument::Compact) + '\n';
}

// The checks narrow step by step: a JSON object, a number, a whole one, one in range. So 375 comes
// back as 375, while 375.5 is refused as not whole. On refusal `error` is set and nothing is
// returned.
std::optional<std::int64_t>
ReadRememberedSetPoint(const QByteArray& text, const std::string& fileName, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = fileName + ": " + why;
        return std::nullopt;
    };
    QJsonParseError parsing;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parsing);
    if (parsing.error != QJsonParseError::NoError || !document.isObject())
        return fail("not a remembered set point (no JSON object)");
    const QJsonValue tenths = document.object().value(QLatin1String("tenths"));
    // JSON has one number type, so isDouble holds for 375 as for 375.0; the string "375" is
    // refused.
    if (!tenths.isDouble())
        return fail("it holds no set point (\"tenths\" is missing or not a number)");
    const double value = tenths.toDouble();
    if (value != std::floor(value))
        return fail("its set point is not a whole number of tenths");
    // Tested while the value is still a double: the cast below is defined only for a value that
    // fits the integer. The limit itself is accepted, on both sides of zero.
    if (std::fabs(value) > static_cast<double>(MostSetPointTenths))
        return fail("its set point lies beyond what a module can be sent (" +
                    FormatTenths(-MostSetPointTenths, ".") + " to " +
                    FormatTenths(MostSetPointTenths, ".") + " °C)");
    return static_cast<std::int64_t>(value);
}

QString SetPointMemoryPath(const QString& runName) {
    return StateFilePath(runName.isEmpty() ? QStringLiteral("set-point.json")
                                           : QStringLiteral("set-point-%1.json").arg(runName));
}

std::string SetPointMemoryFile::Save(std::int64_t tenths, const QDateTime& sentAt) const {
    return ReplaceStateFile(m_path, WriteRememberedSetPoint(tenths, sentAt));
}

// When there is no file, `error` stays untouched, so a first start can be told from a damaged
// file.
std::optional<std::int64_t> SetPointMemoryFile::Load(std::string& error) const {
    const std::optional<QByteArray> text = ReadStateFile(m_path, MaxMemoryFileBytes, error);
    if (!text)
        return std::nullopt;
    return ReadRememberedSetPoint(*text, m_path.toStdString(), error);
}

} // namespace kelvora
