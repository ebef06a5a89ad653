// Exchanges wait on the backend without holding a worker: while slow answers take 5 s, a hundred
// others complete on the same two threads. Three slow ones, so that a client that held a thread
// per exchange would have none left.
#include <gtest/gtest.h>

#include "https_backend.hpp"
#include "proxy_rig.hpp"

namespace {

using namespace zc::test;
using namespace std::chrono_literals;

TEST(ProxyConcurrency, HundredRequestsCompleteWhileSlowAnswersTakeFiveSeconds) {
    HttpsBackend backend([](const ReceivedRequest& r) {
        BackendReply reply = echo_reply(r);
        if (r.target.rfind("/api/slow", 0) == 0) reply.head_delay = 5s;
        return reply;
    });
    ProxyRig rig(backend.origin());
    std::vector<std::future<zc::HttpResponse>> slow;
    for (int i = 0; i < 3; ++i) slow.push_back(rig.start(make_request("GET", "/api/slow/" + std::to_string(i))));
    // The slow ones are at the backend before the fast ones start.
    for (int tries = 0; backend.received().size() < 3 && tries < 500; ++tries) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(backend.received().size(), 3u);
    std::vector<std::future<zc::HttpResponse>> fast;
    for (int i = 0; i < 100; ++i) fast.push_back(rig.start(make_request("GET", "/api/n/" + std::to_string(i))));
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(fast[i].wait_for(20s), std::future_status::ready);
        const auto response = fast[i].get();
        EXPECT_EQ(response.result_int(), 200u);
        const std::string first_line = "GET /api/n/" + std::to_string(i) + "\n";
        EXPECT_EQ(response.body().substr(0, first_line.size()), first_line);
    }
    for (auto& s : slow) {
        EXPECT_EQ(s.wait_for(0s), std::future_status::timeout);  // all hundred came before them
    }
    for (auto& s : slow) {
        ASSERT_EQ(s.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(s.get().result_int(), 200u);
    }
}

TEST(ProxyConcurrency, ClientGoesCleanlyWithExchangesInFlight) {
    HttpsBackend backend([](const ReceivedRequest& r) {
        BackendReply reply = echo_reply(r);
        reply.head_delay = 10s;
        return reply;
    });
    std::vector<std::future<zc::HttpResponse>> pending;
    {
        ProxyRig rig(backend.origin());
        for (int i = 0; i < 5; ++i) pending.push_back(rig.start(make_request("GET", "/api/wait")));
        for (int tries = 0; backend.received().size() < 5 && tries < 500; ++tries) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(backend.received().size(), 5u);
    }  // the server's io_context ends with five exchanges waiting on the backend
    for (auto& p : pending) EXPECT_EQ(p.wait_for(0s), std::future_status::ready);  // abandoned, not hanging
}

}  // namespace
