// The token file: made once, kept, and refused when it is not the user's
// alone or holds no token; the page's address record for kelvora-cli.
#include "web/http_token.h"
#include "web/http_url_record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvora {
namespace {

// Exercises the token file and the address record on real files in temporary directories, which
// each QTemporaryDir removes as it goes out of scope. A test lets the code under test write a
// file, or plants one by hand, and then checks both the returned value and what is on disk. ModeOf
// reads the permission bits for that second check; for a missing file the zeroed struct gives 0,
// which cannot pass for 0600.
mode_t ModeOf(const QString& path) {
    struct stat info {};
    ::stat(path.toLocal8Bit().constData(), &info);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    return info.st_mode & 0777;
}

TEST(HttpToken, MadeOnFirstUseThenKept) {
    QTemporaryDir home;
    // Neither config nor kelvora exists yet, so the first call has to make the directories too.
    const QString path = home.filePath(QStringLiteral("config/kelvora/http-token"));
    const HttpTokenLookup first = LoadOrMakeHttpToken(path);
    ASSERT_TRUE(first.Token) << first.Error.toStdString();
    EXPECT_EQ(first.Token->size(), 32);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(LoadOrMakeHttpToken(path).Token, first.Token);
    EXPECT_EQ(ReadHttpToken(path).Token, first.Token);
    // Nothing is left beside it.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("config/kelvora"))).entryList(QDir::Files).size(),
              1);

    QTemporaryDir other;
    const QString otherPath = other.filePath(QStringLiteral("http-token"));
    EXPECT_NE(LoadOrMakeHttpToken(otherPath).Token, first.Token);
    EXPECT_FALSE(ReadHttpToken(other.filePath(QStringLiteral("none"))).Token);
}

TEST(HttpToken, AFileOpenToOthersOrWithoutATokenIsRefusedNotReplaced) {
    struct Case {
        QByteArray Text;
        mode_t Mode;
        const char* ErrorPart;
    };
    // The first two texts are well formed, so only the mode can refuse them; the others are 0600,
    // so only the text can. Upper case and 34 digits both fail.
    const Case cases[] = {
        {"00112233445566778899aabbccddeeff\n", 0644, "chmod 600"},
        {"00112233445566778899aabbccddeeff\n", 0640, "open to its group"},
        {"not a token\n", 0600, "holds no token"},
        {"00112233445566778899AABBCCDDEEFF\n", 0600, "holds no token"},
        {"00112233445566778899aabbccddeeff00\n", 0600, "holds no token"},
        {"", 0600, "holds no token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString() + " " + std::to_string(c.Mode));
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("http-token"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Text);
        // Closed first, so that the text is on disk when the lookup opens the path itself.
        file.close();
        ::chmod(path.toLocal8Bit().constData(), c.Mode);
        const HttpTokenLookup lookup = LoadOrMakeHttpToken(path);
        EXPECT_FALSE(lookup.Token);
        EXPECT_TRUE(lookup.Error.contains(QString::fromLatin1(c.ErrorPart)))
            << lookup.Error.toStdString();
        EXPECT_TRUE(lookup.Error.contains(path));
        // Opened again by name, so a file put in its place would show here too.
        file.open(QIODevice::ReadOnly);
        EXPECT_EQ(file.readAll(), c.Text); // left as it was
    }
}

// The target is a valid 0600 token file, which leaves the link as the only ground for refusal.
TEST(HttpToken, ASymbolicLinkIsNotFollowed) {
    QTemporaryDir home;
    const QString target = home.filePath(QStringLiteral("elsewhere"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("00112233445566778899aabbccddeeff\n");
    file.close();
    ::chmod(target.toLocal8Bit().constData(), 0600);
    const QString path = home.filePath(QStringLiteral("http-token"));
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_FALSE(LoadOrMakeHttpToken(path).Token);
}

TEST(HttpUrlRecord, WrittenPrivateAndReadBackStrictly) {
    QTemporaryDir runtime;
    // The record's path is the control path with its last part replaced, so the two lie side by
    // side.
    const QString path = HttpUrlRecordPath(runtime.filePath(QStringLiteral("kelvora/lab/control")));
    EXPECT_EQ(path, runtime.filePath(QStringLiteral("kelvora/lab/http-url")));
    QDir().mkpath(runtime.filePath(QStringLiteral("kelvora/lab")));
    QString error;
    ASSERT_TRUE(WriteHttpUrlRecord(path, QStringLiteral("https://lab:8250/"), error))
        << error.toStdString();
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ReadHttpUrlRecord(path), QStringLiteral("https://lab:8250/"));
    EXPECT_EQ(BookmarkUrl(QStringLiteral("https://lab:8250/"), "abc"),
              QStringLiteral("https://lab:8250/#token=abc"));

    // Truncating keeps the record's 0600 mode, so each refusal is for the text. The second lacks
    // only its line end.
    for (const QByteArray& bad : {QByteArray("ftp://lab/\n"), QByteArray("http://lab/"),
                                  QByteArray("http://lab/#token=x\n"), QByteArray("not a url\n"),
                                  QByteArray(600, 'h') + "\n"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
        file.close();
        EXPECT_FALSE(ReadHttpUrlRecord(path)) << bad.toStdString();
    }

    // kelvora --list and kelvora-cli read every run's record: a FIFO in its
    // place is none, and holds them up no more than a missing one.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // A read that blocks must not hang the test run, so a child does it: SIGALRM ends the child
    // after five seconds. Its _exit skips the exit handlers inherited from the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5);
        ::_exit(ReadHttpUrlRecord(path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the read waited on the FIFO";
    // 0 means no record was read and 1 that one was; -1 stands for a child ended by a signal,
    // which has no exit status.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

} // namespace
} // namespace kelvora
