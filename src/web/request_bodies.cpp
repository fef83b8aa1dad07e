/*
 * Turns the JSON of request bodies and of a hello message into typed results, or into one sentence
 * saying why the input is refused. ObjectOf makes the start they share: size, syntax, an object at
 * the top and no repeated member. SoleMember builds on it for bodies with a single member, while
 * the alarm settings and the hello list the members they know and then take them one by one.
 * Checking stops at the first failure, whose sentence goes through an error reference into the
 * result's Error, so callers just return when a helper gives false or nothing. No state is kept
 * between calls.
 */
#include "web/request_bodies.h"

#include "controller/text_conversion.h"
#include "web/quoted_input.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace kelvora {

namespace {

// A member's name as the sentence shows it: printable, and not too long.
QString Shown(const QString& name) {
    return QuotedInput(name, 40);
}

// The first name that the outermost object of `json` (valid JSON, an object)
// has twice, or with `nested` any object within it. The parser keeps the
// last of them alone, so only the text tells.
std::optional<QString> RepeatedMember(QByteArrayView json, bool nested) {
    // The names of each object open here; none for an array.
    std::vector<std::optional<QSet<QString>>> open;
    // True where the next string is a member's name: right after '{', or after ',' directly inside
    // an object. For {"a":1,"a":2} the '{' sets it, the first "a" is stored and clears it, the ','
    // sets it again, and the second "a" is found in the set and returned.
    bool nameNext = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // A string is consumed whole, so braces, brackets and commas inside it never reach the
        // branches below.
        if (c == '"') {
            const qsizetype start = i;
            // A backslash takes the next character with it, so \" does not end the string. The
            // loop leaves i on the closing quote, which valid JSON is sure to have.
            for (++i; i < json.size() && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            // Skips values, strings in arrays and, unless nested is set, names deeper than the
            // outermost object: in {"x":{"a":1,"a":2}} the inner names are met with two objects
            // open.
            if (!nameNext || open.empty() || !open.back() || (!nested && open.size() != 1))
                continue;
            nameNext = false;
            // The name as JSON reads it: "\u0063elsius" is "celsius".
            const QByteArray quoted = '[' + json.sliced(start, i + 1 - start).toByteArray() + ']';
            // A QJsonDocument holds an array or an object at its top, so the lone string is parsed
            // as the one element of an array.
            const QString name = QJsonDocument::fromJson(quoted).array().at(0).toString();
            if (open.back()->contains(name))
                return name;
            open.back()->insert(name);
        } else if (c == '{') {
            open.emplace_back(QSet<QString>());
            nameNext = true;
        } else if (c == '[') {
            open.emplace_back(std::nullopt);
            nameNext = false;
        } else if (c == '}' || c == ']') {
            if (!open.empty())
                open.pop_back();
            // After a closed value comes ',' or another close, never a name; the ',' then looks at
            // the enclosing container again.
            nameNext = false;
        } else if (c == ',') {
            // The same comma separates members in an object and elements in an array; only the
            // innermost open container tells which.
            nameNext = !open.empty() && open.back().has_value();
        }
    }
    return std::nullopt;
}

// The body as one JSON object, or why not; with `nested`, its objects within
// hold no name twice either.
std::optional<QJsonObject> ObjectOf(const QByteArray& body, QString& error, bool nested = false) {
    // Checked before parsing, so that an overlong body costs no parse.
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
    // This has to follow the parse: RepeatedMember relies on valid JSON with an object at the top,
    // and its slices on closed strings.
    if (const std::optional<QString> twice = RepeatedMember(body, nested)) {
        error = QStringLiteral("the member %1 is given twice").arg(Shown(*twice));
        return std::nullopt;
    }
    return document.object();
}

// The first member that is not among `known`, for the sentence that refuses it.
std::optional<QString> StrangeMember(const QJsonObject& object,
                                     std::initializer_list<QLatin1StringView> known) {
    // Names are compared exactly, case included, so "Celsius" is strange where "celsius" is known.
    // An empty object has no strange member, and callers check for emptiness themselves.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        for (const QLatin1StringView name : known)
            ok = ok || it.key() == name;
        if (!ok)
            return it.key();
    }
    return std::nullopt;
}

// The one member of a body that is {"<name>": <value>}, or none and why:
// not such an object, another member, or none.
std::optional<QJsonValue> SoleMember(const QByteArray& body, QLatin1StringView name,
                                     const char* value, QString& error) {
    const std::optional<QJsonObject> object = ObjectOf(body, error);
    if (!object)
        return std::nullopt;
    const QString form =
        QStringLiteral("the body is {\"%1\": %2}").arg(name, QLatin1StringView(value));
    // Strange members are looked for first, so a misspelt name is reported as unknown, not as the
    // expected one missing. Both texts go into one arg call, which leaves a "%2" inside the
    // client's name as it is.
    if (const std::optional<QString> strange = StrangeMember(*object, {name})) {
        error = QStringLiteral("unknown member %1: %2").arg(Shown(*strange), form);
        return std::nullopt;
    }
    const QJsonValue member = object->value(name);
    // Undefined means absent. A JSON null is a value and passes here; the caller's type check
    // refuses it.
    if (member.isUndefined()) {
        error = QStringLiteral("no \"%1\": %2").arg(name, form);
        return std::nullopt;
    }
    return member;
}

} // namespace

SetPointBody ParseSetPointBody(const QByteArray& body) {
    SetPointBody result;
    const std::optional<QJsonValue> value =
        SoleMember(body, QLatin1StringView("celsius"), "<number>", result.Error);
    if (!value)
        return result;
    if (!value->isDouble()) {
        result.Error = QStringLiteral("\"celsius\" is not a number");
        return result;
    }
    const double celsius = value->toDouble();
    // The range and step rules lie with SetPointFromValue; no Tenths means refused, and its
    // Refusal words the sentence around the number as given.
    const SetPointInput input = SetPointFromValue(celsius);
    if (!input.Tenths) {
        result.Error =
            QString::fromStdString(input.Refusal("\"celsius\" " + SetPointText(celsius)));
        return result;
    }
    // Both are set together, and only on success: the number as sent and the tenths made from it.
    result.Celsius = celsius;
    result.Tenths = input.Tenths;
    return result;
}

std::string SetPointText(double celsius) {
    std::array<char, 64> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), celsius);
    if (ec != std::errc())
        return {};
    return std::string(text.data(), end);
}

namespace {

// The form of POST /api/alarms's body, for the sentences that refuse one.
constexpr char AlarmsForm[] = "the body is the alarm settings as GET /api/alarms gives them, any "
                              "member left out";

// `value` into `field` as a switch; false, with the sentence, when it is none.
bool TakeFlag(const QJsonValue& value, const QString& name, std::optional<bool>& field,
              QString& error) {
    if (!value.isBool()) {
        error = QStringLiteral("%1 is not true or false").arg(name);
        return false;
    }
    field = value.toBool();
    return true;
}

// Checks the type alone, whole numbers included, and leaves the range unchecked. The field is
// untouched on failure.
bool TakeNumber(const QJsonValue& value, const QString& name, std::optional<double>& field,
                QString& error) {
    if (!value.isDouble()) {
        error = QStringLiteral("%1 is not a number").arg(name);
        return false;
    }
    field = value.toDouble();
    return true;
}

// An object with members among `known`, at least one of them; else why not.
bool MembersOf(const QJsonValue& value, const QString& name,
               std::initializer_list<QLatin1StringView> known, QString& error) {
    if (!value.isObject()) {
        error = QStringLiteral("%1 is not an object").arg(name);
        return false;
    }
    const QJsonObject object = value.toObject();
    if (const std::optional<QString> strange = StrangeMember(object, known)) {
        error = QStringLiteral("unknown member %1 in %2").arg(Shown(*strange), name);
        return false;
    }
    // An empty object would change nothing, so it is refused instead of being accepted without
    // effect.
    if (object.isEmpty()) {
        error = QStringLiteral("%1 names no setting").arg(name);
        return false;
    }
    return true;
}

// {"on": bool, "celsius": number}, either left out.
bool Limit(const QJsonValue& value, const QString& name, std::optional<bool>& on,
           std::optional<double>& celsius, QString& error) {
    // What is left out keeps its optional empty: {"on": true} fills on and leaves celsius unset.
    // When "celsius" fails, on may already be filled, which does no harm because ParseAlarmsBody
    // then drops the whole change.
    if (!MembersOf(value, name, {QLatin1StringView("on"), QLatin1StringView("celsius")}, error))
        return false;
    const QJsonObject limit = value.toObject();
    if (limit.contains(QLatin1StringView("on")) &&
        !TakeFlag(limit.value(QLatin1StringView("on")), name + QStringLiteral(".on"), on, error))
        return false;
    if (limit.contains(QLatin1StringView("celsius")) &&
        !TakeNumber(limit.value(QLatin1StringView("celsius")), name + QStringLiteral(".celsius"),
                    celsius, error))
        return false;
    return true;
}

// Fills one slot of change.Channels for each entry, chosen by the entry's "channel" and not by its
// place in the list, so a list may name channel 2 alone or first.
bool Channels(const QJsonValue& value, AlarmSettingsChange& change, QString& error) {
    if (!value.isArray() || value.toArray().isEmpty()) {
        error = QStringLiteral("\"channels\" is not a list of channels");
        return false;
    }
    // Indexed by channel - 1. Without it a second entry for a channel would overwrite or mix with
    // the first, which RepeatedMember cannot notice, since the two are separate objects.
    bool given[2] = {false, false};
    for (const QJsonValue& entry : value.toArray()) {
        const QString name = QStringLiteral("an entry of \"channels\"");
        if (!MembersOf(entry, name,
                       {QLatin1StringView("channel"), QLatin1StringView("high"),
                        QLatin1StringView("low"), QLatin1StringView("sensorOpen")},
                       error))
            return false;
        const QJsonObject object = entry.toObject();
        const QJsonValue number = object.value(QLatin1StringView("channel"));
        // A missing "channel" is undefined, hence no double, and ends here too. Comparing as
        // doubles refuses 1.5, which a conversion to int would turn into 1.
        if (!number.isDouble() || (number.toDouble() != 1 && number.toDouble() != 2)) {
            error = QStringLiteral("%1 has no \"channel\" 1 or 2").arg(name);
            return false;
        }
        const int channel = number.toDouble() == 2 ? 2 : 1;
        if (given[channel - 1]) {
            error = QStringLiteral("channel %1 is given twice in \"channels\"").arg(channel);
            return false;
        }
        given[channel - 1] = true;
        const QString of = QStringLiteral("channel %1's ").arg(channel);
        AlarmSettingsChange::Channel& c = change.Channels[static_cast<std::size_t>(channel - 1)];
        if (object.contains(QLatin1StringView("high")) &&
            !Limit(object.value(QLatin1StringView("high")), of + QStringLiteral("\"high\""),
                   c.HighOn, c.High, error))
            return false;
        if (object.contains(QLatin1StringView("low")) &&
            !Limit(object.value(QLatin1StringView("low")), of + QStringLiteral("\"low\""), c.LowOn,
                   c.Low, error))
            return false;
        if (object.contains(QLatin1StringView("sensorOpen")) &&
            !TakeFlag(object.value(QLatin1StringView("sensorOpen")),
                      of + QStringLiteral("\"sensorOpen\""), c.OpenOn, error))
            return false;
        // "channel" is known to be present and the other members are known ones, so a size of one
        // means that it stands alone: {"channel": 1} is refused.
        if (object.size() == 1) {
            error = QStringLiteral("channel %1 names no setting").arg(channel);
            return false;
        }
    }
    return true;
}

} // namespace

// Members left out stay empty in the change, which tells "not mentioned" from a value such as
// false or 0. The repeated-name check covers nested objects here, as the settings lie within them.
AlarmsBody ParseAlarmsBody(const QByteArray& body) {
    AlarmsBody result;
    const std::optional<QJsonObject> object = ObjectOf(body, result.Error, true);
    if (!object)
        return result;
    if (const std::optional<QString> strange =
            StrangeMember(*object, {QLatin1StringView("channels"), QLatin1StringView("hysteresis"),
                                    QLatin1StringView("reached"), QLatin1StringView("linkLost"),
                                    QLatin1StringView("notResponding")})) {
        result.Error = QStringLiteral("unknown member %1: %2")
                           .arg(Shown(*strange), QLatin1StringView(AlarmsForm));
        return result;
    }
    if (object->isEmpty()) {
        result.Error =
            QStringLiteral("the body names no setting: %1").arg(QLatin1StringView(AlarmsForm));
        return result;
    }
    // Collected apart from the result: a body whose last member is wrong returns with Error alone,
    // not with the settings read before it.
    AlarmSettingsChange change;
    // The helpers write their sentence straight into the result through this reference, so each
    // failure below can simply return it.
    QString& error = result.Error;
    const auto has = [&](const char* name) { return object->contains(QLatin1StringView(name)); };
    const auto at = [&](const char* name) { return object->value(QLatin1StringView(name)); };
    if (has("channels") && !Channels(at("channels"), change, error))
        return result;
    if (has("hysteresis") &&
        !TakeNumber(at("hysteresis"), QStringLiteral("\"hysteresis\""), change.Hysteresis, error))
        return result;
    if (has("reached")) {
        const QString name = QStringLiteral("\"reached\"");
        // Its three members are optional one by one, but at least one must be there; {"seconds":
        // 60} sets ReachedSeconds and leaves the switch and the band empty.
        if (!MembersOf(
                at("reached"), name,
                {QLatin1StringView("on"), QLatin1StringView("band"), QLatin1StringView("seconds")},
                error))
            return result;
        const QJsonObject reached = at("reached").toObject();
        if (reached.contains(QLatin1StringView("on")) &&
            !TakeFlag(reached.value(QLatin1StringView("on")), QStringLiteral("\"reached\".on"),
                      change.ReachedOn, error))
            return result;
        if (reached.contains(QLatin1StringView("band")) &&
            !TakeNumber(reached.value(QLatin1StringView("band")),
                        QStringLiteral("\"reached\".band"), change.ReachedBand, error))
            return result;
        if (reached.contains(QLatin1StringView("seconds")) &&
            !TakeNumber(reached.value(QLatin1StringView("seconds")),
                        QStringLiteral("\"reached\".seconds"), change.ReachedSeconds, error))
            return result;
    }
    if (has("linkLost") &&
        !TakeFlag(at("linkLost"), QStringLiteral("\"linkLost\""), change.LinkLostOn, error))
        return result;
    if (has("notResponding") && !TakeFlag(at("notResponding"), QStringLiteral("\"notResponding\""),
                                          change.NotRespondingOn, error))
        return result;
    // Reached only when each member given has passed its type check. Numbers are handed on without
    // a range check.
    result.Change = change;
    return result;
}

ProgramNameBody ParseProgramNameBody(const QByteArray& body) {
    ProgramNameBody result;
    const std::optional<QJsonValue> value =
        SoleMember(body, QLatin1StringView("name"), "<program>", result.Error);
    if (!value)
        return result;
    if (!value->isString()) {
        result.Error = QStringLiteral("\"name\" is not a string");
        return result;
    }
    // Measured in UTF-8 bytes after JSON's escapes are resolved, so the count is that of the
    // stored name and not of the text in the body.
    const QByteArray name = value->toString().toUtf8();
    if (name.isEmpty() || name.size() > MostProgramNameBytes) {
        result.Error = QStringLiteral("\"name\" is a program's file name, 1 to %1 bytes")
                           .arg(MostProgramNameBytes);
        return result;
    }
    result.Name = name.toStdString();
    return result;
}

// Both members are optional, so {} is a valid hello without a token. Read is set at the very end,
// and any earlier return leaves it unset with the reason in Error.
HelloMessage ParseHelloMessage(const QByteArray& message) {
    HelloMessage hello;
    const std::optional<QJsonObject> object = ObjectOf(message, hello.Error);
    if (!object)
        return hello;
    if (const std::optional<QString> strange =
            StrangeMember(*object, {QLatin1StringView("token"), QLatin1StringView("updates")})) {
        hello.Error = QStringLiteral("unknown member %1 in the hello").arg(Shown(*strange));
        return hello;
    }
    const QJsonValue token = object->value(QLatin1StringView("token"));
    // An absent token leaves Token empty, while "" gives a Token that is present but has no bytes.
    // A null is neither absent nor a string and is refused.
    if (!token.isUndefined()) {
        if (!token.isString()) {
            hello.Error = QStringLiteral("\"token\" is not a string");
            return hello;
        }
        hello.Token = token.toString().toUtf8();
    }
    const QJsonValue updates = object->value(QLatin1StringView("updates"));
    // "changes" is the one value that sets Form; "state" and an absent member leave its default.
    // Another value or type, null included, is refused.
    if (updates == QJsonValue(QStringLiteral("changes"))) {
        hello.Form = UpdateForm::Changes;
    } else if (!updates.isUndefined() && updates != QJsonValue(QStringLiteral("state"))) {
        // The token was taken before this check, so it is removed again: a refused hello carries
        // none.
        hello.Token.reset();
        hello.Error = QStringLiteral("\"updates\" is \"state\" or \"changes\"");
        return hello;
    }
    hello.Read = true;
    return hello;
}

} // namespace kelvora
