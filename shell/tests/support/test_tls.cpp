/*
 * Builds P-256 keys and X.509 certificates with OpenSSL and hands them out as PEM text, as a CA
 * file or loaded into a server context. fresh_cert picks the names and signer for a kind, new_cert
 * assembles and signs the certificate, and pem_of turns the result into text. The CA, its file and
 * the trusted server pair live in function-local statics, so each is built on first use, once,
 * even when several threads ask together.
 */
#include "test_tls.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace zc::test {
namespace {

// These deleters free the OpenSSL objects already built when a later check throws.
struct KeyFree {
    void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const noexcept { X509_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const noexcept { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test TLS: ") + what);
}

Key new_key() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The context gives OpenSSL both certificates, because the key identifier extensions are computed
// from them and not from the value text alone.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores its own copy, so the extension made here must still be freed.
    X509_EXTENSION_free(ext);
}

// `issuer` null: self-signed by `key`.
Cert new_cert(EVP_PKEY* key, const char* common_name, bool is_ca, const char* alt_names, X509* issuer,
              EVP_PKEY* issuer_key) {
    // Serials are distinct within the process, also across threads. If the first request is for a
    // trusted certificate, ca() runs while the arguments are evaluated, so the CA takes 1 and the
    // server certificate 2.
    static std::atomic<long> serial{1};
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Starting an hour in the past tolerates small clock differences; the end lies seven days
    // ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Zorvik test"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                               -1, 0);
    // A self-signed certificate acts as its own issuer, so its subject name must be complete
    // before it is copied here.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // This hashes the public key set above. It must come before the authority identifier, which
    // for a self-signed certificate is read back from this very extension.
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
    add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (is_ca) {
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        add_ext(cert.get(), signer, NID_subject_alt_name, alt_names);
    }
    // Signing comes last because the signature covers every field and extension above. X509_sign
    // returns the signature's length, or 0 on failure.
    check(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

std::string pem_of(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    // data points into the BIO's own memory; the returned string copies it before bio is freed.
    return {data, static_cast<std::size_t>(n)};
}

std::string pem_of(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM key");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return {data, static_cast<std::size_t>(n)};
}

struct Ca {
    Key key;
    Cert cert;
    std::string pem;
};

const Ca& ca() {
    static const Ca instance = [] {
        Ca c;
        c.key = new_key();
        c.cert = new_cert(c.key.get(), "Zorvik test CA", true, nullptr, nullptr, nullptr);
        c.pem = pem_of(c.cert.get());
        return c;
    }();
    return instance;
}

constexpr const char* kLocalNames = "DNS:localhost,IP:127.0.0.1";

CertAndKey fresh_cert(ServerCert kind) {
    Key key = new_key();
    Cert cert;
    switch (kind) {
        case ServerCert::trusted:
            cert = new_cert(key.get(), "localhost", false, kLocalNames, ca().cert.get(), ca().key.get());
            break;
        case ServerCert::self_signed:
            cert = new_cert(key.get(), "localhost", false, kLocalNames, nullptr, nullptr);
            break;
        case ServerCert::wrong_host:
            cert = new_cert(key.get(), "wrong-host.test", false, "DNS:wrong-host.test", ca().cert.get(),
                            ca().key.get());
            break;
    }
    return {pem_of(cert.get()), pem_of(key.get())};
}

}  // namespace

const std::string& test_ca_pem() { return ca().pem; }

const std::filesystem::path& test_ca_file() {
    static const std::filesystem::path path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zc-test-ca-XXXXXX").string();
        const int fd = ::mkstemp(tmpl.data());
        check(fd >= 0, "mkstemp");
        ::close(fd);
        std::ofstream(tmpl, std::ios::binary | std::ios::trunc) << test_ca_pem();
        // atexit takes a plain function pointer, so the lambda cannot capture the path.
        // Registering the handler after this string is constructed also makes it run before the
        // string is destroyed.
        static const std::string remove_at_exit = tmpl;
        std::atexit([] { std::remove(remove_at_exit.c_str()); });
        return std::filesystem::path(tmpl);
    }();
    return path;
}

CertAndKey make_server_cert(ServerCert kind) {
    // Other kinds get a new key and certificate on every call; only the trusted pair is kept, and
    // callers receive a copy.
    if (kind != ServerCert::trusted) return fresh_cert(kind);
    static const CertAndKey trusted = fresh_cert(ServerCert::trusted);
    return trusted;
}

std::shared_ptr<boost::asio::ssl::context> make_server_tls_context(ServerCert kind) {
    namespace ssl = boost::asio::ssl;
    const CertAndKey pair = make_server_cert(kind);
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
    ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    // Both calls parse the PEM text before returning, so pair may go out of scope, and both throw
    // if loading fails.
    ctx->use_certificate_chain(boost::asio::buffer(pair.cert_pem));
    ctx->use_private_key(boost::asio::buffer(pair.key_pem), ssl::context::pem);
    return ctx;
}

}  // namespace zc::test
