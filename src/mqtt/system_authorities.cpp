/*
 * Takes the variable names and built-in paths from OpenSSL and keeps each place only if it exists
 * and is of the right kind.
 */
#include "mqtt/system_authorities.h"

#include <openssl/x509.h>

#include <cstdlib>

#include <sys/stat.h>

namespace kelvora {

namespace {

std::optional<std::string> Where(const char* variable, const char* builtIn, bool folder) {
    const char* set = std::getenv(variable);
    // A variable that is set but names no usable place yields nothing; the built-in place is not
    // tried instead.
    const std::string path = set != nullptr && *set != '\0' ? set : builtIn;
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0 ||
        (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)))
        return std::nullopt;
    return path;
}

} // namespace

SystemAuthorities FindSystemAuthorities() {
    return {Where(X509_get_default_cert_file_env(), X509_get_default_cert_file(), false),
            Where(X509_get_default_cert_dir_env(), X509_get_default_cert_dir(), true)};
}

} // namespace kelvora
