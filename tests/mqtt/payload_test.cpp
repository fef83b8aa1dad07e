// What goes on the wire: set-point payloads taken or refused before the
// run reads them, the texts published, and the default name.
#include "mqtt/mqtt_name.h"
#include "mqtt/mqtt_topics.h"
#include "mqtt/set_point_payload.h"

#include <QSysInfo>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(SetPointPayload, OnlyShortPrintableTextGoesOnToTheRun) {
    struct Row {
        std::string payload;
        const char* says; // nullptr: goes on
    };
    const Row rows[] = {
        {"21.5", nullptr},
        {"-12", nullptr},
        // The run judges the number; this check only the bytes.
        {"abc", nullptr},
        {" 21.5 ", nullptr},
        {std::string(32, '1'), nullptr},
        {"", "is empty"},
        {std::string(33, '1'), "is 33 bytes long; at most 32"},
        {std::string(1 << 20, '1'), "is 1048576 bytes long"},
        {"21.5\n\n", "(0x0A at position 5)"},
        {std::string("2\0"
                     "1",
                     3),
         "(0x00 at position 2)"},
        {"\x7F", "(0x7F at position 1)"},
        {"21\xC2\xB0", "(0xC2 at position 3)"},
        {"\t21", "(0x09 at position 1)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload.substr(0, 40));
        const std::optional<std::string> problem = SetPointPayloadProblem(row.payload);
        if (row.says == nullptr) {
            EXPECT_FALSE(problem) << *problem;
        } else {
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->find(row.says), std::string::npos) << *problem;
        }
    }
}

TEST(Payloads, ReadingsLimitsAndSetPoints) {
    EXPECT_EQ(TemperaturePayload({1, false, 21.54, true}), "21.5");
    EXPECT_EQ(TemperaturePayload({2, false, -0.04, true}), "0.0");
    EXPECT_EQ(TemperaturePayload({1, true, 999.0, false}), "OPEN");
    // Only the channel's last value shown again: no new measurement.
    EXPECT_EQ(TemperaturePayload({1, false, 21.5, false}), std::nullopt);
    EXPECT_EQ(LimitsPayload(-20.0, 100.0), "{\"min\":-20.0,\"max\":100.0}");
    EXPECT_EQ(DegreesPayload(35.25), "35.3");
    EXPECT_EQ(MqttTopics("lab3").Temperature(2), "kelvora/lab3/channel2/temperature");
}

TEST(MqttNameTest, DefaultIsTheHostsFirstLabelAndTheSerialNumberOrPort) {
    struct Row {
        std::string host;
        std::string name;
    };
    const Row rows[] = {
        {"lab3", "lab3-S9040401"},
        {"lab3.example.org", "lab3-S9040401"},
        {"my box+1", "my-box-1-S9040401"},
        {"", "kelvora-S9040401"},
        {".local", "kelvora-S9040401"},
        {std::string(100, 'h'), std::string(55, 'h') + "-S9040401"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        const std::string name = DefaultMqttName(row.host, "S9040401");
        EXPECT_EQ(name, row.name);
        EXPECT_TRUE(ValidRunName(name));
    }
    // A port's name keeps its dots; the host gives way to it.
    EXPECT_EQ(DefaultMqttName(std::string(100, 'h'), "1-2.3"), std::string(58, 'h') + "-1-2.3");

    const QString host =
        QString::fromStdString(DefaultMqttName(QSysInfo::machineHostName().toStdString(), "x"))
            .chopped(2);
    EXPECT_EQ(MqttName({"bench-2", RunNameSource::Given}), QStringLiteral("bench-2"));
    EXPECT_EQ(MqttName({"1-2.3", RunNameSource::Port}), host + QStringLiteral("-1-2.3"));
    EXPECT_EQ(MqttName({}), host + QStringLiteral("-S9040401"));
}

} // namespace
} // namespace kelvora
