// --http-cert and --http-key: a pair is taken only when the key is the
// certificate's and is closed to others; a FIFO or a folder named for
// either is refused at once, never waited for.
#include "web/tls_files.h"

#include <QFile>
#include <QSslKey>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelvora {
namespace {

// Two self-signed P-256 pairs made for these tests.
constexpr char CertificateA[] = R"(-----BEGIN CERTIFICATE-----
MIIBiTCCAS+gAwIBAgIUbPjPCWwAcWRhHpvgEhEqzQTbFMcwCgYIKoZIzj0EAwIw
GTEXMBUGA1UEAwwOa2Vsdm9yYS10ZXN0LWEwIBcNMjcwMTAzMjMyNzI1WhgPMjEy
NjEyMTAyMzI3MjVaMBkxFzAVBgNVBAMMDmtlbHZvcmEtdGVzdC1hMFkwEwYHKoZI
zj0CAQYIKoZIzj0DAQcDQgAED9ESVbzNqmANr3bBS6Sm/wMsinmg7TGH2efNXTSB
2aciFIhZuNk+i+OGPKlEyuCoMWy0sgIrt6YV/6X+392GF6NTMFEwHQYDVR0OBBYE
FDXL/tOn65P3i3LOzQoKz/Uu/rrXMB8GA1UdIwQYMBaAFDXL/tOn65P3i3LOzQoK
z/Uu/rrXMA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIgArwa0tM8
/2S6R7kQN9/c1Awy8u4u+/AoV7pEbVrEYtkCIQCXrItlM0L59td2WcBQUeyNlUjN
mOeYusidk2y+NISTFw==
-----END CERTIFICATE-----)";
constexpr char KeyA[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgla+YCmaPHhyymCtk
24WIpejqGu2Pt9QWyxuANzA7szKhRANCAAQP0RJVvM2qYA2vdsFLpKb/AyyKeaDt
MYfZ581dNIHZpyIUiFm42T6L44Y8qUTK4KgxbLSyAiu3phX/pf7f3YYX
-----END PRIVATE KEY-----)";
constexpr char CertificateB[] = R"(-----BEGIN CERTIFICATE-----
MIIBijCCAS+gAwIBAgIUX8j+MXu2YSGuY1/U6CkXU1DaKJ0wCgYIKoZIzj0EAwIw
GTEXMBUGA1UEAwwOa2Vsdm9yYS10ZXN0LWIwIBcNMjcwMTAzMjMyNzI1WhgPMjEy
NjEyMTAyMzI3MjVaMBkxFzAVBgNVBAMMDmtlbHZvcmEtdGVzdC1iMFkwEwYHKoZI
zj0CAQYIKoZIzj0DAQcDQgAEURFuxC5KneNnlKEFgOYARSKaauMw8MrFOtmLRdm1
6zLTvYWESHniu4TiL3m8DNSldjEKOJi55dl8pnldiVS9F6NTMFEwHQYDVR0OBBYE
FAfkwdxxhA8lnSnwVaVN7NUoUBCEMB8GA1UdIwQYMBaAFAfkwdxxhA8lnSnwVaVN
7NUoUBCEMA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSQAwRgIhALRTqtdQ
mRmwE5iYn9LjNTnStKvC/m9iXWTbfiH3mO9ZAiEA5A5Z9EmtZPZdLTzcYmT2uAVb
JAEQ5IfW36s/J9jdRWs=
-----END CERTIFICATE-----)";
constexpr char KeyB[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgVFvrHgXgf45IgSSn
XgBruw4+CYU7eCCWBcyclTuX7VShRANCAARREW7ELkqd42eUoQWA5gBFIppq4zDw
ysU62YtF2bXrMtO9hYRIeeK7hOIvebwM1KV2MQo4mLnl2XymeV2JVL0X
-----END PRIVATE KEY-----)";

struct TlsRig {
    QString Write(const QString& name, const char* text,
                  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
        const QString path = Folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        EXPECT_TRUE(file.setPermissions(permissions));
        return path;
    }
    QTemporaryDir Folder;
};

TEST(TlsFiles, TheKeyMustBeTheCertificates) {
    TlsRig rig;
    const QString certificateA = rig.Write("a.crt", CertificateA);
    const QString keyA = rig.Write("a.key", KeyA);
    const QString certificateB = rig.Write("b.crt", CertificateB);
    const QString keyB = rig.Write("b.key", KeyB);

    for (const auto& [certificate, key] : {std::pair{certificateA, keyA}, {certificateB, keyB}}) {
        const TlsSetup taken = LoadTls(certificate, key);
        ASSERT_TRUE(taken.Configuration) << taken.Error.toStdString();
        EXPECT_EQ(taken.Warning, QString());
        EXPECT_FALSE(taken.Configuration->privateKey().isNull());
    }
    for (const auto& [certificate, key] : {std::pair{certificateA, keyB}, {certificateB, keyA}}) {
        const TlsSetup refused = LoadTls(certificate, key);
        EXPECT_FALSE(refused.Configuration);
        // One sentence that names both files.
        EXPECT_TRUE(refused.Error.startsWith(QStringLiteral("--http-key: ")));
        EXPECT_TRUE(refused.Error.contains(QStringLiteral("'%1'").arg(key)));
        EXPECT_TRUE(refused.Error.contains(QStringLiteral("'%1'").arg(certificate)));
        EXPECT_TRUE(refused.Error.contains(QStringLiteral("is not the key of the certificate")))
            << refused.Error.toStdString();
    }
}

TEST(TlsFiles, AKeyOthersMayReadIsRefusedAndOneItsGroupMayReadIsWarnedOf) {
    using P = QFile::Permission;
    struct Case {
        QFile::Permissions Permissions;
        const char* Refusal; // nullptr: taken
        const char* Warning; // nullptr: none
    };
    const Case cases[] = {
        {P::ReadOwner, nullptr, nullptr},
        {P::ReadOwner | P::WriteOwner, nullptr, nullptr},
        {P::ReadOwner | P::WriteOwner | P::ReadGroup, nullptr,
         "may be read by its group (mode 0640)"},
        {P::ReadOwner | P::ReadGroup | P::ReadOther, "may be read or written by others (mode 0444)",
         nullptr},
        {P::ReadOwner | P::WriteOther, "may be read or written by others (mode 0402)", nullptr},
        {P::ReadOwner | P::WriteGroup, "may be written by its group (mode 0420)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Refusal ? c.Refusal : c.Warning ? c.Warning : "closed");
        TlsRig rig;
        const QString key = rig.Write("a.key", KeyA, c.Permissions);
        const TlsSetup setup = LoadTls(rig.Write("a.crt", CertificateA), key);
        EXPECT_EQ(setup.Configuration.has_value(), c.Refusal == nullptr)
            << setup.Error.toStdString();
        const QString said = c.Refusal ? setup.Error : setup.Warning;
        if (c.Refusal || c.Warning) {
            EXPECT_TRUE(said.contains(QString::fromLatin1(c.Refusal ? c.Refusal : c.Warning)))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("chmod 600 '%1'").arg(key)));
        } else {
            EXPECT_EQ(setup.Warning, QString());
        }
        EXPECT_EQ(setup.Warning.isEmpty(), c.Warning == nullptr);
    }
}

TEST(TlsFiles, AFifoOrAFolderIsRefusedAtOnce) {
    TlsRig rig;
    const QString certificate = rig.Write("a.crt", CertificateA);
    const QString key = rig.Write("a.key", KeyA);
    const QString fifo = rig.Folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString Certificate;
        QString Key;
        const char* Error;
    };
    const Case cases[] = {
        {fifo, key,
         "--http-cert: '%1' cannot be read: it is a FIFO (named pipe), not a regular file"},
        {certificate, fifo,
         "--http-key: '%1' cannot be read: it is a FIFO (named pipe), not a regular file"},
        {rig.Folder.path(), key,
         "--http-cert: '%1' cannot be read: it is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        const QString named = c.Certificate == certificate ? c.Key : c.Certificate;
        const TlsSetup refused = LoadTls(c.Certificate, c.Key);
        EXPECT_FALSE(refused.Configuration);
        EXPECT_EQ(refused.Error, QString::fromLatin1(c.Error).arg(named));
    }
}

} // namespace
} // namespace kelvora
