// What reaches the MQTT bridge from outside: the --mqtt URL and a payload on
// setpoint/set.
//
// Input: a byte choosing which (even: the URL, odd: the payload), then its text.
#include "controller/text_conversion.h"
#include "mqtt/broker_url.h"
#include "mqtt/set_point_payload.h"
#include "support/byte_reader.h"
#include "support/decimal_reference.h"
#include "support/require.h"

#include <cmath>
#include <string>

namespace {

using namespace kelvora;
using namespace kelvora::fuzz;

bool Printable(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

// The text's start in lower case, as a scheme is compared.
std::string LowerStart(const std::string& text, std::size_t size) {
    std::string start = text.substr(0, size);
    for (char& c : start)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return start;
}

void CheckUrl(const std::string& text) {
    const BrokerUrlResult result = ParseBrokerUrl(text);
    const std::string seen = "\"" + Escaped(text) + "\"";
    Require(result.Url.has_value() != !result.Error.empty(), "a URL or an error, never both", seen);
    const bool mqtt = LowerStart(text, 7) == "mqtt://";
    const bool mqtts = LowerStart(text, 8) == "mqtts://";
    const std::string_view rest = std::string_view(text).substr(mqtt ? 7 : mqtts ? 8 : text.size());
    const std::size_t at = rest.find('@');
    const bool password =
        at != std::string_view::npos && rest.substr(0, at).find(':') != std::string_view::npos;

    if (!result.Url) {
        Require(result.Error.ends_with('.') && Printable(result.Error) && result.Error.size() < 400,
                "an error is one printable sentence", seen + " -> " + Escaped(result.Error));
        // A password is never repeated: only fixed sentences may answer it.
        if (password)
            Require(result.Error.find("holds a password") != std::string::npos ||
                        result.Error.find("longer than") != std::string::npos ||
                        result.Error.find("blank, a control") != std::string::npos,
                    "a URL with a password gets a sentence that repeats nothing of it",
                    seen + " -> " + result.Error);
        return;
    }
    const BrokerUrl& url = *result.Url;
    Require(!password, "no password is ever accepted", seen);
    Require(mqtt || mqtts, "only mqtt:// and mqtts://", seen);
    Require(url.Tls == mqtts, "TLS exactly for mqtts://", seen);
    Require(Printable(text) && text.find(' ') == std::string::npos,
            "an accepted URL is printable ASCII without blanks", seen);
    Require(!url.Host.empty() && url.Port >= 1, "a host and a port from 1 on", seen);
    Require(Printable(url.User), "a user name of printable characters", seen);
    const std::string_view hostPort = at == std::string_view::npos ? rest : rest.substr(at + 1);
    const std::size_t close = hostPort.rfind(']');
    const bool hasPort =
        hostPort.find(':', close == std::string_view::npos ? 0 : close) != std::string_view::npos;
    if (!hasPort)
        Require(url.Port == (mqtts ? 8883 : 1883), "the scheme's port when none is given", seen);
    // What the log shows reads back as the same broker, whatever the user
    // name holds ("user%40x" is one user).
    const BrokerUrlResult again = ParseBrokerUrl(BrokerUrlText(url));
    Require(again.Url && again.Url->Tls == url.Tls && again.Url->User == url.User &&
                again.Url->Host == url.Host && again.Url->Port == url.Port,
            "the log's text of a URL reads back as the same URL",
            seen + " -> " + BrokerUrlText(url));
}

void CheckPayload(const std::string& received) {
    // One line end (LF or CR LF) comes off, and nothing else.
    const std::string payload(WithoutLineEnd(received));
    const std::string seen = "\"" + Escaped(received.substr(0, 64)) + "\"";
    Require(payload == received || payload + "\n" == received || payload + "\r\n" == received,
            "only a line end comes off a payload", seen);
    const std::optional<std::string> problem = SetPointPayloadProblem(payload);
    const bool fit = !payload.empty() && payload.size() <= MaxSetPointPayload && Printable(payload);
    Require(fit == !problem, "only 1 to 32 printable bytes go on to the run", seen);
    if (problem) {
        Require(problem->ends_with('.') && Printable(*problem) && problem->size() < 200,
                "a refusal is one short printable sentence", seen + " -> " + *problem);
        return;
    }
    // What goes on is read as the window's field is, with ".".
    const std::optional<double> value = ParseSetPointText(payload, ".");
    const std::optional<double> reference = ReferenceDecimal(payload);
    Require(SameDecimal(value, reference),
            "a payload that goes on is a set point exactly when it is a decimal number", seen);
    if (value)
        Require(std::isfinite(*value), "a set point is finite", seen);
    // And reaches the run as its tenths when a frame carries it.
    const SetPointInput input = ReadSetPoint(payload, ".");
    Require(input.Tenths.has_value() ==
                (reference.has_value() && std::fabs(*reference) <= MostSetPointCelsius),
            "a set point goes on exactly when it is a number a frame carries", seen);
    if (input.Tenths)
        Require(*input.Tenths == SetPointTenths(*value), "it goes on as the tenths it shows as",
                seen);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader input(data, size);
    const bool url = input.Byte() % 2 == 0;
    const std::string text = input.Rest();
    if (url)
        CheckUrl(text);
    else
        CheckPayload(text);
    return 0;
}
