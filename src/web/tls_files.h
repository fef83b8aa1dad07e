#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace kelvora {

struct TlsSetup {
    std::optional<QSslConfiguration> Configuration;
    // Why there is none, in a sentence that names the file.
    QString Error;
};

// A server's TLS from a certificate (the first of the PEM file, the rest its
// chain) and its private key (PEM, RSA or EC, without a passphrase), for
// --http-cert and --http-key.
TlsSetup LoadTls(const QString& certificateFile, const QString& keyFile);

} // namespace kelvora
