#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kelvora {

// The credentials of an Authorization header of the Bearer scheme
// ("Bearer <token>", the scheme in any case, blanks between); nothing for
// any other scheme or a header that is not one. The token is not judged here.
std::optional<QByteArray> BearerCredentials(QByteArrayView header);

// Whether `offered` is `token`, in a time that does not tell how much of it
// matched.
bool SameToken(QByteArrayView offered, QByteArrayView token);

} // namespace kelvora
