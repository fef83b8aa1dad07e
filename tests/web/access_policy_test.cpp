// Who may view and who may control: the loopback, other addresses, the
// public view, and the limit on wrong tokens.
#include "web/access_policy.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

const QByteArray Token = "00112233445566778899aabbccddeeff";

struct Rig {
    explicit Rig(bool publicView = false) : Policy(Token, publicView, [this] { return Now; }) {}
    AccessVerdict Check(const char* peer, const char* host, std::optional<QByteArray> offered,
                        Access needed = Access::View) {
        return Policy.Check(QHostAddress(QString::fromLatin1(peer)), host, offered, needed);
    }
    std::int64_t Now = 1'000'000;
    AccessPolicy Policy;
};

TEST(AccessPolicy, ViewingWithoutTheTokenOnlyFromTheLoopbackByALoopbackName) {
    struct Case {
        const char* Peer;
        const char* Host;
        bool Allowed;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1:8250", true},
        {"127.0.0.1", "localhost:8250", true},
        {"127.0.0.1", "LocalHost", true},
        {"::1", "[::1]:8250", true},
        {"::ffff:127.0.0.1", "127.0.0.1:8250", true},
        // Another loopback address speaks for someone else (a container, a proxy).
        {"127.0.0.2", "127.0.0.1:8250", false},
        {"192.168.1.7", "192.168.1.2:8250", false},
        // A name of another site that points at this machine.
        {"127.0.0.1", "evil.example:8250", false},
        {"127.0.0.1", "", false},
        {"127.0.0.1", "[::1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Peer) + " " + c.Host);
        Rig rig;
        const AccessVerdict view = rig.Check(c.Peer, c.Host, std::nullopt);
        EXPECT_EQ(view.Allowed, c.Allowed);
        EXPECT_FALSE(view.Control);
        EXPECT_EQ(view.Status, c.Allowed ? 0 : 401);
        // Control needs the token from anywhere, and the token opens everything.
        EXPECT_EQ(rig.Check(c.Peer, c.Host, std::nullopt, Access::Control).Status, 401);
        const AccessVerdict withToken = rig.Check(c.Peer, c.Host, Token, Access::Control);
        EXPECT_TRUE(withToken.Allowed && withToken.Control);
    }
}

TEST(AccessPolicy, PublicViewOpensViewingButNotControl) {
    Rig rig(true);
    EXPECT_TRUE(rig.Check("192.168.1.7", "lab:8250", std::nullopt).Allowed);
    EXPECT_EQ(rig.Check("192.168.1.7", "lab:8250", std::nullopt, Access::Control).Status, 401);
    // A wrong token is wrong even where none is needed.
    EXPECT_EQ(rig.Check("192.168.1.7", "lab:8250", QByteArray("nope")).Status, 401);
}

TEST(AccessPolicy, FiveWrongTokensAMinuteThenEvenTheRightOneWaits) {
    Rig rig;
    for (int i = 0; i < 5; ++i) {
        rig.Now += 1000;
        EXPECT_EQ(rig.Check("192.168.1.7", "h", QByteArray("wrong")).Status, 401) << i;
    }
    rig.Now += 1000;
    const AccessVerdict blocked = rig.Check("192.168.1.7", "h", Token, Access::Control);
    EXPECT_EQ(blocked.Status, 429);
    EXPECT_FALSE(blocked.Allowed);
    // The first wrong one was 5 s ago: a minute after it, one more try.
    EXPECT_EQ(blocked.RetryAfterSeconds, 55);
    // Another address, and viewing without a token, are not held up.
    EXPECT_TRUE(rig.Check("192.168.1.8", "h", Token).Allowed);
    EXPECT_TRUE(rig.Check("127.0.0.1", "localhost", std::nullopt).Allowed);

    rig.Now += 55'000;
    EXPECT_TRUE(rig.Check("192.168.1.7", "h", Token, Access::Control).Allowed);
    // Still four wrong ones within the minute: one more and it waits again.
    EXPECT_EQ(rig.Check("192.168.1.7", "h", QByteArray("wrong")).Status, 401);
    EXPECT_EQ(rig.Check("192.168.1.7", "h", Token).Status, 429);
}

TEST(AccessPolicy, AnIpv6HostCountsWithItsNetwork) {
    Rig rig;
    for (int i = 1; i <= 5; ++i)
        rig.Check(QStringLiteral("2001:db8::%1").arg(i).toLatin1().constData(), "h",
                  QByteArray("x"));
    EXPECT_EQ(rig.Check("2001:db8::99", "h", Token).Status, 429);
    EXPECT_TRUE(rig.Check("2001:db8:0:1::1", "h", Token).Allowed);
}

} // namespace
} // namespace kelvora
