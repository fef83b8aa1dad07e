// Where the control socket lives, who may open it, one Kelvora per path, and
// the TCP address.
#include "listen_address/listen_address.h"
#include "remote/control_server.h"
#include "remote/control_socket_claim.h"
#include "remote/control_socket_path.h"
#include "remote/support/remote_rig.h"

#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvora {
namespace {

using test::RemoteRig;
using test::TestClient;

// Sets an environment variable for the life of a test; unset when empty.
class ScopedEnv {
public:
    // The old value and its presence are read in the initialiser list, before the body changes the
    // variable, so the destructor has both to put back.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Nested objects undo themselves in reverse order: where `deep` overrides `runtime` in the
    // same test, the value of `runtime` comes back first, then the one from before the test.
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not a copy of the text, so the name must outlive the object; the tests
    // here pass string literals.
    const char* m_name;
    QByteArray m_old;
    // qgetenv gives an empty array both for an unset variable and for one set to nothing; this
    // flag tells them apart when restoring.
    bool m_had;
};

// Permission bits of a path, with the file type masked off so that the result compares directly
// with an octal mode. The struct starts zeroed, so a path that does not exist gives 0 and fails
// the comparison instead of yielding garbage.
mode_t Mode(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(ControlSocketPath, UnderTheRuntimeFolderByName) {
    const ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    // The rows sit on the edges of the name rule: 64 characters pass and 65 do not, a digit may
    // come first and a dot may follow, but a leading dot, a slash or a space is refused.
    struct Row {
        QString name;
        QString path;
        // A row's {} is a null QString, which compares equal to an empty one, so it stands for "no
        // error" or "no path".
        QString error;
    } const rows[] = {
        {{}, "/run/user/1000/kelvora/control", {}},
        {"bench-2", "/run/user/1000/kelvora/bench-2/control", {}},
        {QString(64, 'n'), "/run/user/1000/kelvora/" + QString(64, 'n') + "/control", {}},
        {"1-2.3", "/run/user/1000/kelvora/1-2.3/control", {}},
        {"../x", {}, "the name '../x' is not 1 to 64 letters, digits, -, _ and . (not first), other than control"},
        {"..", {}, "the name '..' is not 1 to 64 letters, digits, -, _ and . (not first), other than control"},
        {"a b", {}, "the name 'a b' is not 1 to 64 letters, digits, -, _ and . (not first), other than control"},
        {QString(65, 'n'),
         {},
         "the name '" + QString(65, 'n') +
             "' is not 1 to 64 letters, digits, -, _ and . (not first), other than control"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const ControlSocketPath where = LocateControlSocket(row.name);
        EXPECT_EQ(where.Path, row.path);
        EXPECT_EQ(where.Error, row.error);
        // The variable names a usable folder in all rows, so there is no note, even where the name
        // is refused.
        EXPECT_EQ(where.Note, QString());
    }

    // 61 bytes of folder, 9 for "/kelvora/", 64 of name and 8 for "/control" make 142, over the
    // limit of 107. The same name passed above, where the folder has 14 bytes and the path 95, so
    // it is the length that is refused here, not the name.
    const ScopedEnv deep("XDG_RUNTIME_DIR", "/" + QByteArray(60, 'd'));
    EXPECT_EQ(LocateControlSocket(QString(64, 'n')).Error,
              "the control socket path /" + QString(60, 'd') + "/kelvora/" + QString(64, 'n') +
                  "/control is longer than the 107 bytes a local socket allows");
}

TEST(ControlSocketPath, WithoutXdgRuntimeDirQtsRuntimeFolderStandsIn) {
    // The empty value unsets the variable; the relative one leaves it set to something that cannot
    // serve as a folder. Both must end in the same fallback.
    for (const QByteArray& unusable : {QByteArray(), QByteArray("relative/dir")}) {
        const ScopedEnv runtime("XDG_RUNTIME_DIR", unusable);
        const ControlSocketPath where = LocateControlSocket();
        // Asked while the override is still in force, so Qt works out its folder from the same
        // environment as the call under test.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        EXPECT_EQ(where.Path, folder + "/kelvora/control");
        EXPECT_EQ(where.Note, "XDG_RUNTIME_DIR is not set to a folder; the control socket is in " +
                                  folder + " instead");
    }
}

TEST(ControlSocketClaim, OnlyTheUserMayOpenIt) {
    RemoteRig remote;
    ASSERT_EQ(remote.Error, QString());
    EXPECT_EQ(remote.Server.SocketPath(), remote.SocketPath());
    EXPECT_EQ(Mode(remote.Runtime.path() + "/kelvora"), 0700u);
    EXPECT_EQ(Mode(remote.SocketPath()), 0600u);

    ControlServer named(remote.Rig.Run, QStringLiteral("1.7.0"));
    ASSERT_EQ(named.Listen(QStringLiteral("left")), QString());
    EXPECT_EQ(Mode(remote.Runtime.path() + "/kelvora/left"), 0700u);

    // A folder someone opened up is made private again.
    named.Close();
    ::chmod(QFile::encodeName(remote.Runtime.path() + "/kelvora/left").constData(), 0755);
    // The folder already exists with mode 0755, so 0700 afterwards shows that Listen sets the mode
    // itself and does not rely on creating the folder.
    ASSERT_EQ(named.Listen(QStringLiteral("left")), QString());
    EXPECT_EQ(Mode(remote.Runtime.path() + "/kelvora/left"), 0700u);
}

TEST(ControlSocketClaim, ASecondKelvoraForThePathIsRefusedAndTold) {
    RemoteRig remote;
    ASSERT_EQ(remote.Error, QString());
    ControlServer second(remote.Rig.Run, QStringLiteral("1.7.0"));
    EXPECT_EQ(second.Listen(),
              "Kelvora is already running with its control socket at " + remote.SocketPath() +
                  "; close it first, or start this one with --name NAME to run both");
    // A refused Listen leaves no path behind, and the same object can be asked again with another
    // name, as below.
    EXPECT_EQ(second.SocketPath(), QString());
    // The first goes on serving; another name is another path.
    TestClient client(remote.SocketPath());
    // STARTING, because the rig's run has not been started; the server answers before that.
    EXPECT_EQ(client.Ask("STAT?"), "STARTING");
    EXPECT_EQ(second.Listen(QStringLiteral("other")), QString());

    // When the first closes, its socket and lock go, and the path is free.
    remote.Server.Close();
    EXPECT_FALSE(QFileInfo::exists(remote.SocketPath()));
    EXPECT_FALSE(QFileInfo::exists(remote.SocketPath() + ".lock"));
    // Called while this server still listens as "other", with no Close in between.
    EXPECT_EQ(second.Listen(), QString());
}

TEST(ControlSocketClaim, TheProcessOfAClaimIsFoundAsItsRunsName) {
    QTemporaryDir runtime;
    const QString folder = runtime.path() + "/kelvora";
    ControlSocketClaim unnamed;
    // Three results are told apart below: no value for no claim, an empty string for the unnamed
    // run, and the folder's name for a named one.
    ControlSocketClaim named;
    // Nothing claimed yet, and a folder that is not a run's name.
    EXPECT_EQ(ClaimedRunName(folder, ::getpid()), std::nullopt);
    ASSERT_TRUE(QDir().mkpath(folder + "/not a name"));
    // A real lock held by this very process, so the folder's name is the one reason to pass it
    // over. It stays held to the end of the test, also during the last check.
    QLockFile odd(folder + "/not a name/control.lock");
    ASSERT_TRUE(odd.tryLock(0));
    EXPECT_EQ(ClaimedRunName(folder, ::getpid()), std::nullopt);

    ASSERT_EQ(named.Claim(folder + "/oven-a/control"), QString());
    EXPECT_EQ(ClaimedRunName(folder, ::getpid()), QString("oven-a"));
    EXPECT_EQ(ClaimedRunName(folder, ::getpid() + 1), std::nullopt);
    ASSERT_EQ(unnamed.Claim(folder + "/control"), QString());
    // Both claims are held now, and the unnamed one is reported.
    EXPECT_EQ(ClaimedRunName(folder, ::getpid()), QString());
    unnamed.Release();
    named.Release();
    EXPECT_EQ(ClaimedRunName(folder, ::getpid()), std::nullopt);
}

TEST(ControlSocketClaim, AStaleSocketIsTakenOver) {
    QTemporaryDir runtime;
    const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QString path = runtime.path() + "/kelvora/control";
    // What a Kelvora that was killed leaves: a socket file nobody listens on,
    // and a lock file of a process that is gone.
    QDir().mkpath(runtime.path() + "/kelvora");
    // Binding creates the socket file and closing the descriptor does not remove it, which leaves
    // the file as a killed process would.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, QFile::encodeName(path).constData());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    QByteArray lockText;
    {
        // Qt's own lock file, then given a process that no longer runs.
        QLockFile live(path + ".lock");
        // The text has to be read while the lock is held, since QLockFile removes its file when it
        // goes out of scope.
        ASSERT_TRUE(live.tryLock(0));
        QFile file(path + ".lock");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        lockText = file.readAll();
    }
    QFile lock(path + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The first line is the process id, and the rest is kept as Qt wrote it, host name included,
    // because Qt checks a process id only for a lock from the same host. "1234\napp\nhost\n"
    // becomes "2147483646\napp\nhost\n", an id above what Linux hands out.
    lock.write("2147483646" + lockText.mid(lockText.indexOf('\n')));
    // Closing flushes the text to disk before Listen reads the lock file.
    lock.close();

    test::RunRig rig;
    ControlServer server(rig.Run, QStringLiteral("1.7.0"));
    ASSERT_EQ(server.Listen(), QString());
    TestClient client(path);
    // An answer shows that the path leads to the new server and not to the dead socket file.
    EXPECT_EQ(client.Ask("STAT?"), "STARTING");
}

TEST(ControlSocketClaim, BadNamesAndAddressesServeNothing) {
    RemoteRig remote;
    ControlServer server(remote.Rig.Run, QStringLiteral("1.7.0"));
    EXPECT_EQ(
        server.Listen(QStringLiteral("a/b")),
        "No control socket: the name 'a/b' is not 1 to 64 letters, digits, -, _ and . (not first), other than control");
    // A TCP address that fails takes the local socket down with it.
    EXPECT_EQ(server.Listen(QStringLiteral("tcp"), QStringLiteral("localhost:http")),
              "--listen localhost:http: 'http' is not a port number (0 to 65535)");
    EXPECT_EQ(server.SocketPath(), QString());
    EXPECT_FALSE(QFileInfo::exists(remote.Runtime.path() + "/kelvora/tcp/control"));
    // Port 0 lets the system choose a free port, so the test does not depend on a fixed one. The
    // name "tcp" can be used again because the failed attempt left nothing claimed.
    ASSERT_EQ(server.Listen(QStringLiteral("tcp"), QStringLiteral("0")), QString());
    ControlServer clash(remote.Rig.Run, QStringLiteral("1.7.0"));
    // The port really bound, not the 0 asked for; given alone to the second server, it meets the
    // first on the default host 127.0.0.1.
    const QString port = QString::number(server.TcpAddress()->Port);
    EXPECT_EQ(clash.Listen(QStringLiteral("clash"), port),
              "Cannot serve the control protocol on TCP at 127.0.0.1:" + port +
                  ": The bound address is already in use");
}

TEST(ListenAddress, HostAndPortEachWithItsDefault) {
    const QString hint = QStringLiteral(" is not an IP address (such as 127.0.0.1, 0.0.0.0 or "
                                        "[::1]; host names are not looked up)");
    // Text without a colon is a port if it looks like a number, signed ones included, and a host
    // otherwise. A missing host before a colon takes the default, but a missing port after one is
    // an error. IPv6 needs brackets: "::1:5025" is refused whole, not split into ::1 and 5025.
    struct Row {
        QString text;
        QString address;
        QString error;
    } const rows[] = {
        {"", "127.0.0.1:5025", {}},
        {"5026", "127.0.0.1:5026", {}},
        {"0", "127.0.0.1:0", {}},
        {":5026", "127.0.0.1:5026", {}},
        {"localhost", "127.0.0.1:5025", {}},
        {"LOCALHOST:5025", "127.0.0.1:5025", {}},
        {"0.0.0.0", "0.0.0.0:5025", {}},
        {"192.0.2.7:65535", "192.0.2.7:65535", {}},
        {"[::1]", "[::1]:5025", {}},
        {"[::]:5025", "[::]:5025", {}},
        {"65536", {}, "--listen 65536: '65536' is not a port number (0 to 65535)"},
        {"-1", {}, "--listen -1: '-1' is not a port number (0 to 65535)"},
        {"+80", {}, "--listen +80: '+80' is not a port number (0 to 65535)"},
        {"5025:", {}, "--listen 5025:: '' is not a port number (0 to 65535)"},
        {"[::1]:", {}, "--listen [::1]:: '' is not a port number (0 to 65535)"},
        {"example.org:80", {}, "--listen example.org:80: 'example.org'" + hint},
        {"example.org", {}, "--listen example.org: 'example.org'" + hint},
        {"::1", {}, "--listen ::1: '::1'" + hint},
        {"::1:5025", {}, "--listen ::1:5025: '::1:5025'" + hint},
        {"[::1", {}, "--listen [::1: '[::1'" + hint},
        {"[::1]x:80", {}, "--listen [::1]x:80: '[::1]x'" + hint},
        {"[127.0.0.1]:80", {}, "--listen [127.0.0.1]:80: '[127.0.0.1]'" + hint},
        {"[fe80::1%eth0]", {}, "--listen [fe80::1%eth0]: '[fe80::1%eth0]'" + hint},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const ParsedListenAddress parsed = ParseListenAddress(row.text, QStringLiteral("--listen"), DefaultControlPort);
        // A refused text has no address, which is turned into an empty string to match the row's
        // {}.
        EXPECT_EQ(parsed.Address ? parsed.Address->Text() : QString(), row.address);
        EXPECT_EQ(parsed.Error, row.error);
    }
}

} // namespace
} // namespace kelvora
