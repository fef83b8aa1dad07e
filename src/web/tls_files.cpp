#include "web/tls_files.h"

#include "outside_file/outside_file.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace kelvora {

namespace {

// Certificates and keys are a few kB; a larger file is something else.
constexpr std::uint64_t MaxPemFile = 256 * 1024;

TlsSetup Refuse(const QString& error) {
    TlsSetup setup;
    setup.Error = error;
    return setup;
}

// The file whole, through OutsideFile: a FIFO or a device named here is
// refused at once instead of holding the start in open().
std::optional<OutsideFileBytes> ReadPem(const QString& path, QString& error) {
    OutsideFileBytes file = ReadOutsideFile(QFile::encodeName(path).toStdString(), MaxPemFile);
    if (file.TooLarge) {
        error = QStringLiteral("'%1' is larger than a PEM file of a certificate or key").arg(path);
        return std::nullopt;
    }
    if (!file.Bytes) {
        error =
            QStringLiteral("'%1' cannot be read: %2").arg(path, QString::fromStdString(file.Error));
        return std::nullopt;
    }
    return file;
}

QString Octal(unsigned permissions) {
    return QStringLiteral("%1").arg(permissions & 0777u, 4, 8, QLatin1Char('0'));
}

struct OpenSslFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// Never asks for a passphrase (on the terminal, as OpenSSL would by itself).
int NoPassphrase(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) {
    return -1;
}

// Whether the private key in `keyPem` is the one of `certificate`'s public key.
bool KeyBelongsTo(const QSslCertificate& certificate, const QByteArray& keyPem) {
    const QByteArray der = certificate.toDer();
    const auto* derBytes = reinterpret_cast<const unsigned char*>(der.constData());
    const std::unique_ptr<X509, OpenSslFree> x509(d2i_X509(nullptr, &derBytes, der.size()));
    const std::unique_ptr<BIO, OpenSslFree> bio(
        BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size())));
    const std::unique_ptr<EVP_PKEY, OpenSslFree> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr) : nullptr);
    const bool belongs = x509 && key && X509_check_private_key(x509.get(), key.get()) == 1;
    // Nothing of this is left for the TLS backend to find later.
    ERR_clear_error();
    return belongs;
}

} // namespace

TlsSetup LoadTls(const QString& certificateFile, const QString& keyFile) {
    if (!QSslSocket::supportsSsl())
        return Refuse(QStringLiteral("--http-cert: this system's Qt has no TLS backend"));
    QString error;
    const std::optional<OutsideFileBytes> certificateText = ReadPem(certificateFile, error);
    if (!certificateText)
        return Refuse(QStringLiteral("--http-cert: ") + error);
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(QByteArray::fromStdString(*certificateText->Bytes), QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull())
        return Refuse(
            QStringLiteral("--http-cert: '%1' holds no PEM certificate").arg(certificateFile));

    const std::optional<OutsideFileBytes> keyFileRead = ReadPem(keyFile, error);
    if (!keyFileRead)
        return Refuse(QStringLiteral("--http-key: ") + error);
    const QByteArray keyText = QByteArray::fromStdString(*keyFileRead->Bytes);
    QSslKey key(keyText, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull())
        key = QSslKey(keyText, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull())
        return Refuse(QStringLiteral("--http-key: '%1' holds no PEM private key (RSA or EC, "
                                     "without a passphrase)")
                          .arg(keyFile));
    // A key of another certificate would be served, and every handshake
    // would fail without a word.
    if (!KeyBelongsTo(chain.first(), keyText))
        return Refuse(QStringLiteral("--http-key: the private key in '%1' is not the key of the "
                                     "certificate in '%2' (--http-cert); give the key the "
                                     "certificate was made for")
                          .arg(keyFile, certificateFile));

    // Whoever may read the key may pose as this server; whoever may write
    // it may put their own in its place.
    const unsigned permissions = keyFileRead->Permissions;
    if ((permissions & 0026u) != 0)
        return Refuse(QStringLiteral("--http-key: '%1' may be %2 (mode %3); make it yours alone "
                                     "with: chmod 600 '%1'")
                          .arg(keyFile,
                               (permissions & 0006u) != 0
                                   ? QStringLiteral("read or written by others")
                                   : QStringLiteral("written by its group"),
                               Octal(permissions)));

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    TlsSetup setup;
    setup.Configuration = configuration;
    if ((permissions & 0040u) != 0)
        setup.Warning = QStringLiteral("--http-key: '%1' may be read by its group (mode %2); "
                                       "unless that group is meant to (as ssl-cert is), make it "
                                       "yours alone with: chmod 600 '%1'")
                            .arg(keyFile, Octal(permissions));
    return setup;
}

} // namespace kelvora
