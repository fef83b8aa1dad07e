/*
 * Opens the serial driver where the open must fail, and checks the status, the handle and the text
 * left for the user. Open packs those three results into an OpenResult, and ExpectMentions looks
 * for fragments in the text. The cases are a missing path, a pty this process already holds, and a
 * node stripped of its permission bits. The last one runs in a forked child and comes back through
 * a pipe. One test skips the driver and asks FindPortHolder directly who has the device open.
 */
#include "link/serial/port_holder.h"
#include "link/serial/serial_port_driver.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace kelvora {
namespace {

using test::PtyPair;

struct OpenResult {
    FT_STATUS Status;
    FT_HANDLE Handle;
    std::string Detail;
};

// The handle starts at 0, so a nonzero value after a failure shows that the driver wrote to it.
// Taking the detail also empties it, so a later TakeErrorDetail on the same driver returns an
// empty string.
OpenResult Open(SerialPortDriver& driver) {
    FT_HANDLE handle = 0;
    const FT_STATUS status = driver.FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &handle);
    return {status, handle, driver.TakeErrorDetail()};
}

// Fragments may stand in any order, as each is searched for from the start of the detail.
void ExpectMentions(const std::string& detail, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        EXPECT_NE(detail.find(part), std::string::npos) << "\"" << part << "\" in: " << detail;
    EXPECT_EQ(detail.find('\n'), std::string::npos) << "one line: " << detail;
}

TEST(SerialPortOpen, AMissingPortIsNotFoundAndTheDetailSaysWhereToLook) {
    const std::string path = "/dev/kelvora-test-no-such-port";
    SerialPortDriver driver{path};
    const OpenResult result = Open(driver);
    EXPECT_EQ(result.Status, FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(result.Handle, 0u) << "the handle is written only on success";
    ExpectMentions(result.Detail, {path.c_str(), "No such file or directory", "plugged in"});
    EXPECT_EQ(driver.TakeErrorDetail(), "") << "reading the detail clears it";
}

TEST(SerialPortOpen, APortAnotherProgramHoldsIsBusyUntilItLetsGoAndTheDetailSaysWho) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // This driver keeps the port open through all the rows below, so each row's own driver meets a
    // port in use.
    auto holder = std::make_unique<SerialPortDriver>(pty.SlavePath());
    ASSERT_EQ(Open(*holder).Status, FT_OK);
    // The lock's owner is this process; a Kelvora run is named by the records
    // the program looks up.
    const std::string pid = "PID " + std::to_string(::getpid());
    const struct {
        std::optional<std::string> Run;
        std::string Says;
    } rows[] = {
        {std::nullopt, "the port is in use by " + pid + " (kelvora_serial_tests)."},
        {"bath-2", "the port is in use by Kelvora run bath-2 (" + pid + ")."},
        {"", "the port is in use by another Kelvora (" + pid + ")."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Says);
        SerialPortDriver driver{pty.SlavePath()};
        std::string asked;
        // No value means that no run is known, and the message falls back to the program's name.
        // An empty string means a Kelvora whose run has no name. The path is recorded to show
        // which port the driver asked about.
        driver.SetRunHolding([&](const std::string& path) {
            asked = path;
            return row.Run;
        });
        const OpenResult busy = Open(driver);
        EXPECT_EQ(busy.Status, FT_DEVICE_NOT_OPENED);
        EXPECT_EQ(busy.Handle, 0u);
        ExpectMentions(busy.Detail, {pty.SlavePath().c_str(), row.Says.c_str(), "Close"});
        EXPECT_EQ(asked, pty.SlavePath());
    }

    // Destroying the holder must release the port by itself, since the test makes no FT_Close
    // call.
    holder.reset();
    SerialPortDriver driver{pty.SlavePath()};
    EXPECT_EQ(Open(driver).Status, FT_OK);
}

TEST(SerialPortOpen, AHolderWithoutALockIsFoundByTheDeviceItHasOpen) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // Held under another name (a link), so no lock of this name exists.
    const int held = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    // The lookup has to run while the descriptor is open. It is closed before the assertions, so
    // the last lookup can show that nobody is found once it is gone.
    const std::optional<PortHolder> holder = FindPortHolder(pty.SlavePath());
    ::close(held);
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->Pid, ::getpid());
    EXPECT_EQ(holder->Program, "kelvora_serial_"); // the kernel's name, cut to 15
    EXPECT_FALSE(FindPortHolder(pty.SlavePath()).has_value());
}

// Opens `path` in a child process as an unprivileged user: root may open any
// node, so as root the child first becomes "nobody". The result comes back
// through a pipe.
OpenResult OpenAsUnprivilegedUser(const std::string& path) {
    int channel[2];
    if (::pipe(channel) != 0)
        return {0xFFFF, 0, "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        constexpr uid_t Nobody = 65534;
        // The order matters: after setuid the process may no longer change its groups, and a group
        // left over could still grant access to the port.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(2);
        SerialPortDriver driver{path};
        const OpenResult result = Open(driver);
        // Status 3 with the detail "a b" travels as "3 a b". The parent splits at the first space,
        // so spaces within the detail survive.
        const std::string message = std::to_string(result.Status) + " " + result.Detail;
        // The child leaves with _exit, so that the exit handlers and static destructors inherited
        // from the test program do not run a second time.
        const bool sent = ::write(channel[1], message.data(), message.size()) ==
                          static_cast<ssize_t>(message.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[512];
    // The read returns 0 only after every write end is closed, which is why the parent closes its
    // own first. Draining the pipe before waitpid also keeps a child with a long message from
    // blocking on a full pipe.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int exitStatus = 0;
    ::waitpid(child, &exitStatus, 0);
    // A failed fork is caught here too. The number shown is the raw wait status, so an exit code
    // of 2 appears as 512.
    if (child < 0 || !WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0)
        return {0xFFFF, 0, "child failed: " + std::to_string(exitStatus)};
    const std::size_t space = message.find(' ');
    return {static_cast<FT_STATUS>(std::stoul(message.substr(0, space))), 0,
            message.substr(space + 1)};
}

TEST(SerialPortOpen, APortWithoutPermissionNamesThePortAndTheFix) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // With mode 0 even the node's owner is refused, so the child fails whether or not it had to
    // change user.
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
    const OpenResult result = OpenAsUnprivilegedUser(pty.SlavePath());
    EXPECT_EQ(result.Status, FT_DEVICE_NOT_OPENED) << result.Detail;
    ExpectMentions(result.Detail, {pty.SlavePath().c_str(), "Permission denied", "udev rule",
                                   "dialout", "log in again"});
}

} // namespace
} // namespace kelvora
