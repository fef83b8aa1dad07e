// The live updates on a run on the virtual module and clock: one per turn of
// the event loop, the history's news merging back into the whole history,
// and the web's own requests told with their outcomes.
#include "web/live_feed.h"

#include "run/support/run_rig.h"
#include "trend/trend_history.h"
#include "trend/trend_recorder.h"
#include "web/history_json.h"
#include "web/state_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

namespace kelvora {
namespace {

// Drives a LiveFeed from a simulated run and keeps what it sends. The run's events reach the
// history through the recorder, and the feed turns run and history into LiveUpdates; each is
// stored in its whole-state form and then offered to the test's own hook. A test advances time
// with Loop.RunFor, then calls Settle and processEvents before its final look at Updates. The
// Listening flag tells the feed whether anyone wants updates.
struct FeedRig {
    FeedRig() { Rig.Clock.SetUtcMs(1'797'000'000'000); }
    // A wrong index throws and fails the test; text that is not a JSON object comes back as an
    // empty one.
    QJsonObject Take(std::size_t i) const {
        return QJsonDocument::fromJson(Updates.at(i)).object();
    }

    // Members are built in this order and destroyed in reverse. The recorder, the subscription and
    // the feed are built from Rig and History, so those two come first and outlive them.
    test::RunRig Rig;
    TrendHistory History;
    TrendRecorder Recorder{Rig.Run, History};
    Subscription Recording{Rig.Run, Recorder};
    std::vector<QByteArray> Updates;
    // What the web server shows beside the snapshot, as the updates take it.
    StateExtras Extras() {
        StateExtras extras;
        extras.Name = QStringLiteral("lab");
        extras.Version = QStringLiteral("1.7.0");
        extras.NowMs = Rig.Clock.UtcMs();
        extras.Requests = Feed.Requests().Json();
        return extras;
    }
    // The state as /api/state makes it, afresh.
    QJsonObject ServerState() { return StateJson(Rig.Run.Snapshot(), Extras()); }

    // Optional hook for a test that needs the LiveUpdate itself and not just its stored text. It
    // runs inside the feed's callback, while the run is still in the state the update tells of.
    std::function<void(LiveUpdate&)> Taken;
    LiveFeed Feed{Rig.Run, History, [this] { return Extras(); },
                  [this](LiveUpdate& update) {
                      Updates.push_back(update.WholeState());
                      if (Taken)
                          Taken(update);
                  },
                  [this] { return Listening; }};
    bool Listening = true;
};

// A client that asked for changes, as the hub serves it: the whole state
// until it holds one the changes apply to, then the changes.
struct ChangesClient {
    void Take(LiveUpdate& update) {
        // InStep still has its value from before this update, so the first update that carries a
        // state is read whole, and the changes' form is used from the next one on.
        const QJsonObject message =
            QJsonDocument::fromJson(InStep ? update.Changes() : update.WholeState()).object();
        // A "state" can arrive in step as well, where changes cannot be said; it then replaces
        // everything. With a null state there is no "changes" member either, and the loop below
        // runs over an empty object.
        if (message.value("state").isObject()) {
            State = message.value("state").toObject();
        } else {
            // Merging is by top-level member: changed limits arrive as the whole limits object and
            // replace the old one. Members not named keep their value, and none is ever removed.
            const QJsonObject changes = message.value("changes").toObject();
            for (auto it = changes.begin(); it != changes.end(); ++it)
                State.insert(it.key(), it.value());
        }
        InStep = InStep || update.CarriesState();
        // Counted after InStep is set, so the update that brings the client into step already adds
        // its changes' size.
        Bytes += static_cast<qsizetype>(InStep ? update.Changes().size() : 0);
    }
    QJsonObject State;
    bool InStep = false;
    qsizetype Bytes = 0;
};

TEST(LiveFeed, TheUpdatesRebuildTheHistory) {
    FeedRig rig;
    rig.Rig.Start();
    rig.Rig.Loop.RunFor(20'000);
    // Six seconds without the module make the single loss expected at the end; plugging it in and
    // firing the watch lets the run find it again.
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
        // Items are keyed by their time, the first element, and a later one overwrites an earlier
        // one. A row sent twice thus counts once, and a loss first told with a null end is
        // replaced when its end is known.
        const auto merge = [&](const char* name, std::map<std::int64_t, QString>& into) {
            for (const QJsonValue item : history.value(name).toArray()) {
                const QJsonArray a = item.toArray();
                // Milliseconds since 1970 are near 1.8e12, far below 2^53, so the double holds
                // them exactly.
                into[static_cast<std::int64_t>(a.at(0).toDouble())] =
                    QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
            }
        };
        merge("rows", rows);
        merge("setpoints", steps);
        merge("losses", losses);
    }
    // The history's own full JSON is the reference: the merged pieces must match it in times and
    // in text.
    const QJsonObject whole =
        QJsonDocument::fromJson(HistoryJson(rig.History, std::nullopt)).object();
    const auto all = [](const QJsonValue& list) {
        std::map<std::int64_t, QString> out;
        for (const QJsonValue item : list.toArray())
            out[static_cast<std::int64_t>(item.toArray().at(0).toDouble())] =
                QString::fromUtf8(QJsonDocument(item.toArray()).toJson(QJsonDocument::Compact));
        return out;
    };
    // Keeps the comparisons below from passing on two empty maps.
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
    // Taken once everything pending has been delivered, so all later updates come from what
    // follows.
    const std::size_t before = rig.Updates.size();
    // A poll: two channels read, then the exchange's end.
    rig.Rig.Loop.RunFor(2'000);
    rig.Rig.Settle();
    QCoreApplication::processEvents();
    const std::size_t perPoll = rig.Updates.size() - before;
    EXPECT_GE(perPoll, 1u);
    // Three at most, even if both readings and the end of the exchange each fell in a turn of
    // their own.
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
    // Readings are set apart because polls fall between the requests' events and would upset the
    // order checked below.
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
    // Two Sets with two channels each give at least four; the poll above adds its own.
    EXPECT_GE(readingChannels.size(), 4u);
    const QString ticket = QString::number(mine);
    // The second Set takes the next ticket and gets a pause and a setpoint, but no "request",
    // since the feed did not ask for it.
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
    // The event's time is from the virtual clock, which the rig started at 1.797e12 ms.
    EXPECT_GT(request->value("time").toDouble(), 1.797e12);

    // One entry, though two Sets were made: the log holds the web's alone, with the text as it was
    // typed.
    const QJsonArray log = rig.Feed.Requests().Json();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).toObject().value("state").toString(), "sent");
    EXPECT_EQ(log.at(0).toObject().value("asked").toString(), "30");
}

TEST(LiveFeed, APollIsOneUpdateWithBothReadingsTheStateAndTheNewRow) {
    FeedRig rig;
    rig.Rig.Start();
    // Lets the module connect and the first polls pass, so that the counts below start from steady
    // polling.
    rig.Rig.Loop.RunFor(4'000);
    const std::size_t updates = rig.Updates.size();
    const std::size_t polls = rig.Rig.Events.Taken.size();
    rig.Rig.Loop.RunFor(590'000);
    // Below zero, and a sensor open, for the last polls.
    rig.Rig.Module.Model.Channels[0].Temperature = -12.3;
    rig.Rig.Module.Model.Channels[1].SensorOpen = true;
    rig.Rig.Loop.RunFor(10'000);
    rig.Rig.Settle();
    QCoreApplication::processEvents();

    // 590 s and 10 s make 600 s, or about 300 polls at one every two seconds; the start may fall
    // between two of them.
    ASSERT_GE(rig.Rig.Events.Taken.size() - polls, 299u);
    ASSERT_EQ(rig.Updates.size() - updates, rig.Rig.Events.Taken.size() - polls);
    // The last update before the counted ones gives the time from which a row is new.
    double latest = rig.Take(updates - 1).value("history").toObject().value("latest").toDouble();
    for (std::size_t i = updates; i < rig.Updates.size(); ++i) {
        SCOPED_TRACE(rig.Updates[i].toStdString());
        const QJsonObject update = rig.Take(i);
        std::vector<int> channels;
        for (const QJsonValue event : update.value("events").toArray()) {
            // Written as QJsonDocument writes it.
            EXPECT_TRUE(rig.Updates[i].contains(
                QJsonDocument(event.toObject()).toJson(QJsonDocument::Compact)));
            if (event.toObject().value("event").toString() == "reading")
                channels.push_back(event.toObject().value("channel").toInt());
        }
        EXPECT_EQ(channels, (std::vector<int>{1, 2}));
        EXPECT_TRUE(update.value("state").isObject());
        // One row new (the one at "since" comes again).
        int fresh = 0;
        // Strictly later than the previous latest: with latest 10000, rows at 10000 and 12000 add
        // 0 and 1.
        for (const QJsonValue row : update.value("history").toObject().value("rows").toArray())
            fresh += row.toArray().at(0).toDouble() > latest;
        EXPECT_EQ(fresh, 1);
        latest = update.value("history").toObject().value("latest").toDouble();
    }
    const QByteArray last = rig.Updates.back();
    // Keys stand in alphabetical order, so the event can be matched as one run of text. The
    // temperature must appear as -12.3, without the digits of its binary value.
    EXPECT_TRUE(last.contains(R"({"celsius":-12.3,"channel":1,"event":"reading","open":false,)"))
        << last.toStdString();
    // An open sensor has no temperature to tell, so null takes the number's place.
    EXPECT_TRUE(last.contains(R"({"celsius":null,"channel":2,"event":"reading","open":true,)"))
        << last.toStdString();
}

TEST(LiveFeed, ADayOfChangesAppliedIsTheStateAtEveryUpdate) {
    FeedRig rig;
    ChangesClient client;
    int updates = 0, differing = 0;
    std::string first;
    // The comparison has to happen in the callback, since the run moves on afterwards. Updates
    // without a state are passed over: the server's state made now would have a newer time than
    // the client's.
    rig.Taken = [&](LiveUpdate& update) {
        client.Take(update);
        ++updates;
        // The state as it is now, which the update carried when it changed.
        if (!update.CarriesState() || client.State == rig.ServerState())
            return;
        if (differing++ == 0)
            first = QJsonDocument(client.State).toJson().toStdString() + " against " +
                    QJsonDocument(rig.ServerState()).toJson().toStdString();
    };
    rig.Rig.Start();
    // Set points every hour, and the module away for a while at noon.
    for (int hour = 0; hour < 24; ++hour) {
        // 35.0 and 15.5 alternate, so every hour's request is a real change of set point.
        const bool even = hour % 2 == 0;
        rig.Feed.AskSetPoint(even ? 350 : 155, even ? "35" : "15.5");
        if (hour == 12) {
            rig.Rig.Loop.RunFor(60'000);
            rig.Rig.Module.Unplug();
            rig.Rig.Loop.RunFor(90'000);
            rig.Rig.Module.Plug();
            rig.Rig.Watch.Fire();
            // 60 s, 90 s and 3,450 s add up to 3,600 s, so noon's hour is as long as the others.
            rig.Rig.Loop.RunFor(3'450'000);
        } else {
            rig.Rig.Loop.RunFor(3'600'000);
        }
    }
    rig.Rig.Settle();
    QCoreApplication::processEvents();

    // A day has 43,200 two-second polls, and the 90 s away cost about 45 of them.
    EXPECT_GT(updates, 43'000);
    EXPECT_TRUE(client.InStep);
    EXPECT_EQ(differing, 0) << first;
    QJsonObject now = rig.ServerState();
    // The clock may have moved since the last state was sent, so the time is taken over from the
    // client and all other members are compared.
    now.insert(QStringLiteral("time"), client.State.value("time"));
    EXPECT_EQ(client.State, now);
    // 24 requests were made, but the log is bounded and the oldest have dropped out.
    EXPECT_EQ(client.State.value("requests").toArray().size(), 16);
    EXPECT_EQ(client.State.value("counters").toObject().value("reconnects").toInt(), 1);
    // What changes cost against the whole state every time.
    qsizetype whole = 0;
    for (const QByteArray& update : rig.Updates)
        whole += update.size();
    // The changes must cost less than two thirds of the whole states; multiplying both sides keeps
    // it in integers.
    EXPECT_LT(client.Bytes * 3, whole * 2);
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
    // The history went on recording while nobody listened, so there is a latest row to take. It
    // marks where the news begins.
    const std::int64_t before = *rig.History.LatestMs();
    rig.Rig.Loop.RunFor(4'000);
    rig.Rig.Settle();
    QCoreApplication::processEvents();
    ASSERT_FALSE(rig.Updates.empty());
    // Equal is allowed, because the row at the starting time may be sent again.
    for (std::size_t i = 0; i < rig.Updates.size(); ++i)
        for (const QJsonValue row : rig.Take(i).value("history").toObject().value("rows").toArray())
            EXPECT_GE(row.toArray().at(0).toDouble(), static_cast<double>(before));
}

TEST(RequestLog, PendingThenEndedAndBounded) {
    RequestLog log;
    // Weak pointers leave the log as the only owner, so an entry expires as soon as the log drops
    // it.
    std::vector<std::weak_ptr<RequestLog::Entry>> entries;
    // Three more than the log keeps: tickets 1 to 3 are pushed out and ticket 4, at index 3,
    // becomes the oldest.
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
    // The outcome is written through the weak pointer, and the log shows it because both refer to
    // the same entry.
    entries.back().lock()->Outcome = refused;
    // The oldest have left: an outcome has nowhere to go.
    EXPECT_TRUE(entries.front().expired());
    EXPECT_FALSE(entries[3].expired());
    const QJsonArray json = log.Json();
    ASSERT_EQ(json.size(), static_cast<qsizetype>(RequestLog::Kept));
    EXPECT_EQ(json.first().toObject().value("ticket").toDouble(), 4);
    // This entry was never given an outcome, which is what makes it pending.
    EXPECT_EQ(json.first().toObject().value("state").toString(), "pending");
    EXPECT_EQ(json.last().toObject().value("state").toString(), "refused");
    EXPECT_TRUE(json.last().toObject().value("celsius").isNull());
}

} // namespace
} // namespace kelvora
