/*
 * Checks how a request head becomes a plan, from the small checks up to the full decision. The
 * path is taken from the target, the fixed routes are matched with their methods, and the Host and
 * the browser's origin headers are tested against the server's own port. The last test runs them
 * together, and the order in which they take effect shows in which refusal wins when several
 * apply. No socket is involved: requests are built in memory and planned against a fixture tree.
 */
#include "core/server/request_plan.hpp"

#include <gtest/gtest.h>

#include <boost/beast/http/empty_body.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/server/request_checks.hpp"
#include "core/server/route.hpp"
#include "web_tree_fixture.hpp"

namespace http = boost::beast::http;
using Kind = zc::RequestPlan::Kind;

namespace {

// The Host and Origin literals below spell out this same number, so changing it here alone would
// turn the accepted cases into refusals.
constexpr std::uint16_t kPort = 47821;

// Without the last argument the request carries a valid Host, so a test can leave it out when the
// Host is not its subject. An explicit empty list makes a request with no Host at all.
http::request<http::empty_body> head(std::string_view method, std::string_view target,
                                     std::vector<std::pair<std::string, std::string>> fields = {{"Host", "127.0.0.1:47821"}}) {
    http::request<http::empty_body> request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    // insert adds a field beside one of the same name, where set would replace it. The cases with
    // two Host headers depend on this.
    for (const auto& [name, value] : fields) request.insert(name, value);
    return request;
}

// Turns the kind into text for readable failures. Each kind needs a case of its own here, because
// two unnamed ones would both be "?" and pass as equal.
const char* name_of(Kind kind) {
    switch (kind) {
        case Kind::misdirected: return "misdirected";
        case Kind::cross_site: return "cross_site";
        case Kind::method_not_allowed: return "method_not_allowed";
        case Kind::index: return "index";
        case Kind::health: return "health";
        case Kind::wake: return "wake";
        case Kind::file: return "file";
        case Kind::page_route: return "page_route";
        case Kind::proxy: return "proxy";
    }
    return "?";
}

}  // namespace

// The query is cut off and an absolute URL is reduced to its path, with "/" standing in when it
// has none. "*" is returned as it is, so it matches no fixed route.
TEST(RequestPath, TakesThePathOfEachTargetForm) {
    EXPECT_EQ(zc::request_path("/__health?x=1"), "/__health");
    EXPECT_EQ(zc::request_path("/"), "/");
    EXPECT_EQ(zc::request_path("http://127.0.0.1:47821/room/a?code=1"), "/room/a");
    EXPECT_EQ(zc::request_path("http://127.0.0.1:47821"), "/");
    EXPECT_EQ(zc::request_path("http://127.0.0.1:47821?x"), "/");
    EXPECT_EQ(zc::request_path("*"), "*");
}

// A fixed path keeps its route even when the method is wrong; the refusal is reported beside it,
// together with the methods to offer. The fallback accepts every method tried here, since it has
// no list of its own.
TEST(Route, FixedRoutesWithTheirMethodsThenTheFallback) {
    struct Case {
        std::string_view method, path;
        zc::Route route;
        bool allowed;
        std::string_view allow;
    };
    constexpr Case cases[] = {
        {"GET", "/", zc::Route::index, true, "GET, HEAD"},
        {"HEAD", "/", zc::Route::index, true, "GET, HEAD"},
        {"POST", "/", zc::Route::index, false, "GET, HEAD"},
        {"GET", "/__health", zc::Route::health, true, "GET, HEAD"},
        {"HEAD", "/__health", zc::Route::health, true, "GET, HEAD"},
        {"DELETE", "/__health", zc::Route::health, false, "GET, HEAD"},
        {"get", "/__health", zc::Route::health, false, "GET, HEAD"},  // methods are case-sensitive
        {"POST", "/__wake", zc::Route::wake, true, "POST"},
        {"GET", "/__wake", zc::Route::wake, false, "POST"},
        {"HEAD", "/__wake", zc::Route::wake, false, "POST"},
        {"GET", "/__health/", zc::Route::fallback, true, ""},  // any difference is no route
        {"GET", "/__HEALTH", zc::Route::fallback, true, ""},
        {"GET", "/__wake/x", zc::Route::fallback, true, ""},
        {"GET", "//", zc::Route::fallback, true, ""},
        {"POST", "/api/token", zc::Route::fallback, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::string(c.path));
        const auto decision = zc::decide_route(c.method, c.path);
        EXPECT_EQ(decision.route, c.route);
        EXPECT_EQ(decision.method_allowed, c.allowed);
        // The list of methods matters only for a refusal, so it isn't compared for allowed
        // requests, and the value in those rows is there for the reader.
        if (!c.allowed) EXPECT_EQ(decision.allow, c.allow);
    }
}

TEST(HostCheck, AcceptsOnlyTheLoopbackAuthority) {
    struct Case {
        std::string_view host;
        bool accepted;
    };
    constexpr Case cases[] = {
        {"127.0.0.1:47821", true}, {"localhost:47821", true}, {"127.0.0.1", true}, {"localhost", true},
        {"127.0.0.1:8080", false}, {"localhost:47822", false}, {"evil.example:47821", false},
        {"evil.example", false}, {"127.0.0.2:47821", false}, {"[::1]:47821", false}, {"", false},
        {"127.0.0.1:", false}, {"127.0.0.1:047821", false}, {"localhost.:47821", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(zc::is_loopback_authority(c.host, kPort), c.accepted);
    }
}

TEST(CrossSiteCheck, RefusesForeignOriginsAndCrossSiteFetches) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* title;
        Fields fields;
        bool cross_site;
    };
    // Either header is enough to refuse, and a good one doesn't outweigh a bad one: the loopback
    // origin with a cross-site fetch is still refused. An origin has to match in scheme, host and
    // port, so https on the right address and port fails too. With neither header there is nothing
    // to object to.
    const Case cases[] = {
        {"neither header (the second copy)", {}, false},
        {"the loopback origin", {{"Origin", "http://127.0.0.1:47821"}}, false},
        {"the localhost origin", {{"Origin", "http://localhost:47821"}}, false},
        {"same-origin fetch", {{"Origin", "http://127.0.0.1:47821"}, {"Sec-Fetch-Site", "same-origin"}}, false},
        {"a foreign origin", {{"Origin", "https://evil.example"}}, true},
        {"another port", {{"Origin", "http://127.0.0.1:8080"}}, true},
        {"https on the loopback", {{"Origin", "https://127.0.0.1:47821"}}, true},
        {"an opaque origin", {{"Origin", "null"}}, true},
        {"cross-site fetch without Origin", {{"Sec-Fetch-Site", "cross-site"}}, true},
        {"cross-site with the loopback origin", {{"Origin", "http://127.0.0.1:47821"}, {"Sec-Fetch-Site", "cross-site"}},
         true},
        {"same-site is no cross-site", {{"Sec-Fetch-Site", "same-site"}}, false},
        {"a second, foreign Origin", {{"Origin", "http://127.0.0.1:47821"}, {"Origin", "https://evil.example"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        http::fields fields;
        // Repeated names must stay separate fields, or the case with a second, foreign Origin
        // would test only one of them.
        for (const auto& [name, value] : c.fields) fields.insert(name, value);
        EXPECT_EQ(zc::is_cross_site(fields, kPort), c.cross_site);
    }
}

TEST(RequestPlan, HostThenRoutesThenFilesPageRoutesAndProxy) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const Fields loopback = {{"Host", "127.0.0.1:47821"}};
    const Fields foreign_origin = {{"Host", "127.0.0.1:47821"}, {"Origin", "https://evil.example"}};
    // What a browser sends when another site leads it to a page here. The same headers pass for a
    // page route and are refused for "/api/me", so the kind of answer decides whether the
    // cross-site check applies.
    const Fields navigation = {{"Host", "localhost:47821"}, {"Sec-Fetch-Site", "cross-site"}};
    struct Case {
        std::string_view method, target;
        Fields fields;
        Kind kind;
    };
    const Case cases[] = {
        {"GET", "/", loopback, Kind::index},
        {"GET", "/?room=abc", loopback, Kind::index},
        {"POST", "/", loopback, Kind::method_not_allowed},
        {"GET", "/__health", {{"Host", "127.0.0.1"}}, Kind::health},
        {"POST", "/__wake", {{"Host", "127.0.0.1"}}, Kind::wake},
        {"POST", "/__wake", foreign_origin, Kind::cross_site},
        {"GET", "/__wake", foreign_origin, Kind::method_not_allowed},
        {"GET", "/assets/index-B2.js", loopback, Kind::file},
        {"GET", "/assets/index-B2.js", foreign_origin, Kind::file},  // files go to anyone on the loopback
        {"POST", "/sw.js", loopback, Kind::file},
        {"GET", "/auth/callback?code=1&state=2", navigation, Kind::page_route},  // back from the identity provider
        {"DELETE", "/room/abc", loopback, Kind::page_route},
        {"POST", "/api/token", loopback, Kind::proxy},
        {"POST", "/api/token", foreign_origin, Kind::cross_site},
        {"GET", "/api/me", navigation, Kind::cross_site},
        {"GET", "/", {{"Host", "evil.example:47821"}}, Kind::misdirected},
        {"GET", "/__health", {{"Host", "127.0.0.1:8080"}}, Kind::misdirected},
        {"POST", "/api/token", {{"Host", "rebound.example"}}, Kind::misdirected},
        {"GET", "/", {}, Kind::misdirected},  // no Host at all
        {"GET", "/", {{"Host", "127.0.0.1"}, {"Host", "evil.example"}}, Kind::misdirected},
        {"GET", "http://evil.example/api/me", loopback, Kind::misdirected},  // the target names the host
        {"GET", "http://127.0.0.1:47821/__health", loopback, Kind::health},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::string(c.target));
        const auto plan = zc::plan_request(head(c.method, c.target, c.fields), zc::test::kFixtureTree, kPort);
        EXPECT_STREQ(name_of(plan.kind), name_of(c.kind));
    }

    // The target holds a single backslash, and the plan still finds the bundle stored under a
    // forward slash. The request is a temporary, gone at the end of this statement while the plan
    // is read afterwards, so nothing in a plan may point into its request.
    const auto file = zc::plan_request(head("GET", "/assets\\index-B2.js"), zc::test::kFixtureTree, kPort);
    // Must stop the test on any other kind, because the entry is dereferenced below and other
    // kinds need not have one.
    ASSERT_EQ(file.kind, Kind::file);
    EXPECT_EQ(file.content_type, "text/javascript; charset=utf-8");
    EXPECT_EQ(file.entry->contents, zc::test::kFixtureBundle);
    const auto page = zc::plan_request(head("GET", "/room/abc"), zc::test::kFixtureTree, kPort);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    // A page route answers with the index page's own contents and type, whatever the path was.
    EXPECT_EQ(page.entry->contents, zc::test::kFixtureIndex);
    const auto not_allowed = zc::plan_request(head("PUT", "/__wake"), zc::test::kFixtureTree, kPort);
    // The refusal carries the route's methods, from which an Allow header can be filled.
    EXPECT_EQ(not_allowed.allow, "POST");
}
