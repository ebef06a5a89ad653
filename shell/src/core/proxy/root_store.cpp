#include "core/proxy/root_store.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace zc {

// Handing libcurl the PEM instead would have it parse the whole set again for every new
// connection (tens of milliseconds for the public web roots), on the strand.
CertStore parse_roots(std::string_view pem, int& count) {
    count = 0;
    CertStore store(X509_STORE_new());
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!store || bio == nullptr) {
        BIO_free(bio);
        return nullptr;
    }
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store.get(), cert) == 1) ++count;
        X509_free(cert);
    }
    ERR_clear_error();  // the end of the text reads as an error
    BIO_free(bio);
    return store;
}

CURLcode use_roots(CURL*, void* ssl_ctx, void* store) {
    auto* roots = static_cast<X509_STORE*>(store);
    X509_STORE_up_ref(roots);
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), roots);
    return CURLE_OK;
}

}  // namespace zc
