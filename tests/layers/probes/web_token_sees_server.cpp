// The token's part of web/ sees the headers beside its own sources, not the
// server's beside it.
#include "web/http_token.h"
#include "web/web_server.h"
