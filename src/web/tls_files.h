#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace kelvora {

struct TlsSetup {
    std::optional<QSslConfiguration> Configuration;
    // Why there is none, in a sentence that names the file.
    QString Error;
    // Taken, but with something the operator should hear (a key its group
    // may read).
    QString Warning;
};

// A server's TLS from a certificate (the first of the PEM file, the rest its
// chain) and its private key (PEM, RSA or EC, without a passphrase), for
// --http-cert and --http-key. Both are read as files named from outside (a
// FIFO or a device is refused, never waited for); the key must be the
// certificate's, and neither others nor its group may write it nor others
// read it.
TlsSetup LoadTls(const QString& certificateFile, const QString& keyFile);

} // namespace kelvora
