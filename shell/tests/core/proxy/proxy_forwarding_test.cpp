// The proxy against a real HTTPS backend on 127.0.0.1: what reaches the backend and what comes back.
#include <gtest/gtest.h>

#include "core/proxy/trusted_roots.hpp"
#include "https_backend.hpp"
#include "proxy_rig.hpp"

namespace {

using namespace zc::test;
using Strings = std::vector<std::string>;
const std::string kPolicy = "camera=*, microphone=*, display-capture=*, fullscreen=*";

TEST(ProxyForwarding, MethodsAndBodiesArriveAsSent) {
    HttpsBackend backend;
    ProxyRig rig(backend.origin());
    struct Case {
        std::string method;
        std::string body;
    };
    const Case cases[] = {
        {"GET", ""},        {"POST", "{\"room\":\"a\"}"}, {"POST", ""},   {"PUT", "put body"},
        {"PATCH", "patch"}, {"DELETE", ""},               {"OPTIONS", ""}, {"PROPFIND", "<propfind/>"},
        {"HEAD", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " with " + std::to_string(c.body.size()) + " bytes");
        const auto before = backend.received().size();
        const auto response = rig.send(make_request(c.method, "/api/x", {{"Content-Type", "text/plain"}}, c.body));
        EXPECT_EQ(response.result_int(), 200u);
        const auto got = backend.received();
        ASSERT_EQ(got.size(), before + 1);
        const auto& r = got.back();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.body, c.body);
        EXPECT_FALSE(r.has("transfer-encoding"));
        if (c.body.empty()) {
            // No body: no length at all, or an explicit zero for POST.
            const auto length = r.values("content-length");
            EXPECT_TRUE(length.empty() || length == Strings{"0"});
        } else {
            EXPECT_EQ(r.values("content-length"), Strings{std::to_string(c.body.size())});
        }
        if (c.method == "HEAD") {
            EXPECT_EQ(response.body(), "");
        } else {
            EXPECT_EQ(response.body().substr(0, c.method.size() + 8), c.method + " /api/x\n");
        }
    }
}

TEST(ProxyForwarding, TargetKeepsQueryAndDoubleSlashAndNeverLeavesTheOrigin) {
    HttpsBackend backend;
    ProxyRig rig(backend.origin());
    struct Case {
        std::string sent;
        std::string arrived;
    };
    const Case cases[] = {
        {"/api/rooms?x=1&y=2", "/api/rooms?x=1&y=2"},
        {"//api/x", "//api/x"},
        {"/api/a%20b?q=%D1%8F", "/api/a%20b?q=%D1%8F"},
        {"/api/x/../y", "/api/y"},                                      // dot segments resolved, like a URL parser
        {"/room/\xd1\x8f", "/room/%D1%8F"},                             // raw bytes percent-encoded
        {"http://127.0.0.1:47821/api/me?z=1", "/api/me?z=1"},          // absolute form
        {"@localhost:1/x", "/"},                                        // would change the host: not used
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        const auto response = rig.send(make_request("GET", c.sent));
        EXPECT_EQ(response.result_int(), 200u);
        EXPECT_EQ(backend.received().back().target, c.arrived);
        EXPECT_EQ(backend.received().back().values("host"), Strings{"127.0.0.1:" + std::to_string(backend.port())});
    }
}

TEST(ProxyForwarding, RequestHeadersFilteredRepeatsKeptNothingAdded) {
    HttpsBackend backend;
    ProxyRig rig(backend.origin());
    rig.send(make_request("POST", "/api/ws",
                          {{"Connection", "Upgrade"}, {"Upgrade", "websocket"}, {"Accept-Encoding", "gzip, br"},
                           {"TE", "trailers"}, {"Keep-Alive", "timeout=5"}, {"Proxy-Authorization", "Basic x"},
                           {"Cookie", "sid=1; a=b"}, {"Origin", "http://127.0.0.1:47821"},
                           {"Referer", "http://127.0.0.1:47821/room/a"}, {"Authorization", "Bearer t"},
                           {"X-Multi", "1"}, {"Accept", "application/json"}, {"X-Multi", "2"}},
                          "body"));
    const auto r = backend.received().back();
    // The backend's own host from the URL, the browser's headers less the skipped ones, all repeats, in
    // the order of first appearance; no accept-encoding, user-agent, expect or content-type of the client's.
    const zc::HeaderList expected = {
        {"Host", "127.0.0.1:" + std::to_string(backend.port())},
        {"cookie", "sid=1; a=b"},
        {"origin", "http://127.0.0.1:47821"},
        {"referer", "http://127.0.0.1:47821/room/a"},
        {"authorization", "Bearer t"},
        {"x-multi", "1"},
        {"x-multi", "2"},
        {"accept", "application/json"},
        {"Content-Length", "4"},
    };
    EXPECT_EQ(r.headers, expected);
    EXPECT_EQ(r.alpn_offered, "http/1.1");
}

TEST(ProxyForwarding, OnlyTheForwardedHeadersAndTheMethodByNameGoOut) {
    HttpsBackend backend;
    ProxyRig rig(backend.origin());
    struct Case {
        std::string method;
        std::string body;
        zc::HeaderList arrived;  // beside the backend's host
    };
    const Case cases[] = {
        // The web client's sign-out: a POST without a body or a content type.
        {"POST", "", {{"accept", "application/json"}, {"Content-Length", "0"}}},
        {"POST", "a=1", {{"accept", "application/json"}, {"Content-Length", "3"}}},
        {"GET", "get body", {{"accept", "application/json"}, {"Content-Length", "8"}}},
        {"GET", "", {{"accept", "application/json"}}},
        {"DELETE", "gone", {{"accept", "application/json"}, {"Content-Length", "4"}}},
        {"OPTIONS", "", {{"accept", "application/json"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " with " + std::to_string(c.body.size()) + " bytes");
        rig.send(make_request(c.method, "/api/auth/logout", {{"Accept", "application/json"}}, c.body));
        const auto r = backend.received().back();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.body, c.body);
        zc::HeaderList expected = {{"Host", "127.0.0.1:" + std::to_string(backend.port())}};
        expected.insert(expected.end(), c.arrived.begin(), c.arrived.end());
        EXPECT_EQ(r.headers, expected);
    }
}

TEST(ProxyForwarding, AcceptAddedOnlyWhenAbsent) {
    HttpsBackend backend;
    ProxyRig rig(backend.origin());
    rig.send(make_request("GET", "/a"));
    EXPECT_EQ(backend.received().back().values("accept"), Strings{"*/*"});
    rig.send(make_request("GET", "/b", {{"Accept", "text/html"}}));
    EXPECT_EQ(backend.received().back().values("accept"), Strings{"text/html"});
}

TEST(ProxyForwarding, LargeBodyForwardedWhole) {
    HttpsBackend backend([](const ReceivedRequest& r) {
        BackendReply reply;
        reply.body = std::to_string(r.body.size());
        return reply;
    });
    ProxyRig rig(backend.origin());
    std::string body(zc::kMaxProxyBody, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
    const auto response = rig.send(make_request("PUT", "/api/upload", {}, body));
    EXPECT_EQ(response.body(), std::to_string(zc::kMaxProxyBody));
    const auto r = backend.received().back();
    EXPECT_TRUE(r.body == body);
    EXPECT_FALSE(r.has("expect"));  // no 100-continue round of the client's own
    EXPECT_FALSE(r.has("content-type"));
}

TEST(ProxyForwarding, AnswerRelayedWithFilteredHeadersRewrittenCookiesAndPolicy) {
    const std::string gzip_bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x01\x00\x00\xff\xff", 15);
    HttpsBackend backend([&](const ReceivedRequest&) {
        BackendReply reply;
        reply.status = 201;
        reply.reason = "Created";
        reply.headers = {
            {"Content-Type", "application/json"},
            {"Set-Cookie", "sid=1; Path=/; Domain=example.com; HttpOnly; Secure; SameSite=Lax"},
            {"Cache-Control", "no-store"},
            {"Connection", "keep-alive"},
            {"Keep-Alive", "timeout=5"},
            {"Content-Encoding", "gzip"},
            {"Set-Cookie", "theme=dark;"},
            {"Cache-Control", "private"},
        };
        reply.body = gzip_bytes;
        return reply;
    });
    ProxyRig rig(backend.origin());
    const auto response = rig.send(make_request("GET", "/api/me", {{"Accept-Encoding", "gzip"}}));
    EXPECT_EQ(response.result_int(), 201u);
    EXPECT_EQ(response.body(), gzip_bytes);  // not decoded
    EXPECT_EQ(header_names(response), (Strings{"content-type", "set-cookie", "set-cookie", "cache-control",
                                               "cache-control", "permissions-policy", "Content-Length"}));
    // The rewrite gives "theme=dark; "; a field value's trailing space is no part of it on the wire, and
    // the HTTP layer drops it.
    EXPECT_EQ(header_values(response, "set-cookie"), (Strings{"sid=1; Path=/; HttpOnly; Secure", "theme=dark;"}));
    EXPECT_EQ(header_values(response, "cache-control"), (Strings{"no-store", "private"}));
    EXPECT_EQ(header_values(response, "permissions-policy"), Strings{kPolicy});
    EXPECT_EQ(header_values(response, "content-length"), Strings{std::to_string(gzip_bytes.size())});
    EXPECT_FALSE(backend.received().back().has("accept-encoding"));
}

TEST(ProxyForwarding, BackendPolicyReplacedAtItsPlace) {
    HttpsBackend backend([](const ReceivedRequest&) {
        BackendReply reply;
        reply.headers = {{"X-A", "1"}, {"Permissions-Policy", "camera=()"}, {"X-B", "2"}};
        return reply;
    });
    ProxyRig rig(backend.origin());
    const auto response = rig.send(make_request("GET", "/api/p"));
    EXPECT_EQ(header_names(response), (Strings{"x-a", "permissions-policy", "x-b", "Content-Length"}));
    EXPECT_EQ(header_values(response, "permissions-policy"), Strings{kPolicy});
}

TEST(ProxyForwarding, StatusPassesUnchanged) {
    unsigned status = 0;
    HttpsBackend backend([&](const ReceivedRequest&) {
        BackendReply reply;
        reply.status = status;
        reply.reason = "Whatever";
        reply.headers = {{"X-From", "backend"}};
        if (status != 204 && status != 304) reply.body = "status body";
        return reply;
    });
    ProxyRig rig(backend.origin());
    for (const unsigned s : {200u, 204u, 304u, 404u, 418u, 500u, 599u, 600u, 999u}) {
        SCOPED_TRACE(s);
        status = s;
        const auto response = rig.send(make_request("GET", "/api/s"));
        EXPECT_EQ(response.result_int(), s);
        EXPECT_EQ(header_values(response, "x-from"), Strings{"backend"});
        EXPECT_EQ(header_values(response, "permissions-policy"), Strings{kPolicy});
        EXPECT_EQ(response.body(), s == 204 || s == 304 ? "" : "status body");
    }
}

TEST(ProxyForwarding, ChunkedAnswerRelayedWholeWithoutItsTrailer) {
    HttpsBackend backend([](const ReceivedRequest&) {
        BackendReply reply;
        reply.headers = {{"Transfer-Encoding", "chunked"}, {"Trailer", "X-Checksum"}};
        reply.body = "5\r\nhello\r\n7\r\n, world\r\n0\r\nX-Checksum: abc\r\n\r\n";
        return reply;
    });
    ProxyRig rig(backend.origin());
    const auto response = rig.send(make_request("GET", "/api/chunked"));
    EXPECT_EQ(response.result_int(), 200u);
    EXPECT_EQ(response.body(), "hello, world");
    EXPECT_EQ(header_names(response), (Strings{"trailer", "permissions-policy", "Content-Length"}));
}

TEST(ProxyForwarding, OneClientReusesItsConnection) {
    HttpsBackend backend;
    ProxyRig rig(backend.origin());
    for (int i = 0; i < 3; ++i) rig.send(make_request("GET", "/api/again"));
    EXPECT_EQ(backend.connections(), 1u);
    const auto got = backend.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].connection, 1u);
}

TEST(ProxyForwarding, EveryRootOfTheGivenSetIsTrusted) {
    // The test CA last, behind the whole compiled-in public set: every certificate of the text counts.
    HttpsBackend backend;
    ProxyRig rig(backend.origin(), std::chrono::seconds(30), std::string(zc::builtin_trusted_roots()) + test_ca_pem());
    std::vector<std::future<zc::HttpResponse>> answers;
    for (int i = 0; i < 20; ++i) answers.push_back(rig.start(make_request("GET", "/api/x")));
    for (auto& answer : answers) EXPECT_EQ(answer.get().result_int(), 200u);
}

TEST(ProxyForwarding, CookiesAreNotSharedBetweenExchanges) {
    HttpsBackend backend([](const ReceivedRequest& r) {
        BackendReply reply = echo_reply(r);
        if (r.target == "/api/login") reply.headers.emplace_back("Set-Cookie", "sid=secret; Path=/");
        return reply;
    });
    ProxyRig rig(backend.origin());
    const auto login = rig.send(make_request("POST", "/api/login"));
    EXPECT_EQ(header_values(login, "set-cookie"), Strings{"sid=secret; Path=/"});
    // A later request without a Cookie of its own goes without one: the browser keeps the session.
    rig.send(make_request("GET", "/api/me"));
    EXPECT_FALSE(backend.received().back().has("cookie"));
    rig.send(make_request("GET", "/api/me", {{"Cookie", "sid=browser"}}));
    EXPECT_EQ(backend.received().back().values("cookie"), Strings{"sid=browser"});
}

}  // namespace
