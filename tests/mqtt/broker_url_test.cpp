// The --mqtt URL: what is taken, what is refused and why, and that a
// password typed into it is never repeated.
#include "mqtt/broker_url.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(BrokerUrl, AcceptedForms) {
    struct Row {
        const char* text;
        bool tls;
        const char* user;
        const char* host;
        int port;
    };
    const Row rows[] = {
        {"mqtt://broker.local", false, "", "broker.local", 1883},
        {"mqtts://broker.local", true, "", "broker.local", 8883},
        {"mqtt://10.0.0.5:1884", false, "", "10.0.0.5", 1884},
        {"mqtts://lab@broker:8884", true, "lab", "broker", 8884},
        {"mqtt://a%40b.c@h", false, "a@b.c", "h", 1883},
        {"mqtt://[::1]", false, "", "::1", 1883},
        {"mqtt://[fe80::1]:65535", false, "", "fe80::1", 65535},
        {"mqtt://h:1", false, "", "h", 1},
        {"mqtt://h:00080", false, "", "h", 80},
        // A scheme is case-insensitive.
        {"MQTT://broker", false, "", "broker", 1883},
        {"MqTtS://broker", true, "", "broker", 8883},
        // A host name is written in lower case, an international one as xn--.
        {"mqtt://Broker.LAN", false, "", "broker.lan", 1883},
        {"mqtt://xn--bcher-kva.example", false, "", "xn--bcher-kva.example", 1883},
        {"mqtt://1234", false, "", "1234", 1883},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const BrokerUrlResult result = ParseBrokerUrl(row.text);
        ASSERT_TRUE(result.Url) << result.Error;
        EXPECT_EQ(result.Url->Tls, row.tls);
        EXPECT_EQ(result.Url->User, row.user);
        EXPECT_EQ(result.Url->Host, row.host);
        EXPECT_EQ(result.Url->Port, row.port);
    }
}

TEST(BrokerUrl, RefusedWithASentenceNamingWhatIsWrong) {
    struct Row {
        const char* text;
        const char* says;
    };
    const Row rows[] = {
        {"", "empty"},
        {"broker:1883", "must start with mqtt:// or mqtts://"},
        {"http://broker", "must start with mqtt:// or mqtts://"},
        {"MQTT:/broker", "must start with mqtt:// or mqtts://"},
        {"mqtt://", "names no host"},
        {"mqtt://:1883", "names no host"},
        {"mqtt://user@", "names no host"},
        {"mqtt://@broker", "no user name"},
        {"mqtt://a@b@broker", "more than one '@'"},
        {"mqtt://us/er@broker", "%XX escapes"},
        {"mqtt://broker/", "no path"},
        {"mqtt://broker?x=1", "no path"},
        {"mqtt://broker#top", "no path"},
        {"mqtt://bro ker", "blank"},
        {"mqtt://broker\n", "control"},
        {"mqtt://br\xC3\xB6ker", "non-ASCII"},
        {"mqtt://broker:", "no port number"},
        {"mqtt://broker:0", "'0' is not a number from 1 to 65535"},
        {"mqtt://broker:65536", "'65536' is not a number from 1 to 65535"},
        {"mqtt://broker:99999999999999999999", "not a number from 1 to 65535"},
        {"mqtt://broker:-1", "'-1' is not a number"},
        {"mqtt://broker:+80", "'+80' is not a number"},
        {"mqtt://broker:80:81", "'80:81' is not a number"},
        {"mqtt://-broker", "'-broker' is not a host name"},
        {"mqtt://a..b", "is not a host name"},
        {"mqtt://under_score", "is not a host name"},
        {"mqtt://[::1", "does not close it"},
        {"mqtt://[nope]", "'[nope]' is not an IPv6 address"},
        {"mqtt://[::1]x", "only by :port"},
        {"mqtt://::1", "names no host"},
        {"mqtt://u%4@h", "%XX escapes of printable characters"},
        {"mqtt://u%0A@h", "%XX escapes of printable characters"},
        {"mqtt://u<x@h", "%XX escapes of printable characters"},
        // What a URL reader may take but a broker's address may not hold: a
        // name with '_' or a final '.', a zone or IPvFuture in brackets, a user
        // of UTF-8 or bytes past ASCII, a port past 64 bits.
        {"mqtt://broker.lan.", "is not a host name"},
        {"mqtt://+1.2.3.4", "is not a host name"},
        {"mqtt://[fe80::1%25eth0]", "is not an IPv6 address"},
        {"mqtt://[v1.x]", "is not an IPv6 address"},
        {"mqtt://u%C3%B6@h", "%XX escapes of printable characters"},
        {"mqtt://u%FF@h", "%XX escapes of printable characters"},
        {"mqtt://u%7F@h", "%XX escapes of printable characters"},
        {"mqtt://h:18446744073709551617", "not a number from 1 to 65535"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const BrokerUrlResult result = ParseBrokerUrl(row.text);
        EXPECT_FALSE(result.Url);
        EXPECT_NE(result.Error.find(row.says), std::string::npos) << result.Error;
    }
    EXPECT_NE(ParseBrokerUrl(std::string(2000, 'a')).Error.find("longer than 1024"),
              std::string::npos);
    // Labels of 63 characters up to 253 in all, as DNS has them.
    const std::string label(63, 'a');
    const std::string longest = label + "." + label + "." + label + "." + std::string(61, 'a');
    EXPECT_TRUE(ParseBrokerUrl("mqtt://" + longest).Url);
    EXPECT_NE(ParseBrokerUrl("mqtt://" + longest + "a").Error.find("is not a host name"),
              std::string::npos);
    EXPECT_NE(ParseBrokerUrl("mqtt://" + label + "a").Error.find("is not a host name"),
              std::string::npos);
}

TEST(BrokerUrl, APasswordIsRefusedWithoutBeingRepeated) {
    // Also where the rest of the URL is wrong: the password check comes first.
    for (const char* text : {"mqtt://lab:Sesame42@broker", "mqtts://lab:Sesame42@broker:99999",
                             "mqtt://lab:Sesame42@broker/path", "mqtt://:Sesame42@broker"}) {
        SCOPED_TRACE(text);
        const BrokerUrlResult result = ParseBrokerUrl(text);
        EXPECT_FALSE(result.Url);
        EXPECT_EQ(result.Error.find("Sesame42"), std::string::npos);
        EXPECT_NE(result.Error.find("KELVORA_MQTT_PASSWORD"), std::string::npos);
        EXPECT_NE(result.Error.find("mqtt-password"), std::string::npos);
    }
    // A scheme typo does not echo what follows it either.
    EXPECT_EQ(ParseBrokerUrl("mqt://lab:Sesame42@broker").Error.find("Sesame42"),
              std::string::npos);
}

TEST(BrokerUrl, TextForLogsReadsBackAsTheSameBroker) {
    const struct {
        const char* Url;
        const char* Text;
    } rows[] = {
        {"mqtts://lab@broker", "mqtts://lab@broker:8883"},
        {"mqtt://[::1]:1884", "mqtt://[::1]:1884"},
        {"MQTT://Broker", "mqtt://broker:1883"},
        // A user name that holds an '@' (or a '%', a ':'): escaped again, so
        // the text names one user and one host.
        {"mqtt://user%40x@host", "mqtt://user%40x@host:1883"},
        {"mqtt://a%25b%3Ac%20d@host", "mqtt://a%25b%3Ac%20d@host:1883"},
        {"mqtt://a.b-c_d~e!f@host", "mqtt://a.b-c_d~e!f@host:1883"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Url);
        const BrokerUrlResult url = ParseBrokerUrl(row.Url);
        ASSERT_TRUE(url.Url) << url.Error;
        const std::string text = BrokerUrlText(*url.Url);
        EXPECT_EQ(text, row.Text);
        const BrokerUrlResult again = ParseBrokerUrl(text);
        ASSERT_TRUE(again.Url) << again.Error;
        EXPECT_EQ(again.Url->User, url.Url->User);
        EXPECT_EQ(again.Url->Host, url.Url->Host);
    }
}

} // namespace
} // namespace kelvora
