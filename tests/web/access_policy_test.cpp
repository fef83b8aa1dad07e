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

TEST(AccessPolicy, FiveWrongTokensAMinuteThenTheWrongOnesWait) {
    Rig rig;
    for (int i = 0; i < 5; ++i) {
        rig.Now += 1000;
        EXPECT_EQ(rig.Check("192.168.1.7", "h", QByteArray("wrong")).Status, 401) << i;
    }
    rig.Now += 1000;
    const AccessVerdict blocked = rig.Check("192.168.1.7", "h", QByteArray("wrong"));
    EXPECT_EQ(blocked.Status, 429);
    EXPECT_FALSE(blocked.Allowed);
    EXPECT_TRUE(blocked.Why.startsWith(QStringLiteral("the token is wrong")))
        << blocked.Why.toStdString();
    // The first wrong one was 5 s ago, the second 4 s: a minute after that.
    EXPECT_EQ(blocked.RetryAfterSeconds, 56);
    // Another address, and viewing without a token, are not held up.
    EXPECT_EQ(rig.Check("192.168.1.8", "h", QByteArray("wrong")).Status, 401);
    EXPECT_TRUE(rig.Check("127.0.0.1", "localhost", std::nullopt).Allowed);

    // Guessing on keeps the address blocked; a minute without a wrong one ends it.
    rig.Now += 30'000;
    EXPECT_EQ(rig.Check("192.168.1.7", "h", QByteArray("wrong")).Status, 429);
    rig.Now += 60'000;
    EXPECT_EQ(rig.Check("192.168.1.7", "h", QByteArray("wrong")).Status, 401);
}

TEST(AccessPolicy, TheRightTokenIsNeverHeldUpByWrongOnes) {
    // Every process of this machine shares the loopback: one that guesses
    // costs the token's holders nothing, for the API and the live hello alike.
    for (const char* peer : {"127.0.0.1", "::1", "192.168.1.7"}) {
        SCOPED_TRACE(peer);
        Rig rig;
        for (int i = 0; i < 50; ++i)
            rig.Check(peer, "localhost", QByteArray("0000000000000000"), Access::Control);
        ASSERT_EQ(rig.Check(peer, "localhost", QByteArray("0"), Access::Control).Status, 429);
        const AccessVerdict control = rig.Check(peer, "localhost", Token, Access::Control);
        EXPECT_TRUE(control.Allowed && control.Control);
        EXPECT_EQ(control.Status, 0);
        EXPECT_TRUE(rig.Check(peer, "localhost", Token, Access::View).Control);
        // Nor does the right one clear the count for the guesser.
        EXPECT_EQ(rig.Check(peer, "localhost", QByteArray("0"), Access::Control).Status, 429);
    }
}

TEST(AccessPolicy, AnIpv6HostCountsWithItsNetwork) {
    Rig rig;
    for (int i = 1; i <= 5; ++i)
        rig.Check(QStringLiteral("2001:db8::%1").arg(i).toLatin1().constData(), "h",
                  QByteArray("x"));
    EXPECT_EQ(rig.Check("2001:db8::99", "h", QByteArray("x")).Status, 429);
    EXPECT_EQ(rig.Check("2001:db8:0:1::1", "h", QByteArray("x")).Status, 401);
}

} // namespace
} // namespace kelvora
