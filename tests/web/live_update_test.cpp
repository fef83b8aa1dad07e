// An update's two forms: the whole state, and the members that changed,
// which set on the state before give the state after, nulls included.
#include "web/live_update.h"
#include "web/state_changes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

QJsonObject Json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

QByteArray Text(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What a client holding `before` makes of the changes.
QJsonObject Applied(QJsonObject before, const QJsonObject& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it)
        before.insert(it.key(), it.value());
    return before;
}

TEST(StateChanges, TheMembersThatDifferEachWhole) {
    struct Case {
        const char* Before;
        const char* After;
        const char* Changes; // nullptr: changes cannot say it
    };
    const Case cases[] = {
        {R"({"a":1,"b":"x"})", R"({"a":1,"b":"x"})", "{}"},
        {R"({"a":1,"b":"x"})", R"({"a":2,"b":"x"})", R"({"a":2})"},
        {R"({"a":1,"b":null})", R"({"a":null,"b":null})", R"({"a":null})"},
        {R"({"a":null})", R"({"a":0})", R"({"a":0})"},
        {R"({"a":false})", R"({"a":0})", R"({"a":0})"},
        {R"({"p":{"x":1,"y":2}})", R"({"p":{"x":1,"y":3}})", R"({"p":{"x":1,"y":3}})"},
        {R"({"r":[1,2]})", R"({"r":[1,2,3]})", R"({"r":[1,2,3]})"},
        {R"({"r":[{"t":1}]})", R"({"r":[{"t":1}]})", "{}"},
        {R"({"a":1})", R"({"a":1,"n":5})", R"({"n":5})"},
        {R"({"a":1,"gone":2})", R"({"a":1})", nullptr},
        {"{}", R"({"a":1})", R"({"a":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Before) + " -> " + c.After);
        const std::optional<QJsonObject> changes = StateChanges(Json(c.Before), Json(c.After));
        if (c.Changes == nullptr) {
            EXPECT_FALSE(changes.has_value());
            continue;
        }
        ASSERT_TRUE(changes.has_value());
        EXPECT_EQ(Text(*changes), Text(Json(c.Changes)));
        EXPECT_EQ(Applied(Json(c.Before), *changes), Json(c.After));
    }
}

TEST(LiveUpdate, EachFormAroundTheSameHistoryAndEvents) {
    const QByteArray history = R"({"rows":[[5,21.5]]})";
    const QByteArray events = R"([{"event":"reading","channel":1}])";
    const QJsonObject before = Json(R"({"time":1,"setpoint":20,"limits":null})");
    const QJsonObject after =
        Json(R"({"time":2,"setpoint":20,"limits":{"lower":-20,"upper":100}})");

    LiveUpdate update(before, after, history, events);
    EXPECT_TRUE(update.CarriesState());
    EXPECT_EQ(update.WholeState(),
              R"({"type":"update","state":{"limits":{"lower":-20,"upper":100},"setpoint":20,)"
              R"("time":2},"history":{"rows":[[5,21.5]]},"events":[{"event":"reading",)"
              R"("channel":1}]})");
    EXPECT_EQ(update.Changes(),
              R"({"type":"update","changes":{"limits":{"lower":-20,"upper":100},"time":2},)"
              R"("history":{"rows":[[5,21.5]]},"events":[{"event":"reading","channel":1}]})");

    LiveUpdate quiet(before, std::nullopt, "null", "[]");
    EXPECT_FALSE(quiet.CarriesState());
    EXPECT_EQ(quiet.WholeState(), R"({"type":"update","state":null,"history":null,"events":[]})");
    EXPECT_EQ(quiet.Changes(), R"({"type":"update","changes":null,"history":null,"events":[]})");

    // Where changes cannot be said, the changes' form is the whole state.
    LiveUpdate first(std::nullopt, after, "null", "[]");
    EXPECT_EQ(first.Changes(), first.WholeState());
    LiveUpdate shrunk(Json(R"({"time":1,"extra":true})"), Json(R"({"time":2})"), "null", "[]");
    EXPECT_EQ(shrunk.Changes(), shrunk.WholeState());
    EXPECT_TRUE(shrunk.Changes().contains(R"("state":{"time":2})"));
}

} // namespace
} // namespace kelvora
