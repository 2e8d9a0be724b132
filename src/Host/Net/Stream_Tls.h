#pragma once
// TLS client sessions on OpenSSL, in the HTTP module.

#include "Host/Http/HttpModule.h"

namespace host {
std::unique_ptr<TlsClient> OpenSslClient(int socket, const char* host, std::string* error);
} // namespace host
