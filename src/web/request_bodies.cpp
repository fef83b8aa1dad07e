#include "web/request_bodies.h"

#include "web/quoted_input.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <array>
#include <charconv>
#include <cmath>

namespace kelvora {

namespace {

// A member's name as the sentence shows it: printable, and not too long.
QString Shown(const QString& name) {
    return QuotedInput(name, 40);
}

// The first name that the outermost object of `json` (valid JSON, an object)
// has twice. The parser keeps the last of them alone, so only the text tells.
std::optional<QString> RepeatedMember(QByteArrayView json) {
    QSet<QString> names;
    int depth = 0;
    bool nameNext = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            const qsizetype start = i;
            for (++i; i < json.size() && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            if (depth != 1 || !nameNext)
                continue;
            nameNext = false;
            // The name as JSON reads it: "\u0063elsius" is "celsius".
            const QByteArray quoted = '[' + json.sliced(start, i + 1 - start).toByteArray() + ']';
            const QString name = QJsonDocument::fromJson(quoted).array().at(0).toString();
            if (names.contains(name))
                return name;
            names.insert(name);
        } else if (c == '{' || c == '[') {
            ++depth;
            nameNext = depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            nameNext = true;
        }
    }
    return std::nullopt;
}

// The body as one JSON object, or why not.
std::optional<QJsonObject> ObjectOf(const QByteArray& body, QString& error) {
    if (body.size() > MaxRequestBody) {
        error = QStringLiteral("the body is longer than %1 bytes").arg(MaxRequestBody);
        return std::nullopt;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError) {
        error = QStringLiteral("the body is not JSON (%1 at byte %2)")
                    .arg(parse.errorString())
                    .arg(parse.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        error = QStringLiteral("the body is not a JSON object");
        return std::nullopt;
    }
    if (const std::optional<QString> twice = RepeatedMember(body)) {
        error = QStringLiteral("the member %1 is given twice").arg(Shown(*twice));
        return std::nullopt;
    }
    return document.object();
}

// The first member that is not among `known`, for the sentence that refuses it.
std::optional<QString> StrangeMember(const QJsonObject& object,
                                     std::initializer_list<QLatin1StringView> known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        for (const QLatin1StringView name : known)
            ok = ok || it.key() == name;
        if (!ok)
            return it.key();
    }
    return std::nullopt;
}

} // namespace

SetPointBody ParseSetPointBody(const QByteArray& body) {
    SetPointBody result;
    const std::optional<QJsonObject> object = ObjectOf(body, result.Error);
    if (!object)
        return result;
    if (const std::optional<QString> strange =
            StrangeMember(*object, {QLatin1StringView("celsius")})) {
        result.Error = QStringLiteral("unknown member %1: the body is {\"celsius\": <number>}")
                           .arg(Shown(*strange));
        return result;
    }
    const QJsonValue value = object->value(QLatin1StringView("celsius"));
    if (value.isUndefined()) {
        result.Error = QStringLiteral("no \"celsius\": the body is {\"celsius\": <number>}");
        return result;
    }
    if (!value.isDouble()) {
        result.Error = QStringLiteral("\"celsius\" is not a number");
        return result;
    }
    // NaN too is refused (the parser makes none).
    const double celsius = value.toDouble();
    if (!(std::abs(celsius) <= MostSetPointCelsius)) {
        result.Error = QStringLiteral("\"celsius\" %1 is out of range: a set point is from "
                                      "%2 to %3 °C")
                           .arg(QString::fromStdString(SetPointText(celsius)),
                                QString::number(-MostSetPointCelsius, 'f', 1),
                                QString::number(MostSetPointCelsius, 'f', 1));
        return result;
    }
    result.Celsius = celsius;
    return result;
}

std::string SetPointText(double celsius) {
    std::array<char, 64> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), celsius);
    if (ec != std::errc())
        return {};
    return std::string(text.data(), end);
}

ProgramNameBody ParseProgramNameBody(const QByteArray& body) {
    ProgramNameBody result;
    const std::optional<QJsonObject> object = ObjectOf(body, result.Error);
    if (!object)
        return result;
    if (const std::optional<QString> strange =
            StrangeMember(*object, {QLatin1StringView("name")})) {
        result.Error = QStringLiteral("unknown member %1: the body is {\"name\": <program>}")
                           .arg(Shown(*strange));
        return result;
    }
    const QJsonValue value = object->value(QLatin1StringView("name"));
    if (value.isUndefined()) {
        result.Error = QStringLiteral("no \"name\": the body is {\"name\": <program>}");
        return result;
    }
    if (!value.isString()) {
        result.Error = QStringLiteral("\"name\" is not a string");
        return result;
    }
    const QByteArray name = value.toString().toUtf8();
    if (name.isEmpty() || name.size() > MostProgramNameBytes) {
        result.Error = QStringLiteral("\"name\" is a program's file name, 1 to %1 bytes")
                           .arg(MostProgramNameBytes);
        return result;
    }
    result.Name = name.toStdString();
    return result;
}

HelloMessage ParseHelloMessage(const QByteArray& message) {
    HelloMessage hello;
    const std::optional<QJsonObject> object = ObjectOf(message, hello.Error);
    if (!object)
        return hello;
    if (const std::optional<QString> strange =
            StrangeMember(*object, {QLatin1StringView("token")})) {
        hello.Error = QStringLiteral("unknown member %1 in the hello").arg(Shown(*strange));
        return hello;
    }
    const QJsonValue token = object->value(QLatin1StringView("token"));
    if (!token.isUndefined()) {
        if (!token.isString()) {
            hello.Error = QStringLiteral("\"token\" is not a string");
            return hello;
        }
        hello.Token = token.toString().toUtf8();
    }
    hello.Read = true;
    return hello;
}

} // namespace kelvora
