#pragma once

#include <optional>
#include <string>

namespace kelvora {

// Where the system's certificate authorities are, as OpenSSL finds them: its
// SSL_CERT_FILE and SSL_CERT_DIR when set, else its built-in places; each
// only when it is there.
struct SystemAuthorities {
    std::optional<std::string> File;
    std::optional<std::string> Folder;
};

SystemAuthorities FindSystemAuthorities();

} // namespace kelvora
