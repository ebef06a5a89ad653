// The client keeps what makes it fast (its libcurl handles, its connections) from one exchange to the
// next; nothing of an exchange may travel on with them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <thread>

#include "https_backend.hpp"
#include "proxy_rig.hpp"

namespace {

using namespace zc::test;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// "/api/login" sets a cookie on its way through a redirect to "/api/landing"; "/api/hold/N" is
// answered once the backend has received N requests in all; the rest is echoed.
BackendReply backend_answer(const ReceivedRequest& r) {
    if (r.target == "/api/login") return redirect_reply("/api/landing", {"sid=from-the-redirect; Path=/"});
    BackendReply reply = echo_reply(r);
    if (r.target.rfind("/api/hold/", 0) == 0) reply.hold_until = std::stoul(r.target.substr(10));
    return reply;
}

TEST(ProxyReuse, NothingOfOneExchangeReachesTheNext) {
    HttpsBackend backend(backend_answer);
    ProxyRig rig(backend.origin());
    struct Case {
        std::string method;
        std::string target;
        zc::HeaderList headers;
        std::string body;
    };
    // Each one after one that had something it has not: a method, a body, headers, a cookie jar.
    const Case cases[] = {
        {"POST", "/api/login", {{"X-Trace", "first"}, {"Content-Type", "application/json"}}, "{\"pw\":1}"},
        {"GET", "/api/after-login", {}, ""},
        {"PROPFIND", "/api/dav", {{"Depth", "1"}, {"Expect", "100-continue"}}, "<propfind/>"},
        {"GET", "/api/after-propfind", {}, ""},
        {"HEAD", "/api/head", {{"Range", "bytes=0-1"}}, ""},
        {"GET", "/api/after-head", {}, ""},
        {"PUT", "/api/put", {{"Content-Type", "text/plain"}}, "put body"},
        {"DELETE", "/api/after-put", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const auto response = rig.send(make_request(c.method, c.target, c.headers, c.body));
        ASSERT_EQ(response.result_int(), 200u);
        const auto r = backend.received().back();
        const std::string& method = c.method;
        if (c.target == "/api/login") {
            // The redirect's own cookie goes along to where it leads, and no further.
            EXPECT_EQ(r.target, "/api/landing");
            EXPECT_EQ(r.values("cookie"), Strings{"sid=from-the-redirect"});
            continue;
        }
        EXPECT_EQ(r.method, method);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.body, c.body);
        if (c.headers.empty()) {
            // What curl sends of its own and nothing else: no cookie, header, length or type left over.
            const zc::HeaderList only = {{"Host", "127.0.0.1:" + std::to_string(backend.port())}, {"Accept", "*/*"}};
            EXPECT_EQ(r.headers, only);
            EXPECT_EQ(response.body().substr(0, method.size() + c.target.size() + 2), method + " " + c.target + "\n");
        }
        if (c.method == "HEAD") EXPECT_EQ(response.body(), "");
    }
    EXPECT_EQ(backend.connections(), 1u);  // all of them on the one kept connection
}

TEST(ProxyReuse, HundredsOfConcurrentExchangesCompleteAndKeepEveryConnection) {
    // Each wave is at the backend whole before any of it is answered: a connection per exchange.
    constexpr std::size_t kWave = 300;
    HttpsBackend backend(backend_answer);
    ProxyRig rig(backend.origin());
    for (std::size_t wave = 1; wave <= 3; ++wave) {
        SCOPED_TRACE("wave " + std::to_string(wave));
        const std::string target = "/api/hold/" + std::to_string(wave * kWave);
        std::vector<std::future<zc::HttpResponse>> answers;
        for (std::size_t i = 0; i < kWave; ++i) answers.push_back(rig.start(make_request("GET", target + "?n=" + std::to_string(i))));
        for (std::size_t i = 0; i < kWave; ++i) {
            ASSERT_EQ(answers[i].wait_for(20s), std::future_status::ready) << i;
            const auto response = answers[i].get();
            ASSERT_EQ(response.result_int(), 200u) << i;
            const std::string first_line = "GET " + target + "?n=" + std::to_string(i) + "\n";
            ASSERT_EQ(response.body().substr(0, first_line.size()), first_line);
        }
        // The later waves go on the connections of the first: none was given up.
        EXPECT_EQ(backend.connections(), kWave);
    }
}

// What the process holds on the heap, the allocator's own free lists not counted.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

TEST(ProxyReuse, ExchangeAfterExchangeLeavesNothingBehindOnTheHeap) {
    // A reused handle that kept a few bytes of each exchange would hold this many times that.
    constexpr int kExchanges = 4000;
    constexpr std::size_t kAllowedGrowth = 64 * 1024;  // the allocator's and the threads' own noise
    HttpsBackend backend(backend_answer);
    ProxyRig rig(backend.origin());
    const auto run = [&](int count) {
        for (int i = 0; i < count; ++i) ASSERT_EQ(rig.send(make_request("GET", "/api/rooms")).result_int(), 200u);
        backend.forget_received();
    };
    run(200);  // the handles, the kept connection and every cache made once
    const std::size_t before = heap_in_use();
    run(kExchanges);
    const std::size_t after = heap_in_use();
    EXPECT_LT(after, before + kAllowedGrowth) << "grew by " << (after - before) << " bytes";
}

TEST(ProxyReuse, IdleKeptConnectionsCloseOnceTheirIdleTimeIsOverAndTheNextExchangeGoesOnANewOne) {
    constexpr auto kIdleTime = 2s;
    HttpsBackend backend(backend_answer);
    ProxyRig rig(backend.origin(), 30s, zc::test::test_ca_pem(), kIdleTime);
    // Two at once: each of the client's lanes may keep one.
    std::vector<std::future<zc::HttpResponse>> answers;
    for (int i = 0; i < 2; ++i) answers.push_back(rig.start(make_request("GET", "/api/hold/2")));
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
        ASSERT_EQ(answer.get().result_int(), 200u);
    }
    ASSERT_EQ(backend.connections(), 2u);
    // With no exchange after them, the client closes both soon after their idle time, on its own.
    const auto give_up = std::chrono::steady_clock::now() + kIdleTime + 10s;
    while (backend.closed_by_client() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(backend.closed_by_client(), 2u);
    const auto response = rig.send(make_request("GET", "/api/after-idle"));
    ASSERT_EQ(response.result_int(), 200u);
    EXPECT_EQ(response.body().substr(0, 20), "GET /api/after-idle\n");
    EXPECT_EQ(backend.connections(), 3u);
}

}  // namespace
