// What reaches the web server from outside, and the --http address: the JSON
// body of POST /api/setpoint, a live client's hello, /api/history's query,
// the Authorization header, POST /api/program/run's body,
// /api/program/upload's query and the JSON body of POST /api/alarms (read,
// then checked as every way of setting the alarms checks a change).
//
// Input: a byte choosing which (its value modulo 8: body, hello, query,
// header, address, program name body, upload query, alarms), then the text.
#include "alarm/alarm_settings_json.h"
#include "controller/text_conversion.h"
#include "support/require.h"
#include "web/bearer_token.h"
#include "web/history_query.h"
#include "web/http_address.h"
#include "web/program_upload_query.h"
#include "web/request_bodies.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>
#include <regex>
#include <string>

namespace {

using namespace kelvora;
using namespace kelvora::fuzz;

// `object` (an accepted JSON object's text) with `member` added at its end:
// a member it has already.
QByteArray WithMemberAgain(const QByteArray& object, const QByteArray& member) {
    QByteArray again = object;
    again.insert(again.lastIndexOf('}'), "," + member);
    return again;
}

// A sentence for a client: printable, short, one line.
void CheckSentence(const QString& error, const std::string& seen) {
    Require(!error.isEmpty() && error.size() < 300, "an error is one short sentence", seen);
    for (const QChar c : error)
        Require(c.isPrint(), "an error holds nothing unprintable",
                seen + " -> " + error.toStdString());
}

void CheckBody(const QByteArray& body, const std::string& seen) {
    const SetPointBody parsed = ParseSetPointBody(body);
    Require(parsed.Celsius.has_value() == parsed.Error.isEmpty() &&
                parsed.Tenths.has_value() == parsed.Celsius.has_value(),
            "a number or an error", seen);
    if (!parsed.Celsius) {
        CheckSentence(parsed.Error, seen);
        return;
    }
    Require(body.size() <= MaxRequestBody, "nothing longer than 4 KiB is read", seen);
    Require(std::isfinite(*parsed.Celsius), "only a finite number goes on", seen);
    Require(std::abs(*parsed.Celsius) <= MostSetPointCelsius,
            "only a number a set-point frame carries goes on", seen);
    // Whatever its spelling, a body read has "celsius" once: once more and
    // it is refused.
    const SetPointBody twice = ParseSetPointBody(WithMemberAgain(body, "\"celsius\":1"));
    Require(!twice.Celsius && (twice.Error.contains(QStringLiteral("given twice")) ||
                               twice.Error.contains(QStringLiteral("longer than"))),
            "\"celsius\" given twice is refused", seen);
    // It goes on as the tenths it shows as, and the request log's text of it
    // reads back as the same number.
    Require(parsed.Tenths == SetPointTenths(*parsed.Celsius),
            "the run takes the tenths the number shows as", seen);
    const std::string text = SetPointText(*parsed.Celsius);
    const std::optional<double> read = ParseSetPointText(text, ".");
    Require(read.has_value() && *read == *parsed.Celsius, "the asked text reads back the same",
            seen + " -> " + text);
}

void CheckHello(const QByteArray& message, const std::string& seen) {
    const HelloMessage hello = ParseHelloMessage(message);
    Require(hello.Read == hello.Error.isEmpty(), "a hello or an error", seen);
    Require(hello.Read || !hello.Token, "no token from a message that was not read", seen);
    if (!hello.Read) {
        CheckSentence(hello.Error, seen);
        return;
    }
    Require(hello.Form == UpdateForm::WholeState || message.contains("changes"),
            "changes only when asked for", seen);
    // A token once, or none: another makes it a hello that is not read.
    if (!hello.Token)
        return;
    const HelloMessage twice = ParseHelloMessage(WithMemberAgain(message, "\"token\":\"x\""));
    Require(!twice.Read && !twice.Token, "a token given twice is not taken",
            seen + " -> " + twice.Error.toStdString());
}

void CheckQuery(const QByteArray& raw, const std::string& seen) {
    // Bytes that are not valid UTF-8 become replacement characters here, so the parser meets those
    // as well.
    const HistoryQuery query = ParseHistoryQuery(QString::fromUtf8(raw));
    Require(query.Read == query.Error.isEmpty(), "a query or an error", seen);
    if (!query.Read) {
        Require(!query.SinceMs, "nothing from a refused query", seen);
        CheckSentence(query.Error, seen);
        return;
    }
    // A query that was read but holds no time passes only when the raw text has no bytes at all.
    if (!query.SinceMs) {
        Require(raw.isEmpty(), "only an empty query asks for everything", seen);
        return;
    }
    Require(*query.SinceMs >= 0 && *query.SinceMs <= LatestQueryMs, "a time of years 1970 to 9999",
            seen);
    // Its digits, as the decoded query spells them.
    const std::string decoded = QUrl::fromPercentEncoding(raw).toStdString();
    const std::string digits = std::to_string(*query.SinceMs);
    // Leading zeros are skipped outside the second group: since=0042 captures 42, and since=000
    // still leaves one 0 to capture. Being static, the expression is built once and not for every
    // input.
    static const std::regex spelled("(^|&)since=0*([0-9]+)(&|$)");
    std::smatch match;
    // The order matters: the group is converted only after a match, so it holds at least one
    // digit.
    Require(std::regex_search(decoded, match, spelled) &&
                std::stoll(match[2].str()) == *query.SinceMs,
            "the time is the one the query spells", seen + " -> " + digits);
}

void CheckHeader(const QByteArray& header, const std::string& seen) {
    const std::optional<QByteArray> token = BearerCredentials(header);
    // A refused header carries no error sentence, so there is nothing more to check.
    if (!token)
        return;
    static const std::regex token68("[A-Za-z0-9._~+/-]+=*");
    const std::string text = token->toStdString();
    Require(std::regex_match(text, token68), "a bearer token is a token68", seen);
    // Lowercasing first accepts the scheme in any case, such as BEARER.
    Require(header.toLower().startsWith("bearer "), "the scheme is Bearer", seen);
    Require(BearerCredentials("Bearer " + *token) == token, "a token read reads again", seen);
    // The added x catches a comparison that stops at the end of the shorter token.
    Require(SameToken(*token, *token) && !SameToken(*token, *token + "x"),
            "a token is itself and no longer one", seen);
}

void CheckAddress(const QByteArray& text, const std::string& seen) {
    const ParsedListenAddress parsed = ParseHttpAddress(QString::fromUtf8(text));
    Require(parsed.Address.has_value() == parsed.Error.isEmpty(), "an address or an error", seen);
    if (!parsed.Address) {
        Require(parsed.Error.startsWith(QStringLiteral("--http ")), "the error names the option",
                seen);
        return;
    }
    Require(!parsed.Address->Host.isNull(), "a host to listen on", seen);
    // Host and port are compared rather than the two texts, so the written form may differ from
    // the input as long as it means the same address.
    const ParsedListenAddress again = ParseHttpAddress(parsed.Address->Text());
    Require(again.Address && again.Address->Host == parsed.Address->Host &&
                again.Address->Port == parsed.Address->Port,
            "the address as written reads back the same", seen);
}

void CheckProgramName(const std::string& name, const std::string& seen) {
    Require(!name.empty() && name.size() <= static_cast<std::size_t>(MostProgramNameBytes),
            "a program's name is 1 to 255 bytes", seen);
    Require(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUtf8() ==
                QByteArray::fromStdString(name),
            "a program's name is UTF-8", seen);
}

void CheckNameBody(const QByteArray& body, const std::string& seen) {
    const ProgramNameBody parsed = ParseProgramNameBody(body);
    Require(parsed.Name.has_value() == parsed.Error.isEmpty(), "a name or an error", seen);
    if (!parsed.Name) {
        CheckSentence(parsed.Error, seen);
        return;
    }
    Require(body.size() <= MaxRequestBody, "nothing longer than 4 KiB is read", seen);
    CheckProgramName(*parsed.Name, seen);
    // The name it read is the one the body gives: as JSON reads it back.
    const QByteArray again =
        QJsonDocument(QJsonObject{{QStringLiteral("name"), QString::fromStdString(*parsed.Name)}})
            .toJson(QJsonDocument::Compact);
    const ProgramNameBody reread = ParseProgramNameBody(again);
    Require(reread.Name == parsed.Name, "the name written back reads as the same", seen);
    const ProgramNameBody twice = ParseProgramNameBody(WithMemberAgain(body, "\"name\":\"x\""));
    Require(!twice.Name, "\"name\" given twice is refused", seen);
}

void CheckUploadQuery(const QByteArray& raw, const std::string& seen) {
    const ProgramUploadQuery query = ParseProgramUploadQuery(QString::fromUtf8(raw));
    Require(query.Read == query.Error.isEmpty(), "a query or an error", seen);
    if (!query.Read) {
        Require(!query.Name, "nothing from a refused query", seen);
        CheckSentence(query.Error, seen);
        return;
    }
    if (!query.Name) {
        Require(raw.isEmpty(), "only an empty query names nothing", seen);
        return;
    }
    CheckProgramName(*query.Name, seen);
    // Percent-encoded again, it reads as the same name.
    const QByteArray encoded =
        "name=" + QUrl::toPercentEncoding(QString::fromStdString(*query.Name));
    const ProgramUploadQuery again = ParseProgramUploadQuery(QString::fromLatin1(encoded));
    Require(again.Read && again.Name == query.Name, "the name encoded again reads the same",
            seen + " -> " + encoded.toStdString());
}

// A temperature as the settings hold it: a whole tenth within [low, high].
bool InTenths(double value, double low, double high) {
    return value >= low && value <= high &&
           value == static_cast<double>(SetPointTenths(value)) / 10.0;
}

void CheckAlarms(const QByteArray& body, const std::string& seen) {
    using namespace alarm_range;
    const AlarmsBody parsed = ParseAlarmsBody(body);
    Require(parsed.Change.has_value() == parsed.Error.isEmpty(), "a change or an error", seen);
    if (!parsed.Change) {
        CheckSentence(parsed.Error, seen);
        return;
    }
    Require(body.size() <= MaxRequestBody, "nothing longer than 4 KiB is read", seen);
    Require(*parsed.Change != AlarmSettingsChange{}, "a body read names a setting", seen);
    // The alarms' own check: new settings in range, or one sentence.
    const AlarmChangeResult result = ApplyAlarmChange(AlarmSettings{}, *parsed.Change);
    Require(result.Settings.has_value() == result.Problem.empty(), "settings or a problem", seen);
    if (!result.Settings) {
        CheckSentence(QString::fromStdString(result.Problem), seen);
        Require(result.Problem.back() == '.', "a problem is a sentence", seen);
        return;
    }
    const AlarmSettings& settings = *result.Settings;
    for (const AlarmSettings::Channel& c : settings.Channels) {
        Require(InTenths(c.High, MinCelsius, MaxCelsius) && InTenths(c.Low, MinCelsius, MaxCelsius),
                "limits are whole tenths in range", seen);
        Require(!(c.HighOn && c.LowOn) || c.High > c.Low, "limits that are on do not cross", seen);
    }
    Require(InTenths(settings.Hysteresis, 0.0, MaxHysteresis) &&
                InTenths(settings.ReachedBand, MinBand, MaxBand) &&
                settings.ReachedSeconds >= MinSeconds && settings.ReachedSeconds <= MaxSeconds,
            "the run's values are in range", seen);
    // The settings as GET gives them read back as a body that makes them.
    const QByteArray shown = QJsonDocument(AlarmSettingsJson(settings)).toJson();
    const AlarmsBody again = ParseAlarmsBody(shown);
    Require(again.Change.has_value(), "the settings' own form is a body",
            seen + " -> " + again.Error.toStdString());
    const AlarmChangeResult back = ApplyAlarmChange(AlarmSettings{}, *again.Change);
    Require(back.Settings && *back.Settings == settings, "the settings' own form makes them again",
            seen);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));
    const std::string seen = "\"" + Escaped(text.toStdString()) + "\"";
    switch (data[0] % 8) {
    case 0:
        CheckBody(text, seen);
        break;
    case 1:
        CheckHello(text, seen);
        break;
    case 2:
        CheckQuery(text, seen);
        break;
    case 3:
        CheckHeader(text, seen);
        break;
    case 4:
        CheckAddress(text, seen);
        break;
    case 5:
        CheckNameBody(text, seen);
        break;
    case 6:
        CheckUploadQuery(text, seen);
        break;
    default:
        CheckAlarms(text, seen);
        break;
    }
    return 0;
}
