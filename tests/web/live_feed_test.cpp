// The live updates on a run on the virtual module and clock: one per turn of
// the event loop, the history's news merging back into the whole history,
// and the web's own requests told with their outcomes.
#include "web/live_feed.h"

#include "run/support/run_rig.h"
#include "trend/trend_history.h"
#include "trend/trend_recorder.h"
#include "web/history_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

namespace kelvora {
namespace {

struct FeedRig {
    FeedRig() { Rig.Clock.SetUtcMs(1'797'000'000'000); }
    QJsonObject Take(std::size_t i) const {
        return QJsonDocument::fromJson(Updates.at(i)).object();
    }

    test::RunRig Rig;
    TrendHistory History;
    TrendRecorder Recorder{Rig.Run, History};
    Subscription Recording{Rig.Run, Recorder};
    std::vector<QByteArray> Updates;
    LiveFeed Feed{Rig.Run, History,
                  [this] {
                      return QJsonObject{{QStringLiteral("setpoint"),
                                          Rig.Run.Snapshot().SetPointCelsius().value_or(-1)}};
                  },
                  [this](const QByteArray& update) { Updates.push_back(update); },
                  [this] { return Listening; }};
    bool Listening = true;
};

TEST(LiveFeed, TheUpdatesRebuildTheHistory) {
    FeedRig rig;
    rig.Rig.Start();
    rig.Rig.Loop.RunFor(20'000);
    rig.Rig.Module.Unplug();
    rig.Rig.Loop.RunFor(6'000);
    rig.Rig.Module.Plug();
    rig.Rig.Watch.Fire();
    rig.Rig.Loop.RunFor(10'000);
    rig.Rig.Settle();
    QCoreApplication::processEvents();

    // Every item merged by time, as the page does.
    std::map<std::int64_t, QString> rows, steps, losses;
    for (std::size_t i = 0; i < rig.Updates.size(); ++i) {
        const QJsonObject update = rig.Take(i);
        ASSERT_EQ(update.value("type").toString(), "update");
        // The state when it changed, which it did first of all.
        ASSERT_TRUE(update.value("state").isObject() || (i > 0 && update.value("state").isNull()));
        const QJsonObject history = update.value("history").toObject();
        const auto merge = [&](const char* name, std::map<std::int64_t, QString>& into) {
            for (const QJsonValue item : history.value(name).toArray()) {
                const QJsonArray a = item.toArray();
                into[static_cast<std::int64_t>(a.at(0).toDouble())] =
                    QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
            }
        };
        merge("rows", rows);
        merge("setpoints", steps);
        merge("losses", losses);
    }
    const QJsonObject whole =
        QJsonDocument::fromJson(HistoryJson(rig.History, std::nullopt)).object();
    const auto all = [](const QJsonValue& list) {
        std::map<std::int64_t, QString> out;
        for (const QJsonValue item : list.toArray())
            out[static_cast<std::int64_t>(item.toArray().at(0).toDouble())] =
                QString::fromUtf8(QJsonDocument(item.toArray()).toJson(QJsonDocument::Compact));
        return out;
    };
    EXPECT_GT(rows.size(), 10u);
    EXPECT_EQ(rows, all(whole.value("rows")));
    EXPECT_EQ(steps, all(whole.value("setpoints")));
    EXPECT_EQ(losses, all(whole.value("losses")));
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_FALSE(losses.begin()->second.endsWith(",null]")); // it ended
}

TEST(LiveFeed, OneUpdatePerTurnAndOnlyItsOwnRequestsTold) {
    FeedRig rig;
    rig.Rig.Start();
    rig.Rig.Loop.RunFor(4'000);
    rig.Rig.Settle();
    QCoreApplication::processEvents();
    const std::size_t before = rig.Updates.size();
    // A poll: two channels read, then the exchange's end.
    rig.Rig.Loop.RunFor(2'000);
    rig.Rig.Settle();
    QCoreApplication::processEvents();
    const std::size_t perPoll = rig.Updates.size() - before;
    EXPECT_GE(perPoll, 1u);
    EXPECT_LE(perPoll, 3u);

    // The web's Set and the window's: only the web's ends as a "request" event.
    const std::uint64_t mine = rig.Feed.AskSetPoint(300, "30");
    rig.Rig.Settle();
    test::SetAndWait(rig.Rig.Run, rig.Rig.Loop, "31");
    rig.Rig.Settle();
    QCoreApplication::processEvents();

    std::vector<QJsonObject> events;
    for (std::size_t i = before; i < rig.Updates.size(); ++i)
        for (const QJsonValue event : rig.Take(i).value("events").toArray())
            events.push_back(event.toObject());
    std::vector<QString> kinds;
    std::vector<int> readingChannels;
    for (const QJsonObject& event : events) {
        if (event.value("event").toString() == "reading") {
            readingChannels.push_back(event.value("channel").toInt());
            continue;
        }
        kinds.push_back(event.value("event").toString() + " " +
                        QString::number(event.value("ticket").toDouble()));
    }
    // Each Set's reading after it, channel by channel as the run showed them.
    EXPECT_EQ(std::count(readingChannels.begin(), readingChannels.end(), 1),
              std::count(readingChannels.begin(), readingChannels.end(), 2));
    EXPECT_GE(readingChannels.size(), 4u);
    const QString ticket = QString::number(mine);
    const std::vector<QString> expected{"pause " + ticket, "setpoint " + ticket,
                                        "request " + ticket, "pause " + QString::number(mine + 1),
                                        "setpoint " + QString::number(mine + 1)};
    EXPECT_EQ(kinds, expected);
    const auto request = std::find_if(events.begin(), events.end(), [](const QJsonObject& e) {
        return e.value("event").toString() == "request";
    });
    ASSERT_NE(request, events.end());
    EXPECT_EQ(request->value("state").toString(), "sent");
    EXPECT_EQ(request->value("celsius").toDouble(), 30.0);
    EXPECT_GT(request->value("time").toDouble(), 1.797e12);

    const QJsonArray log = rig.Feed.Requests().Json();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).toObject().value("state").toString(), "sent");
    EXPECT_EQ(log.at(0).toObject().value("asked").toString(), "30");
}

TEST(LiveFeed, NothingWhileNobodyListensAndThenOnlyWhatIsNew) {
    FeedRig rig;
    rig.Listening = false;
    rig.Rig.Start();
    rig.Rig.Loop.RunFor(10'000);
    rig.Rig.Settle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.Updates.empty());

    rig.Listening = true;
    const std::int64_t before = *rig.History.LatestMs();
    rig.Rig.Loop.RunFor(4'000);
    rig.Rig.Settle();
    QCoreApplication::processEvents();
    ASSERT_FALSE(rig.Updates.empty());
    for (std::size_t i = 0; i < rig.Updates.size(); ++i)
        for (const QJsonValue row : rig.Take(i).value("history").toObject().value("rows").toArray())
            EXPECT_GE(row.toArray().at(0).toDouble(), static_cast<double>(before));
}

TEST(RequestLog, PendingThenEndedAndBounded) {
    RequestLog log;
    std::vector<std::weak_ptr<RequestLog::Entry>> entries;
    for (std::uint64_t ticket = 1; ticket <= RequestLog::Kept + 3; ++ticket) {
        const std::shared_ptr<RequestLog::Entry> entry = log.Add(std::to_string(ticket));
        entry->Ticket = ticket;
        entries.push_back(entry);
    }
    RequestOutcome refused;
    refused.Ticket = RequestLog::Kept + 3;
    refused.Result = RequestResult::Refused;
    refused.Text = "No set point can be sent: the module is disconnected";
    ASSERT_FALSE(entries.back().expired());
    entries.back().lock()->Outcome = refused;
    // The oldest have left: an outcome has nowhere to go.
    EXPECT_TRUE(entries.front().expired());
    EXPECT_FALSE(entries[3].expired());
    const QJsonArray json = log.Json();
    ASSERT_EQ(json.size(), static_cast<qsizetype>(RequestLog::Kept));
    EXPECT_EQ(json.first().toObject().value("ticket").toDouble(), 4);
    EXPECT_EQ(json.first().toObject().value("state").toString(), "pending");
    EXPECT_EQ(json.last().toObject().value("state").toString(), "refused");
    EXPECT_TRUE(json.last().toObject().value("celsius").isNull());
}

} // namespace
} // namespace kelvora
