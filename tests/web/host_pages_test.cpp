// Several runs of one host: the page's port given way to another Kelvora,
// and /api/runs, what each viewer sees of the others and how it links them.
#include "web/http_port_choice.h"
#include "web/runs_json.h"
#include "web/web_remote.h"

#include "remote/support/remote_rig.h"
#include "run/support/run_rig.h"
#include "trend/live_history.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// Two ports in a row that nobody listens on, the first held by `taken`.
quint16 HoldTwoPorts(QTcpServer& taken, QTcpServer& next) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (!taken.listen(QHostAddress::LocalHost, 0))
            continue;
        if (taken.serverPort() < 65535 &&
            next.listen(QHostAddress::LocalHost, static_cast<quint16>(taken.serverPort() + 1)))
            return taken.serverPort();
        taken.close();
    }
    return 0;
}

TEST(HttpPortChoice, AnotherKelvorasPortGivesWayToTheNextFreeOne) {
    QTcpServer kelvora;
    QTcpServer other;
    const quint16 port = HoldTwoPorts(kelvora, other);
    ASSERT_NE(port, 0);
    const ListenAddress asked{QHostAddress(QHostAddress::LocalHost), port};
    QTemporaryDir folder;
    std::vector<quint16> askedAbout;
    HttpPortRules rules;
    rules.LockPath = folder.filePath(QStringLiteral("http-ports.lock"));
    rules.KelvoraOn = [&](quint16 holding) -> std::optional<QString> {
        askedAbout.push_back(holding);
        if (holding == port)
            return QStringLiteral("Kelvora \"a\" (process 42)");
        return std::nullopt;
    };

    // Taken by a Kelvora of this user: the one after it is taken too (by
    // another program), so the page is on the one after that.
    QTcpServer page;
    const HttpPortChoice choice = ListenForPage(page, asked, rules);
    ASSERT_TRUE(choice.Listening) << choice.Error.toStdString();
    const auto third = static_cast<quint16>(port + 2);
    if (page.serverPort() == third) {
        EXPECT_EQ(choice.Note, QStringLiteral("--http 127.0.0.1:%1: the port is taken by Kelvora "
                                              "\"a\" (process 42); the page is on port %2 instead")
                                   .arg(port)
                                   .arg(third));
    }
    EXPECT_GT(page.serverPort(), port + 1);
    EXPECT_EQ(askedAbout, std::vector<quint16>{port});
    EXPECT_TRUE(QFile::exists(rules.LockPath));

    // Taken by any other program: an error that says so, and nothing listens.
    QTcpServer refused;
    const HttpPortChoice error =
        ListenForPage(refused, ListenAddress{asked.Host, static_cast<quint16>(port + 1)}, rules);
    EXPECT_FALSE(error.Listening);
    EXPECT_FALSE(refused.isListening());
    EXPECT_EQ(error.Error, QStringLiteral("--http 127.0.0.1:%1: cannot listen: the port is in use "
                                          "by another program (no Kelvora of yours holds it); "
                                          "give another with --http HOST:PORT")
                               .arg(port + 1));
    // Without the rules to tell, a port in use is an error whoever holds it.
    EXPECT_FALSE(ListenForPage(refused, asked, HttpPortRules{}).Listening);
    // A port given free is taken as it is, with nothing to say.
    kelvora.close();
    QTcpServer again;
    const HttpPortChoice free = ListenForPage(again, asked, rules);
    EXPECT_TRUE(free.Listening);
    EXPECT_EQ(again.serverPort(), port);
    EXPECT_EQ(free.Note, QString());
}

HostRun Listed(const QString& name, const QString& url, bool publicView) {
    HostRun run;
    run.Name = name;
    run.Port.UsbPort = name == QStringLiteral("1-2") ? "1-2" : "";
    if (!url.isEmpty())
        run.PageUrl = url;
    run.State = RunStateRecord{};
    run.State->Model = QStringLiteral("Heater Module");
    run.State->Link = QStringLiteral("RUNNING");
    run.State->Channels = {{1, 21.5, false, 1'797'000'000'000}};
    run.State->SetPoint = 30.0;
    run.State->PublicView = publicView;
    return run;
}

TEST(RunsJson, EachViewerSeesWhatItMayAndALinkItCanFollow) {
    const std::vector<HostRun> runs{
        Listed(QString(), QStringLiteral("http://lab-pc:8250/"), true),
        Listed(QStringLiteral("1-2"), QStringLiteral("http://127.0.0.1:8251/"), false),
        Listed(QStringLiteral("bench"), QString(), false)};
    // From afar without the token: the state of a run open to view from
    // anywhere only; a page on every address linked at the host the viewer
    // reached this one by.
    const QJsonArray far = RunsJson(runs, RunsViewer{QStringLiteral("1-2"), false, "192.0.2.7:8251",
                                                     QStringLiteral("lab-pc")})
                               .value("runs")
                               .toArray();
    ASSERT_EQ(far.size(), 3);
    EXPECT_EQ(far[0].toObject().value("url").toString(), "http://192.0.2.7:8250/");
    EXPECT_EQ(far[0].toObject().value("state").toObject().value("model").toString(),
              "Heater Module");
    EXPECT_FALSE(far[0].toObject().value("self").toBool());
    EXPECT_TRUE(far[1].toObject().value("self").toBool());
    EXPECT_TRUE(far[1].toObject().value("state").isNull());
    EXPECT_EQ(far[1].toObject().value("usb_port").toString(), "1-2");
    EXPECT_TRUE(far[2].toObject().value("url").isNull());
    EXPECT_TRUE(far[2].toObject().value("usb_port").isNull());

    // With the token (or on the loopback) every state.
    const QJsonArray near =
        RunsJson(runs, RunsViewer{QString(), true, "127.0.0.1:8250", QStringLiteral("lab-pc")})
            .value("runs")
            .toArray();
    EXPECT_TRUE(near[0].toObject().value("self").toBool());
    EXPECT_EQ(near[0].toObject().value("url").toString(), "http://127.0.0.1:8250/");
    EXPECT_EQ(QJsonDocument(near[2].toObject().value("state").toObject()),
              QJsonDocument::fromJson(R"({"model":"Heater Module","link":"RUNNING","setpoint":30,
                  "readings":[{"channel":1,"celsius":21.5,"open":false,"time":1797000000000}]})"));

    // A Host header that is no host keeps the address the run gave.
    for (const char* host : {"", "evil.example/path", "user@evil.example", "[::1"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(LinkForViewer(QStringLiteral("http://lab-pc:8250/"),
                                RunsViewer{QString(), true, host, QStringLiteral("lab-pc")}),
                  "http://lab-pc:8250/");
    }
    EXPECT_EQ(LinkForViewer(QStringLiteral("https://LAB-PC:8443/"),
                            RunsViewer{QString(), true, "[::1]:8250", QStringLiteral("lab-pc")}),
              "https://[::1]:8443/");
}

TEST(RunsJson, TheApiAnswersFromTheRecordsUnderTheViewingRule) {
    QTemporaryDir home;
    test::RunRig rig;
    LiveHistory history{rig.Run};
    int asked = 0;
    WebRemote::Setup setup{
        rig.Run, nullptr, history.History(), QStringLiteral("1-2"), QStringLiteral("1.7.0"),
        nullptr};
    setup.Runs = [&] {
        ++asked;
        return std::vector<HostRun>{Listed(QStringLiteral("1-2"), QString(), false),
                                    Listed(QStringLiteral("oven"), QString(), false)};
    };
    WebRemote web(setup);
    ASSERT_EQ(
        web.Start(
            WebOptions{ListenAddress{QHostAddress(QHostAddress::LocalHost), 0}, false, {}, {}},
            home.filePath(QStringLiteral("http-token")), {}),
        QString());
    QNetworkAccessManager client;
    const auto ask = [&](const QByteArray& method) {
        QNetworkReply* reply =
            client.sendCustomRequest(QNetworkRequest(QUrl(web.Url() + "api/runs")), method);
        test::PumpUntil([reply] { return reply->isFinished(); }, 10'000);
        const auto answer =
            std::make_pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                           QJsonDocument::fromJson(reply->readAll()).object());
        reply->deleteLater();
        return answer;
    };
    const auto [status, json] = ask("GET");
    ASSERT_EQ(status, 200);
    const QJsonArray runs = json.value("runs").toArray();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_TRUE(runs[0].toObject().value("self").toBool());
    EXPECT_EQ(runs[1].toObject().value("state").toObject().value("setpoint").toDouble(), 30.0);
    EXPECT_EQ(ask("POST").first, 405);
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace kelvora
