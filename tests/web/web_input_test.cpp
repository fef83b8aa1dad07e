// What the web server reads from outside: the --http address, the bodies of
// POST /api/setpoint, POST /api/alarms and of a live client's hello,
// /api/history's query and the Authorization header.
#include "web/bearer_token.h"
#include "web/history_query.h"
#include "web/http_address.h"
#include "web/request_bodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace kelvora {
namespace {

TEST(HttpAddress, FormsAndRefusals) {
    struct Case {
        const char* Text;
        const char* Expected; // the address listened on; nullptr: refused
    };
    // The edges sit here. Port 0 is accepted as it stands, 65536 is one past what a 16-bit port
    // holds, and a colon with no digits after it is refused rather than read as the default port.
    // "localhost" is the one name taken, in either case, and becomes 127.0.0.1. An IPv6 address
    // with a zone, as in fe80::1%eth0, is refused even inside its brackets.
    const Case cases[] = {
        {"", "127.0.0.1:8250"},
        {":9000", "127.0.0.1:9000"},
        {"8300", "127.0.0.1:8300"}, // a number alone is the port
        {"0", "127.0.0.1:0"},
        {":0", "127.0.0.1:0"},
        {"0.0.0.0", "0.0.0.0:8250"},
        {"192.168.1.5:80", "192.168.1.5:80"},
        {"localhost:8300", "127.0.0.1:8300"},
        {"LOCALHOST", "127.0.0.1:8250"},
        {"[::1]", "[::1]:8250"},
        {"[::]:8251", "[::]:8251"},
        {"::1", nullptr}, // IPv6 needs its brackets
        {"[::1", nullptr},
        {"lab.example", nullptr}, // no names looked up
        {":65536", nullptr},
        {":-1", nullptr},
        {":", nullptr},
        {"1.2.3.4:", nullptr},
        {"1.2.3.4:80x", nullptr},
        {"[fe80::1%eth0]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const ParsedListenAddress parsed = ParseHttpAddress(QString::fromLatin1(c.Text));
        // A refusal has two halves: no address at all, and a message that opens with the option's
        // name, so that whoever typed the command can tell which argument is meant.
        if (c.Expected == nullptr) {
            EXPECT_FALSE(parsed.Address);
            EXPECT_TRUE(parsed.Error.startsWith(QStringLiteral("--http ")));
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences Address. A failure
            // here ends the whole test, and the rows after it do not run.
            ASSERT_TRUE(parsed.Address) << parsed.Error.toStdString();
            EXPECT_EQ(parsed.Address->Text().toStdString(), c.Expected);
        }
    }
}

// ParseSetPointBody hands on either a number or an error text, not both. The rows cover the shape
// of the JSON, the type and range of the number, and names that are unknown or repeated.
TEST(SetPointBody, OnlyOneNumberInRangeGivenOnceGoesOn) {
    struct Case {
        const char* Body;
        // Empty for a body that must be refused; the checks below derive from it whether an error
        // text is expected.
        std::optional<double> Celsius;
        const char* ErrorPart;
    };
    const Case cases[] = {
        {R"({"celsius": 25})", 25.0, ""},
        {R"({"celsius":-12.5})", -12.5, ""},
        {R"( {"celsius": 1e3} )", 1000.0, ""},
        {R"({"celsius": "25"})", std::nullopt, "not a number"},
        {R"({"celsius": null})", std::nullopt, "not a number"},
        {R"({"celsius": 25, "channel": 2})", std::nullopt, "unknown member 'channel'"},
        {R"({})", std::nullopt, "no \"celsius\""},
        {R"([25])", std::nullopt, "not a JSON object"},
        {R"(25)", std::nullopt, "not JSON"},
        {R"({"celsius": 25)", std::nullopt, "not JSON"},
        {"", std::nullopt, "not JSON"},
        {R"({"celsius": 1e999})", std::nullopt, "not JSON"},
        // What a frame carries (16 bits of tenths), and no more.
        {R"({"celsius": 6553.5})", 6553.5, ""},
        {R"({"celsius": -6553.5})", -6553.5, ""},
        {R"({"celsius": 6553.6})", std::nullopt,
         "\"celsius\" 6553.6 is out of range: a set point is from -6553.5 to 6553.5 °C"},
        {R"({"celsius": 1e300})", std::nullopt, "\"celsius\" 1e+300 is out of range"},
        {R"({"celsius": -1e15})", std::nullopt, "\"celsius\" -1e+15 is out of range"},
        // Given twice, in any spelling: which one would count is not for the
        // parser to choose.
        {R"({"celsius": 25, "celsius": 1e300})", std::nullopt, "'celsius' is given twice"},
        {R"({"celsius": 25, "\u0063elsius": 30})", std::nullopt, "'celsius' is given twice"},
        {R"({"celsius": 25, "channel": 1, "channel": 2})", std::nullopt,
         "'channel' is given twice"},
        // Names inside strings and nested values are not the body's.
        {R"({"x": {"celsius": 1, "celsius": 2}, "celsius": 3})", std::nullopt,
         "unknown member 'x'"},
        {R"({"x\",\"celsius": "a,\"celsius\":", "celsius": 3})", std::nullopt,
         "unknown member 'x\",\"celsius'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        const SetPointBody body = ParseSetPointBody(QByteArray(c.Body));
        // Comparing the optionals checks presence and value together: a refused body that still
        // carried a number would fail here.
        EXPECT_EQ(body.Celsius, c.Celsius);
        EXPECT_EQ(body.Error.isEmpty(), c.Celsius.has_value());
        // An empty ErrorPart is contained in every text, so this line says nothing about accepted
        // rows; the isEmpty check before it covers them. The expected text is read as UTF-8
        // because of the degree sign.
        EXPECT_TRUE(body.Error.contains(QString::fromUtf8(c.ErrorPart)))
            << body.Error.toStdString();
    }
    // JSON allows white space after the closing brace, so these 14 bytes followed by 5000 spaces
    // are still well-formed and hold a number in range. Only the length can be the reason for
    // refusing them.
    EXPECT_FALSE(
        ParseSetPointBody(QByteArray(R"({"celsius":25})") + QByteArray(5000, ' ')).Celsius);
}

TEST(SetPointBody, TheNumberGoesOnAsTheTenthsItIsShownAs) {
    const struct {
        const char* Body;
        std::int64_t Tenths;
    } rows[] = {
        {R"({"celsius": 25.25})", 253},      {R"({"celsius": 24.95})", 249},
        {R"({"celsius": -0.05})", -1},       {R"({"celsius": 6553.5})", 65535},
        {R"({"celsius": -6553.5})", -65535}, {R"({"celsius": 2.495e1})", 249},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Body);
        const SetPointBody body = ParseSetPointBody(QByteArray(row.Body));
        EXPECT_EQ(body.Tenths, row.Tenths);
        EXPECT_TRUE(body.Error.isEmpty());
    }
    // Rounded to tenths this would be 65535 and fit, but the range is judged on the number as
    // given, so 6553.54 is refused before rounding could bring it back inside.
    EXPECT_FALSE(ParseSetPointBody(R"({"celsius": 6553.54})").Tenths);
}

// SetPointText must lose nothing: its text, read by std::stod, has to give the identical double,
// hence EXPECT_EQ and no tolerance.
TEST(SetPointBody, TextReadsBackAsTheSameNumber) {
    // 0.30000000000000004 is the hard one, since it needs 17 significant digits; with fewer it
    // would read back as 0.3, a different double.
    for (const double value : {25.0, 25.05, -0.1, 1e300, 0.30000000000000004, -273.15}) {
        const std::string text = SetPointText(value);
        EXPECT_EQ(std::stod(text), value) << text;
    }
    // Reading back exactly does not mean printing more digits than needed: a whole number comes
    // out without a decimal point.
    EXPECT_EQ(SetPointText(25.0), "25");
}

// A member missing from the body must stay unset in the change, which is not the same as being set
// to false or zero. The expected values therefore start from an empty Change and fill in only what
// the body names.
TEST(AlarmsBody, TheSettingsAsGetGivesThemAnyLeftOut) {
    using Change = AlarmSettingsChange;
    // Lets a row build its expected Change in place: starts from a default one, applies the row's
    // edits and returns it.
    const auto with = [](auto make) {
        Change change;
        make(change);
        return change;
    };
    struct Case {
        const char* Body;
        Change Expected;
    };
    const Case cases[] = {
        {R"({"linkLost": true})", with([](Change& c) { c.LinkLostOn = true; })},
        {R"({"channels": [{"channel": 2, "high": {"on": true, "celsius": 30}}]})",
         with([](Change& c) {
             // Channels are numbered from 1 in the body and from 0 in the array, so channel 2 is
             // Channels[1].
             c.Channels[1].HighOn = true;
             c.Channels[1].High = 30.0;
         })},
        {R"({"channels": [{"channel": 1, "low": {"celsius": -5.5}, "sensorOpen": false},
                          {"channel": 2, "high": {"on": false}}],
             "hysteresis": 0.25, "reached": {"on": true, "band": 2, "seconds": 1.5},
             "notResponding": false})",
         with([](Change& c) {
             // "low" gives a temperature but no "on", so Low is set while the switch for it stays
             // unset. The two can be changed independently.
             c.Channels[0].Low = -5.5;
             c.Channels[0].OpenOn = false;
             c.Channels[1].HighOn = false;
             c.Hysteresis = 0.25;
             c.ReachedOn = true;
             c.ReachedBand = 2.0;
             // Not whole: the alarms' own check refuses it, in their words.
             c.ReachedSeconds = 1.5;
             c.NotRespondingOn = false;
         })},
        // Out of range too goes on, for the same check.
        {R"({"channels": [{"channel": 1, "high": {"celsius": 5000}}]})",
         with([](Change& c) { c.Channels[0].High = 5000.0; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        const AlarmsBody parsed = ParseAlarmsBody(c.Body);
        ASSERT_TRUE(parsed.Change) << parsed.Error.toStdString();
        // Compares the whole change, so a setting that the body did not name but the parser filled
        // in would fail the row as well.
        EXPECT_EQ(*parsed.Change, c.Expected);
        EXPECT_TRUE(parsed.Error.isEmpty());
    }
}

// The error texts are compared in full, since they are what a client gets to see. They name the
// place of the fault, down to the channel and the member inside it.
TEST(AlarmsBody, AnythingElseIsRefusedSayingWhat) {
    struct Case {
        const char* Body;
        const char* Error;
    };
    // Names are case-sensitive ("linklost" is unknown), and 1 or "yes" does not pass for a
    // boolean. An object or a channel entry that names no setting is refused too, so a body that
    // would change nothing is reported instead of being accepted silently. An empty "channels"
    // list gets the same message as one that is not a list.
    const Case cases[] = {
        {R"({})", "the body names no setting: the body is the alarm settings as GET /api/alarms "
                  "gives them, any member left out"},
        {R"({"linklost": true})",
         "unknown member 'linklost': the body is the alarm settings as GET /api/alarms gives "
         "them, any member left out"},
        {R"({"linkLost": 1})", "\"linkLost\" is not true or false"},
        {R"({"hysteresis": "0.5"})", "\"hysteresis\" is not a number"},
        {R"({"reached": true})", "\"reached\" is not an object"},
        {R"({"reached": {}})", "\"reached\" names no setting"},
        {R"({"reached": {"time": 60}})", "unknown member 'time' in \"reached\""},
        {R"({"reached": {"seconds": null}})", "\"reached\".seconds is not a number"},
        {R"({"channels": {"channel": 1}})", "\"channels\" is not a list of channels"},
        {R"({"channels": []})", "\"channels\" is not a list of channels"},
        {R"({"channels": [1]})", "an entry of \"channels\" is not an object"},
        {R"({"channels": [{"high": {"on": true}}]})",
         "an entry of \"channels\" has no \"channel\" 1 or 2"},
        {R"({"channels": [{"channel": 3, "high": {"on": true}}]})",
         "an entry of \"channels\" has no \"channel\" 1 or 2"},
        {R"({"channels": [{"channel": 1}]})", "channel 1 names no setting"},
        {R"({"channels": [{"channel": 1, "high": {"on": true}}, {"channel": 1, "low": {"on": true}}]})",
         "channel 1 is given twice in \"channels\""},
        {R"({"channels": [{"channel": 2, "high": {"on": "yes"}}]})",
         "channel 2's \"high\".on is not true or false"},
        {R"({"channels": [{"channel": 2, "low": {"celsius": 5, "hysteresis": 1}}]})",
         "unknown member 'hysteresis' in channel 2's \"low\""},
        {R"({"channels": [{"channel": 1, "sensorOpen": null}]})",
         "channel 1's \"sensorOpen\" is not true or false"},
        // Given twice, at any depth: the parser would keep only the last.
        {R"({"linkLost": true, "linkLost": false})", "the member 'linkLost' is given twice"},
        {R"({"channels": [{"channel": 1, "high": {"celsius": 5, "celsius": 50}}]})",
         "the member 'celsius' is given twice"},
        {R"({"reached": {"on": true, "\u006fn": false}})", "the member 'on' is given twice"},
        {R"([{"linkLost": true}])", "the body is not a JSON object"},
        {R"({"linkLost": tru})", "the body is not JSON (illegal value at byte 14)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        const AlarmsBody parsed = ParseAlarmsBody(c.Body);
        // A fault anywhere withholds the whole change. In the row with channel 1 twice the first
        // entry is valid on its own, yet nothing of it is handed on.
        EXPECT_FALSE(parsed.Change);
        EXPECT_EQ(parsed.Error.toStdString(), c.Error);
    }
    // The same name in two objects is no repetition.
    EXPECT_TRUE(ParseAlarmsBody(R"({"channels": [{"channel": 1, "high": {"on": true}},
                                                 {"channel": 2, "high": {"on": true}}]})")
                    .Change);
}

// Both members of a hello are optional. "{}" is read successfully with no token, so Read tells
// whether the message was understood and Token whether one was offered.
TEST(HelloMessage, TokenAndUpdateFormOrNothing) {
    EXPECT_TRUE(ParseHelloMessage("{}").Read);
    EXPECT_FALSE(ParseHelloMessage("{}").Token);
    const HelloMessage hello = ParseHelloMessage(R"({"token":"abc"})");
    ASSERT_TRUE(hello.Read);
    EXPECT_EQ(hello.Token, QByteArray("abc"));
    // Without "updates" the form is WholeState, the same as asking for "state".
    EXPECT_EQ(hello.Form, UpdateForm::WholeState);
    struct Form {
        const char* Hello;
        UpdateForm Form;
    };
    for (const Form& c : {Form{R"({"updates":"state"})", UpdateForm::WholeState},
                          Form{R"({"token":"abc","updates":"changes"})", UpdateForm::Changes}}) {
        SCOPED_TRACE(c.Hello);
        ASSERT_TRUE(ParseHelloMessage(c.Hello).Read);
        EXPECT_EQ(ParseHelloMessage(c.Hello).Form, c.Form);
    }
    // These fail for different reasons: a wrong type, an unknown member, text that is not JSON, an
    // array, a repeated name, and an update form that does not exist.
    for (const char* refused :
         {R"({"token":5})", R"({"since":5})", "hello", "[]", R"({"token":"abc","token":"def"})",
          R"({"token":"abc","updates":"delta"})", R"({"updates":true})",
          R"({"updates":"changes","updates":"state"})"}) {
        SCOPED_TRACE(refused);
        const HelloMessage bad = ParseHelloMessage(refused);
        EXPECT_FALSE(bad.Read);
        // Some of the refused messages hold a readable token, such as "abc" beside the unknown
        // form "delta". It must not be handed on once the message as a whole is refused.
        EXPECT_FALSE(bad.Token);
        EXPECT_FALSE(bad.Error.isEmpty());
    }
    EXPECT_EQ(ParseHelloMessage(R"({"token":"abc", "token":"def"})").Error,
              "the member 'token' is given twice");
    EXPECT_EQ(ParseHelloMessage(R"({"updates":"all"})").Error,
              "\"updates\" is \"state\" or \"changes\"");
}

// The query may be empty or hold "since" once, and nothing else. Read is needed beside SinceMs
// because an empty query and a refused one both leave SinceMs empty.
TEST(HistoryQuery, SinceOnceInWholeMilliseconds) {
    struct Case {
        const char* Query;
        bool Read;
        std::optional<std::int64_t> Since;
    };
    // Percent escapes are decoded before the digits are checked: %31%32 is 12, while %2B5 becomes
    // "+5" and is refused, as is a zero byte after a digit. The upper limit is inclusive, so
    // 253402300799999 passes and one more does not. "since" without a value, and a lone "&", are
    // errors rather than an absent parameter.
    const Case cases[] = {
        {"", true, std::nullopt},
        {"since=0", true, 0},
        {"since=1797283521477", true, 1797283521477},
        {"since=%31%32", true, 12},
        {"since=253402300799999", true, 253402300799999},
        {"since=253402300800000", false, std::nullopt},
        {"since=9999999999999999", false, std::nullopt},
        {"since=-5", false, std::nullopt},
        {"since=1.5", false, std::nullopt},
        {"since=", false, std::nullopt},
        {"since", false, std::nullopt},
        {"since=1&since=2", false, std::nullopt},
        {"until=5", false, std::nullopt},
        {"since=1&x=2", false, std::nullopt},
        {"since=%2B5", false, std::nullopt},
        {"since=5%00", false, std::nullopt},
        {"&", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Query);
        const HistoryQuery query = ParseHistoryQuery(QString::fromLatin1(c.Query));
        EXPECT_EQ(query.Read, c.Read) << query.Error.toStdString();
        EXPECT_EQ(query.SinceMs, c.Since);
        // An error text goes with a refusal and with nothing else.
        EXPECT_EQ(query.Error.isEmpty(), c.Read);
    }
}

// Takes the token out of an Authorization header, or gives nothing when the header has another
// scheme or a malformed token.
TEST(BearerCredentials, TheSchemeInAnyCaseAndAToken) {
    struct Case {
        const char* Header;
        std::optional<QByteArray> Token;
    };
    // At least one space must part the scheme from the token; more are skipped, and so are those
    // at the end. Inside the token a space is refused. "=" counts as padding, so it may close a
    // token, as in "g==", but not open it or stand in its middle.
    const Case cases[] = {
        {"Bearer abc123", QByteArray("abc123")},
        {"bearer   abc123  ", QByteArray("abc123")},
        {"BEARER a-b.c_d~e+f/g==", QByteArray("a-b.c_d~e+f/g==")},
        {"Bearer", std::nullopt},
        {"Bearer ", std::nullopt},
        {"Bearerabc", std::nullopt},
        {"Basic YWxhZGRpbg==", std::nullopt},
        {"Bearer abc def", std::nullopt},
        {"Bearer =abc", std::nullopt},
        {"Bearer ab=c", std::nullopt},
        {"Bearer ab\x01", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Header);
        EXPECT_EQ(BearerCredentials(QByteArrayView(c.Header)), c.Token);
    }
}

// The near misses differ from the expected token by the case of the last character, by one
// character missing and by one too many, so a comparison that ignored case or stopped at the
// shorter length would be caught.
TEST(SameToken, WholeTokensOnly) {
    EXPECT_TRUE(SameToken("0123456789abcdef", "0123456789abcdef"));
    EXPECT_FALSE(SameToken("0123456789abcdeF", "0123456789abcdef"));
    EXPECT_FALSE(SameToken("0123456789abcde", "0123456789abcdef"));
    EXPECT_FALSE(SameToken("0123456789abcdef0", "0123456789abcdef"));
    // Two empty tokens are equal as text and still do not match, so a server without a token
    // cannot be satisfied by a client that sends none.
    EXPECT_FALSE(SameToken("", ""));
}

} // namespace
} // namespace kelvora
