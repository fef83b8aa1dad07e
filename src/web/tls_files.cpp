/*
 * Builds the server's TLS configuration from two PEM files, the certificate chain and the private
 * key. LoadTls checks one thing after another and stops at the first that fails, so the result
 * holds either a configuration or an error that begins with the option at fault.
 */
#include "web/tls_files.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace kelvora {

namespace {

// Certificates and keys are a few kB; a larger file is something else.
constexpr qint64 MaxPemFile = 256 * 1024;

TlsSetup Refuse(const QString& error) {
    TlsSetup setup;
    setup.Error = error;
    return setup;
}

// On failure `error` names the file but not the option; LoadTls puts that in front, since both
// files are read here.
std::optional<QByteArray> ReadPem(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("'%1' cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Reads one byte past the limit of 262144, so a file that is too large shows itself by its
    // size without being read whole.
    QByteArray text = file.read(MaxPemFile + 1);
    if (text.size() > MaxPemFile) {
        error = QStringLiteral("'%1' is larger than a PEM file of a certificate or key").arg(path);
        return std::nullopt;
    }
    return text;
}

} // namespace

TlsSetup LoadTls(const QString& certificateFile, const QString& keyFile) {
    if (!QSslSocket::supportsSsl())
        return Refuse(QStringLiteral("--http-cert: this system's Qt has no TLS backend"));
    QString error;
    const std::optional<QByteArray> certificateText = ReadPem(certificateFile, error);
    if (!certificateText)
        return Refuse(QStringLiteral("--http-cert: ") + error);
    const QList<QSslCertificate> chain = QSslCertificate::fromData(*certificateText, QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull())
        return Refuse(
            QStringLiteral("--http-cert: '%1' holds no PEM certificate").arg(certificateFile));
    const std::optional<QByteArray> keyText = ReadPem(keyFile, error);
    if (!keyText)
        return Refuse(QStringLiteral("--http-key: ") + error);
    // QSslKey has to be told the algorithm and is null when the text does not fit it, so RSA is
    // tried first and then EC.
    QSslKey key(*keyText, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull())
        key = QSslKey(*keyText, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull())
        return Refuse(QStringLiteral("--http-key: '%1' holds no PEM private key (RSA or EC, "
                                     "without a passphrase)")
                          .arg(keyFile));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate of their own; access is decided by the token.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    TlsSetup setup;
    setup.Configuration = configuration;
    return setup;
}

} // namespace kelvora
