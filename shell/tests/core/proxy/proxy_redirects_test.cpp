// Redirects are followed by the client: the browser gets the final answer, with every Set-Cookie
// set on the way; cookies set on the way go along on the rest of that exchange and no further.
#include <gtest/gtest.h>

#include <algorithm>

#include "https_backend.hpp"
#include "proxy_rig.hpp"

namespace {

using namespace zc::test;
using Strings = std::vector<std::string>;

// The pairs of one Cookie line, sorted.
Strings cookie_pairs(const std::string& line) {
    Strings pairs;
    std::size_t start = 0;
    while (start <= line.size()) {
        const auto end = line.find("; ", start);
        pairs.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// "/hop/N" redirects to "/hop/N-1" until "/hop/0", which answers 200.
BackendReply chain(const ReceivedRequest& r) {
    const std::string prefix = "/hop/";
    if (r.target.rfind(prefix, 0) != 0) return echo_reply(r);
    const int n = std::stoi(r.target.substr(prefix.size()));
    if (n == 0) return echo_reply(r);
    return redirect_reply(prefix + std::to_string(n - 1));
}

TEST(ProxyRedirects, TenAreFollowedTheEleventhFails) {
    HttpsBackend backend(chain);
    ProxyRig rig(backend.origin());
    const auto ten = rig.send(make_request("GET", "/hop/10"));
    EXPECT_EQ(ten.result_int(), 200u);
    EXPECT_EQ(ten.body().substr(0, 11), "GET /hop/0\n");
    EXPECT_EQ(backend.received().size(), 11u);

    testing::internal::CaptureStderr();
    const auto eleven = rig.send(make_request("GET", "/hop/11"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(eleven.result_int(), 502u);
    const std::string prefix = "бэкенд недоступен: ";
    ASSERT_EQ(eleven.body().substr(0, prefix.size()), prefix);
    const std::string text = eleven.body().substr(prefix.size());
    EXPECT_NE(text.find("redirect"), std::string::npos) << text;
    EXPECT_EQ(err, "[proxy] ошибка запроса " + backend.origin() + "/hop/11: " + text + "\n");
}

TEST(ProxyRedirects, CookiesSetOnTheWayTravelOnAndReachTheBrowser) {
    std::string other_host;  // the same backend under another name
    HttpsBackend backend([&](const ReceivedRequest& r) {
        if (r.target == "/api/sso/callback") {
            return redirect_reply("/api/step", {"step=1; Path=/; Domain=127.0.0.1; SameSite=Strict", "b=2; Path=/api"});
        }
        if (r.target == "/api/step") return redirect_reply("/api/done", {"c=3; HttpOnly"}, 303);
        if (r.target == "/api/away") return redirect_reply(other_host + "/api/there", {"d=4"}, 307);
        BackendReply reply = echo_reply(r);
        reply.headers.emplace_back("Set-Cookie", "final=5; SameSite=Lax");
        return reply;
    });
    other_host = "https://localhost:" + std::to_string(backend.port());
    ProxyRig rig(backend.origin());

    const auto response = rig.send(make_request("POST", "/api/sso/callback", {{"Cookie", "sid=browser"}}, "{}"));
    EXPECT_EQ(response.result_int(), 200u);
    // Every Set-Cookie of the way, rewritten, in order, before the final answer's.
    EXPECT_EQ(header_values(response, "set-cookie"),
              (Strings{"step=1; Path=/", "b=2; Path=/api", "c=3; HttpOnly", "final=5"}));
    const auto got = backend.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].values("cookie"), Strings{"sid=browser"});
    EXPECT_EQ(got[1].method, "GET");  // 302 after a POST: GET, without the body
    EXPECT_EQ(got[1].body, "");
    // The cookies of the way in the client's line (in its order), then the browser's as it came.
    ASSERT_EQ(got[1].values("cookie").size(), 2u);
    EXPECT_EQ(cookie_pairs(got[1].values("cookie")[0]), (Strings{"b=2", "step=1"}));
    EXPECT_EQ(got[1].values("cookie")[1], "sid=browser");
    ASSERT_EQ(got[2].values("cookie").size(), 2u);
    EXPECT_EQ(cookie_pairs(got[2].values("cookie")[0]), (Strings{"b=2", "c=3", "step=1"}));
    EXPECT_EQ(got[2].values("cookie")[1], "sid=browser");

    // Nothing of that exchange is left for the next one.
    rig.send(make_request("GET", "/api/me"));
    EXPECT_FALSE(backend.received().back().has("cookie"));

    // To another host neither the browser's cookie nor its authorization goes along.
    const auto away = rig.send(
        make_request("PUT", "/api/away", {{"Cookie", "sid=browser"}, {"Authorization", "Bearer t"}}, "payload"));
    EXPECT_EQ(away.result_int(), 200u);
    const auto there = backend.received().back();
    EXPECT_EQ(there.target, "/api/there");
    EXPECT_EQ(there.values("host"), Strings{"localhost:" + std::to_string(backend.port())});
    EXPECT_EQ(there.method, "PUT");  // 307 keeps method and body
    EXPECT_EQ(there.body, "payload");
    EXPECT_FALSE(there.has("cookie"));
    EXPECT_FALSE(there.has("authorization"));
    EXPECT_EQ(header_values(away, "set-cookie"), (Strings{"d=4", "final=5"}));
}

}  // namespace
