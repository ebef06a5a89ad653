#pragma once
// Test certificates made in memory: one CA for the whole test process and server certificates
// signed by it (or not), for in-process TLS servers on 127.0.0.1.
#include <boost/asio/ssl/context.hpp>
#include <filesystem>
#include <memory>
#include <string>

namespace zc::test {

enum class ServerCert {
    trusted,      // signed by the test CA, for DNS:localhost and IP:127.0.0.1
    self_signed,  // the same names, signed by its own key: no client that trusts the CA accepts it
    wrong_host,   // signed by the test CA, but for DNS:wrong-host.test only
};

struct CertAndKey {
    std::string cert_pem;  // the leaf only; the CA is never sent
    std::string key_pem;
};

// The process's test CA, made on first use.
const std::string& test_ca_pem();
// A file holding test_ca_pem(), written once per process and removed at exit (for SSL_CERT_FILE).
const std::filesystem::path& test_ca_file();

// A fresh key and certificate of the given kind (the trusted one is made once and reused).
CertAndKey make_server_cert(ServerCert kind);

// A TLS 1.2+ server context with that certificate and key loaded.
std::shared_ptr<boost::asio::ssl::context> make_server_tls_context(ServerCert kind = ServerCert::trusted);

}  // namespace zc::test
