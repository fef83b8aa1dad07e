// An update's two forms, the whole state or the members that changed, around
// the same history and events, each made once.
#include "web/live_update.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

QJsonObject Json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

TEST(LiveUpdate, EachFormAroundTheSameHistoryAndEvents) {
    const QByteArray history = R"({"rows":[[5,21.5]]})";
    const QByteArray events = R"([{"event":"reading","channel":1}])";
    const QJsonObject after =
        Json(R"({"time":2,"setpoint":20,"limits":{"lower":-20,"upper":100}})");
    const QJsonObject changes = Json(R"({"time":2,"limits":{"lower":-20,"upper":100}})");

    LiveUpdate update(after, changes, history, events);
    EXPECT_TRUE(update.CarriesState());
    EXPECT_EQ(update.WholeState(),
              R"({"type":"update","state":{"limits":{"lower":-20,"upper":100},"setpoint":20,)"
              R"("time":2},"history":{"rows":[[5,21.5]]},"events":[{"event":"reading",)"
              R"("channel":1}]})");
    EXPECT_EQ(update.Changes(),
              R"({"type":"update","changes":{"limits":{"lower":-20,"upper":100},"time":2},)"
              R"("history":{"rows":[[5,21.5]]},"events":[{"event":"reading","channel":1}]})");

    LiveUpdate quiet(std::nullopt, std::nullopt, "null", "[]");
    EXPECT_FALSE(quiet.CarriesState());
    EXPECT_EQ(quiet.WholeState(), R"({"type":"update","state":null,"history":null,"events":[]})");
    EXPECT_EQ(quiet.Changes(), R"({"type":"update","changes":null,"history":null,"events":[]})");

    // Where changes cannot be said, the changes' form is the whole state.
    LiveUpdate first(after, std::nullopt, "null", "[]");
    EXPECT_EQ(first.Changes(), first.WholeState());
    EXPECT_TRUE(first.Changes().contains(R"("state":{"limits")"));
}

} // namespace
} // namespace kelvora
