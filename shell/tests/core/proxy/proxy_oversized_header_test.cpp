// A backend, or a host its redirect leads to, that answers with a header larger than the loopback
// server's header map can hold: the header is dropped as refused, the rest is relayed, and the
// server goes on answering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "https_backend.hpp"
#include "log_in_temp_home.hpp"
#include "loopback_server_rig.hpp"
#include "proxy_rig.hpp"

namespace {

using namespace zc::test;
using Strings = std::vector<std::string>;

const auto* const kLogEnvironment = testing::AddGlobalTestEnvironment(new LogInTempHome);

constexpr std::size_t kLargest = 65'533;  // the longest name or value that is still relayed
const std::string kTooLong(kLargest + 1, 'v');
const std::string kLongest(kLargest, 'w');

BackendReply oversized_reply(const ReceivedRequest& request) {
    BackendReply reply;
    reply.body = "ok";
    reply.headers = {{"X-Kept", "1"}};
    if (request.target == "/api/value") reply.headers.emplace_back("X-Big", kTooLong);
    if (request.target == "/api/name") reply.headers.emplace_back(std::string(kLargest + 1, 'n'), "1");
    if (request.target == "/api/cookie") {
        reply.headers.emplace_back("Set-Cookie", "big=" + kTooLong);
        reply.headers.emplace_back("Set-Cookie", "small=1");
    }
    if (request.target == "/api/longest") reply.headers.emplace_back("X-Longest", kLongest);
    return reply;
}

class OversizedHeader : public testing::Test {
protected:
    void SetUp() override {
        zc::ServerOptions options;
        options.backend_origin = backend_.origin();
        options.trusted_roots_pem = test_ca_pem();
        rig_ = std::make_unique<ServerRig>(std::move(options));
        ASSERT_NE(rig_->state(), nullptr);
    }

    zc::HttpResponse get(std::string_view target) {
        RawClient client(rig_->port());
        return client.exchange(http_request("GET", target, rig_->authority()));
    }

    HttpsBackend redirect_host_{oversized_reply};
    // The backend redirects /api/hop to the other host, on the way setting one cookie too large.
    HttpsBackend backend_{[this](const ReceivedRequest& request) {
        if (request.target != "/api/hop") return oversized_reply(request);
        return redirect_reply("https://localhost:" + std::to_string(redirect_host_.port()) + "/api/value",
                              {"hop=" + kTooLong, "hop2=1"});
    }};
    std::unique_ptr<ServerRig> rig_;
};

}  // namespace

TEST_F(OversizedHeader, IsDroppedAndTheRestRelayed) {
    struct Case {
        std::string target;
        Strings cookies;  // the Set-Cookie values relayed
    };
    const Case cases[] = {
        {"/api/value", {}},
        {"/api/name", {}},
        {"/api/cookie", {"small=1"}},
        {"/api/hop", {"hop2=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto response = get(c.target);
        EXPECT_EQ(response.result_int(), 200u);
        EXPECT_EQ(response.body(), "ok");
        EXPECT_EQ(header_values(response, "x-kept"), Strings{"1"});
        EXPECT_EQ(header_values(response, "set-cookie"), c.cookies);
        for (const auto& field : response) {
            EXPECT_LE(field.name_string().size(), kLargest);
            EXPECT_LE(field.value().size(), kLargest);
        }
    }
    EXPECT_EQ(redirect_host_.received().size(), 1u);  // the hop reached the other host
}

TEST_F(OversizedHeader, LongestThatFitsIsRelayedWhole) {
    const auto response = get("/api/longest");
    EXPECT_EQ(response.result_int(), 200u);
    EXPECT_EQ(header_values(response, "x-longest"), Strings{kLongest});
}

TEST_F(OversizedHeader, ServerGoesOnAnsweringAfterIt) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(get("/api/value").result_int(), 200u);
        EXPECT_EQ(get("/__health").body(), "ok");
    }
}
