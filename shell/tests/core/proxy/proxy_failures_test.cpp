// The proxy's own answers when the exchange with the backend fails: which answer, which text, and
// which line goes to standard error and the log.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <cstdlib>

#include "core/log/log.hpp"
#include "core/proxy/trusted_roots.hpp"
#include "https_backend.hpp"
#include "log_in_temp_home.hpp"
#include "proxy_rig.hpp"
#include "temp_dir.hpp"

namespace {

using namespace zc::test;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

const auto* const kLogEnvironment = testing::AddGlobalTestEnvironment(new LogInTempHome);

std::uint16_t closed_port() {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor acceptor(ioc, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();  // closed again when the acceptor goes
}

void expect_plain_text(const zc::HttpResponse& response) {
    EXPECT_EQ(header_values(response, "content-type"), Strings{"text/plain; charset=utf-8"});
    EXPECT_TRUE(header_values(response, "permissions-policy").empty());
}

// A send failure: 502 "бэкенд недоступен: {text}" and "[proxy] ошибка запроса {url}: {text}" on
// standard error and in the log. Returns the client's error text.
std::string expect_send_failure(ProxyRig& rig, zc::HttpRequest request, const std::string& url) {
    const std::string before = log_text();
    testing::internal::CaptureStderr();
    const auto response = rig.send(std::move(request));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(response.result_int(), 502u);
    expect_plain_text(response);
    const std::string prefix = "бэкенд недоступен: ";
    EXPECT_EQ(response.body().substr(0, prefix.size()), prefix);
    const std::string text = response.body().substr(prefix.size());
    EXPECT_FALSE(text.empty());
    const std::string line = "[proxy] ошибка запроса " + url + ": " + text;
    EXPECT_EQ(err, line + "\n");
    EXPECT_EQ(new_log_lines(before), Strings{line});
    return text;
}

// A failure while the body was read: 502 "ошибка чтения ответа: {text}", nothing written anywhere.
std::string expect_body_failure(ProxyRig& rig, zc::HttpRequest request) {
    const std::string before = log_text();
    testing::internal::CaptureStderr();
    const auto response = rig.send(std::move(request));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(response.result_int(), 502u);
    expect_plain_text(response);
    const std::string prefix = "ошибка чтения ответа: ";
    EXPECT_EQ(response.body().substr(0, prefix.size()), prefix);
    EXPECT_EQ(err, "");
    EXPECT_EQ(log_text(), before);
    return response.body().substr(prefix.size());
}

TEST(ProxyFailures, UnreachableBackendIsLoggedAndAnswered502) {
    const std::string origin = "https://127.0.0.1:" + std::to_string(closed_port());
    ProxyRig rig(origin);
    const auto text = expect_send_failure(rig, make_request("GET", "/api/rooms?x=1"), origin + "/api/rooms?x=1");
    EXPECT_NE(text.find("onnect"), std::string::npos) << text;
}

TEST(ProxyFailures, FailedSendLineIsOneLineOfUtf8) {
    const std::string origin = "https://127.0.0.1:" + std::to_string(closed_port());
    ProxyRig rig(origin);
    // The target as it came: bytes that are no UTF-8 next to a well-formed "я".
    const std::string before = log_text();
    expect_send_failure(rig, make_request("GET", "/api/\xff\xd1\x8f\xd1?q=\xc0\xaf"),
                        origin + "/api/%FF\xd1\x8f%D1?q=%C0%AF");
    EXPECT_TRUE(zc::is_valid_utf8(log_text()));
    EXPECT_EQ(new_log_lines(before).size(), 1u);
}

TEST(ProxyFailures, ResetBeforeTheHeadIsASendFailure) {
    HttpsBackend backend([](const ReceivedRequest&) {
        BackendReply reply;
        reply.drop = BackendReply::Drop::before_head;
        return reply;
    });
    ProxyRig rig(backend.origin());
    expect_send_failure(rig, make_request("GET", "/api/reset"), backend.origin() + "/api/reset");
}

TEST(ProxyFailures, ResetInTheBodyIsABodyFailure) {
    HttpsBackend backend([](const ReceivedRequest&) {
        BackendReply reply;
        reply.headers = {{"X-Lost", "1"}};
        reply.body = std::string(100'000, 'b');
        reply.body_delay = 100ms;
        reply.drop = BackendReply::Drop::after_head;
        return reply;
    });
    ProxyRig rig(backend.origin());
    expect_body_failure(rig, make_request("GET", "/api/half"));
}

TEST(ProxyFailures, TimeLimitCoversTheWholeExchange) {
    HttpsBackend backend([](const ReceivedRequest& r) {
        BackendReply reply;
        reply.body = "late";
        if (r.target == "/api/slow-head") reply.head_delay = 3s;
        if (r.target == "/api/slow-body") reply.body_delay = 3s;
        if (r.target == "/api/slow-hops") {
            // Each hop is quick; the hops together are not.
            reply = redirect_reply("/api/slow-hop2");
            reply.head_delay = 250ms;
        }
        if (r.target == "/api/slow-hop2") reply.head_delay = 250ms;
        return reply;
    });
    ProxyRig rig(backend.origin(), 400ms);
    const auto started = std::chrono::steady_clock::now();
    const auto text = expect_send_failure(rig, make_request("GET", "/api/slow-head"), backend.origin() + "/api/slow-head");
    EXPECT_NE(text.find("timed out"), std::string::npos) << text;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);  // well before the backend would answer
    const auto body_text = expect_body_failure(rig, make_request("GET", "/api/slow-body"));
    EXPECT_NE(body_text.find("timed out"), std::string::npos) << body_text;
    expect_send_failure(rig, make_request("GET", "/api/slow-hops"), backend.origin() + "/api/slow-hops");
}

TEST(ProxyFailures, CertificatesThatDoNotVerifyAreRefused) {
    struct Case {
        const char* title;
        ServerCert cert;
        const char* text_part;
    };
    const Case cases[] = {
        {"self-signed", ServerCert::self_signed, "certificate"},
        {"another host's name", ServerCert::wrong_host, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        HttpsBackend backend(echo_reply, c.cert);
        ProxyRig rig(backend.origin());
        const auto text = expect_send_failure(rig, make_request("GET", "/api/x"), backend.origin() + "/api/x");
        EXPECT_NE(text.find(c.text_part), std::string::npos) << text;
        EXPECT_TRUE(backend.received().empty());
    }
}

TEST(ProxyFailures, OnlyTheGivenRootsAreTrusted) {
    // The system's trust store (here pointed at the test CA) plays no part; the compiled-in roots do
    // not hold the test CA.
    ::setenv("SSL_CERT_FILE", test_ca_file().c_str(), 1);
    HttpsBackend backend;
    ProxyRig rig(backend.origin(), 30s, std::string(zc::builtin_trusted_roots()));
    const auto text = expect_send_failure(rig, make_request("GET", "/api/x"), backend.origin() + "/api/x");
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;
    EXPECT_TRUE(backend.received().empty());
    ::unsetenv("SSL_CERT_FILE");
}

TEST(ProxyFailures, ClientIsNotBuiltWithoutAnyRootCertificate) {
    boost::asio::io_context ioc;
    for (const std::string pem : {"", "not a certificate", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"}) {
        SCOPED_TRACE(pem);
        const auto client = zc::make_forwarding_client(ioc, {pem, 30s});
        ASSERT_FALSE(client.ok());
        EXPECT_EQ(client.error().text, "в наборе корневых сертификатов нет ни одного сертификата");
    }
    const auto builtin = zc::builtin_trusted_roots();
    EXPECT_NE(builtin.find("-----BEGIN CERTIFICATE-----"), std::string_view::npos);
    EXPECT_TRUE(zc::make_forwarding_client(ioc, {std::string(builtin), 30s}).ok());
}

}  // namespace
