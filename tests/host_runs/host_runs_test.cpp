/*
 * Checks that live runs are found from the records beside their control sockets, that runs with a
 * page become Prometheus targets, and that a TCP port can be traced to the run whose process
 * listens on it. The fixture gives a test a runtime folder of its own; records are written there
 * first and the search then reads them back. A run is found while its port record is held, so the
 * holding objects have to stay in scope until the search is over. The tests of target labels and
 * of the kernel's socket table need no folder and work on values built in place.
 */
#include "host_runs/host_runs.h"
#include "host_runs/kelvora_on_port.h"
#include "host_runs/prometheus_targets.h"
#include "host_runs/small_file.h"
#include "host_runs/tcp_listeners.h"
#include "remote/control_socket_claim.h"
#include "remote/port_record.h"
#include "web/http_url_record.h"

#include <QDir>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

class HostRunsFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_runtime.isValid()); }
    // Makes the folder as well as the path, so a record can be written beside the socket at once.
    // No name gives "control" in the runtime folder itself, "bench" gives "bench/control".
    QString Socket(const QString& name = {}) const {
        QDir(m_runtime.path()).mkpath(name.isEmpty() ? QStringLiteral(".") : name);
        return m_runtime.filePath(name.isEmpty() ? QStringLiteral("control")
                                                 : name + QStringLiteral("/control"));
    }
    // A run's records beside its socket, as a Kelvora leaves them.
    static void Keep(const QString& socket, const QString& url, const RunStateRecord& state) {
        QString error;
        if (!url.isEmpty()) {
            ASSERT_TRUE(WriteHttpUrlRecord(HttpUrlRecordPath(socket), url, error))
                << error.toStdString();
        }
        ASSERT_EQ(ReplaceFile(RunStateRecordPath(socket), WriteRunStateRecord(state)), QString());
    }
    // Gives an equal record each time for the same model, so a test can compare what the search
    // read back with a second call.
    static RunStateRecord State(const QString& model) {
        RunStateRecord state;
        state.Model = model;
        state.Link = QStringLiteral("RUNNING");
        state.Channels = {{1, 21.5, false, 1'797'000'000'000}};
        state.SetPoint = 20.0;
        return state;
    }
    // Deleted with its contents when the fixture goes; googletest builds a new fixture for each
    // test, so no records carry over to the next.
    QTemporaryDir m_runtime;
};

TEST_F(HostRunsFolder, EachLiveRunWithItsPageAndStateAndNoneThatEnded) {
    // Held until the test ends: were it destroyed before the search, this run would look like the
    // killed one below.
    HeldPortRecord unnamed(Socket());
    ASSERT_EQ(unnamed.Write({"1-1", "/dev/ttyUSB0"}), QString());
    Keep(Socket(), QStringLiteral("http://127.0.0.1:8250/"),
         State(QStringLiteral("Heater Module")));
    HeldPortRecord bench(Socket(QStringLiteral("bench")));
    ASSERT_EQ(bench.Write({"", "/dev/pts/3"}), QString());
    // A run without --http, and with a state record that is none.
    ASSERT_EQ(ReplaceFile(RunStateRecordPath(Socket(QStringLiteral("bench"))), "{\"version\":1"),
              QString());

    // One that was killed: its records stay on disk, its port record unlocked.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Left undeleted on purpose, and the child ends by _exit, so no destructor tidies up. The
        // kernel drops the lock with the process while the files stay. The exit status carries the
        // result of Write back to the parent.
        auto* record = new HeldPortRecord(Socket(QStringLiteral("killed")));
        Keep(Socket(QStringLiteral("killed")), QStringLiteral("http://127.0.0.1:8252/"),
             State(QStringLiteral("Heat/Cool Module")));
        ::_exit(record->Write({"1-3", "/dev/ttyUSB2"}).isEmpty() ? 0 : 1);
    }
    int status = 0;
    // The search has to come after this wait, since the child holds its lock until it has ended.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const std::vector<HostRun> runs = FindHostRuns(m_runtime.path());
    // Three runs left records, but only the two still held by this process count. The checks by
    // index rely on the unnamed run coming before "bench".
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Name, QString());
    EXPECT_EQ(runs[0].SocketPath, Socket());
    EXPECT_EQ(runs[0].PageUrl, QStringLiteral("http://127.0.0.1:8250/"));
    EXPECT_EQ(runs[0].State, State(QStringLiteral("Heater Module")));
    EXPECT_EQ(runs[1].Name, QStringLiteral("bench"));
    EXPECT_EQ(runs[1].Port, (PortRecord{"", "/dev/pts/3"}));
    // No page record and an unreadable state record leave these two empty; neither keeps the run
    // out of the list.
    EXPECT_FALSE(runs[1].PageUrl);
    EXPECT_FALSE(runs[1].State);

    // Only the runs with a page are Prometheus' targets.
    EXPECT_EQ(QJsonDocument::fromJson(PrometheusTargetsJson(runs, QStringLiteral("lab3"))),
              QJsonDocument::fromJson(R"([{"targets":["127.0.0.1:8250"],
                 "labels":{"host":"lab3","usb_port":"1-1","module_model":"Heater Module"}}])"));
}

// A label appears only where its value is known: "run" for a named run, "usb_port" for a known USB
// port, "module_model" for a run with a state. "__scheme__" is given for https and left out for
// http. The third run has no page and so gives no target. Both sides are parsed first, so spacing
// and key order do not matter.
TEST(PrometheusTargets, LabelsAndSchemeOfEachPage) {
    std::vector<HostRun> runs(3);
    runs[0].Name = QStringLiteral("1-2.3");
    runs[0].Port.UsbPort = "1-2.3";
    runs[0].PageUrl = QStringLiteral("https://lab-pc:8443/");
    runs[1].Name = QStringLiteral("oven");
    runs[1].PageUrl = QStringLiteral("http://[::1]:8251/");
    runs[1].State = RunStateRecord{};
    runs[1].State->Model = QStringLiteral("Heat/Cool Module");
    runs[2].Name = QStringLiteral("no-page");
    EXPECT_EQ(QJsonDocument::fromJson(PrometheusTargetsJson(runs, QStringLiteral("lab-pc"))),
              QJsonDocument::fromJson(R"([
        {"targets":["lab-pc:8443"],
         "labels":{"host":"lab-pc","run":"1-2.3","usb_port":"1-2.3","__scheme__":"https"}},
        {"targets":["[::1]:8251"],
         "labels":{"host":"lab-pc","run":"oven","module_model":"Heat/Cool Module"}}])"));
    // With no runs the result is still a JSON array, not an empty text. This one is compared as
    // text, so its line break counts.
    EXPECT_EQ(PrometheusTargetsJson({}, QStringLiteral("lab-pc")).trimmed(), QByteArray("[\n]"));
}

TEST(TcpListeners, TheListeningSocketsOfAPortFromTheKernelsTable) {
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:203A 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 111 1 0000000000000000 100 0 0 10 0\n"
        "   1: 00000000:203A 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 "
        "       0 222 1 0000000000000000 100 0 0 10 0\n"
        // A connection to the port, not a listener.
        "   2: 0100007F:203A 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000 "
        "       0 333 1 0000000000000000 20 4 30 10 -1\n"
        // Another port; a line cut short; an inode of none.
        "   3: 0100007F:203B 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 444 1\n"
        "   4: 0100007F:203A 00000000:0000 0A\n"
        "   5: 0100007F:203A 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 0 1\n"
        // IPv6, as tcp6 has it.
        "   6: 00000000000000000000000001000000:203A 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1000        0 555 1\n";
    // Ports in the table are hexadecimal: 203A is 2 * 4096 + 3 * 16 + 10 = 8250. State 0A marks a
    // listener, so row 2 with state 01 drops out; row 4 ends before its inode and row 5 has inode
    // 0. Rows 0, 1 and 6 remain, in table order.
    EXPECT_EQ(ListeningInodesIn(table, 0x203A), (std::vector<std::uint64_t>{111, 222, 555}));
    // Row 3 stops soon after its inode and still counts, as the inode is there to read.
    EXPECT_EQ(ListeningInodesIn(table, 0x203B), (std::vector<std::uint64_t>{444}));
    EXPECT_EQ(ListeningInodesIn(table, 80), std::vector<std::uint64_t>());
}

TEST_F(HostRunsFolder, TheKelvoraOnAPortIsTheRunWhoseProcessListensThere) {
    QTcpServer page;
    // Port 0 lets the kernel pick a free port, so the test does not collide with another program.
    ASSERT_TRUE(page.listen(QHostAddress::LocalHost, 0));
    const quint16 port = page.serverPort();
    EXPECT_FALSE(ProcessHoldsSocket(::getpid(), ListeningInodes(static_cast<quint16>(port + 1))));
    EXPECT_TRUE(ProcessHoldsSocket(::getpid(), ListeningInodes(port)));

    // Nobody's claim yet: whoever listens is some other program.
    EXPECT_FALSE(KelvoraListeningOn(m_runtime.path(), port));
    // This process claims a socket and keeps its record: it is that Kelvora.
    ControlSocketClaim claim;
    // Claim and record are for the same socket, "a", whose folder name becomes the holder's name
    // below.
    ASSERT_EQ(claim.Claim(Socket(QStringLiteral("a"))), QString());
    HeldPortRecord record(Socket(QStringLiteral("a")));
    // An empty port record is enough here: the holder is found without a USB port or a device
    // path.
    ASSERT_EQ(record.Write({}), QString());
    const std::optional<TcpPortHolder> holder = KelvoraListeningOn(m_runtime.path(), port);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->Name, QStringLiteral("a"));
    EXPECT_EQ(holder->Pid, ::getpid());
    // A port nobody listens on, or one it has let go of, has no holder.
    page.close();
    // The claim and the record are still held at this point, so they alone do not make a holder;
    // the process has to be listening too.
    EXPECT_FALSE(KelvoraListeningOn(m_runtime.path(), port));
}

} // namespace
} // namespace kelvora
