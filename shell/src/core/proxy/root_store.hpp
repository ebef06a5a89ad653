#pragma once
// The forwarding client's trusted roots: parsed once into a store that every new TLS connection
// verifies against, and nothing else.
#include <curl/curl.h>
#include <openssl/x509.h>

#include <memory>
#include <string_view>

namespace zc {

struct StoreFree {
    void operator()(X509_STORE* s) const noexcept { X509_STORE_free(s); }
};
using CertStore = std::unique_ptr<X509_STORE, StoreFree>;

// The certificates of `pem`, `count` of them; null when no store could be made.
CertStore parse_roots(std::string_view pem, int& count);

// libcurl's CURLOPT_SSL_CTX_FUNCTION: the connection's TLS context takes the store (`store`).
CURLcode use_roots(CURL*, void* ssl_ctx, void* store);

}  // namespace zc
