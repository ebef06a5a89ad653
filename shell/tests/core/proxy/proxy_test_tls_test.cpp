// The shared test certificates verify the way the tests rely on: the trusted one against the test
// CA for both local names, the other two refused.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <memory>

#include "temp_dir.hpp"
#include "test_tls.hpp"

namespace {

using zc::test::ServerCert;

X509* read_cert(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

// Verifies the certificate against the test CA, for the host name or IP given; X509_V_OK when accepted.
int verify(const std::string& cert_pem, const char* host, const char* ip) {
    X509* ca = read_cert(zc::test::test_ca_pem());
    X509* leaf = read_cert(cert_pem);
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, leaf, nullptr);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
    if (host != nullptr) X509_VERIFY_PARAM_set1_host(param, host, 0);
    if (ip != nullptr) X509_VERIFY_PARAM_set1_ip_asc(param, ip);
    X509_verify_cert(ctx);
    const int result = X509_STORE_CTX_get_error(ctx);
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    X509_free(leaf);
    X509_free(ca);
    return result;
}

TEST(TestTls, TrustedCertificateVerifiesForBothLocalNames) {
    const auto trusted = zc::test::make_server_cert(ServerCert::trusted);
    EXPECT_EQ(verify(trusted.cert_pem, "localhost", nullptr), X509_V_OK);
    EXPECT_EQ(verify(trusted.cert_pem, nullptr, "127.0.0.1"), X509_V_OK);
    EXPECT_EQ(verify(trusted.cert_pem, "other.test", nullptr), X509_V_ERR_HOSTNAME_MISMATCH);
}

TEST(TestTls, SelfSignedAndWrongHostAreRefused) {
    EXPECT_NE(verify(zc::test::make_server_cert(ServerCert::self_signed).cert_pem, "localhost", nullptr), X509_V_OK);
    EXPECT_EQ(verify(zc::test::make_server_cert(ServerCert::wrong_host).cert_pem, "localhost", nullptr),
              X509_V_ERR_HOSTNAME_MISMATCH);
}

TEST(TestTls, CaFileHoldsTheCaAndContextsLoad) {
    EXPECT_EQ(zc::test::read_file(zc::test::test_ca_file()), zc::test::test_ca_pem());
    EXPECT_NE(zc::test::make_server_tls_context(ServerCert::trusted), nullptr);
    EXPECT_NE(zc::test::make_server_tls_context(ServerCert::wrong_host), nullptr);
}

}  // namespace
