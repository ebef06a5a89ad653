// The loopback server through a real socket: fixed routes, files and the single-page fallback, the
// proxy branch against a real HTTPS backend, the Host and cross-site refusals and the body limit.
#include <gtest/gtest.h>

#include <boost/beast/http/error.hpp>
#include <string>
#include <vector>

#include "core/log/log.hpp"
#include "core/proxy/proxy.hpp"
#include "core/webtree/embedded_tree.hpp"
#include "https_backend.hpp"
#include "log_in_temp_home.hpp"
#include "loopback_server_rig.hpp"
#include "proxy_rig.hpp"
#include "temp_dir.hpp"
#include "web_tree_fixture.hpp"

namespace {

using namespace zc::test;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Registered during static initialisation, so the log is redirected before the first test runs.
// GoogleTest owns the environment object; nothing here may delete it.
const auto* const kLogEnvironment = testing::AddGlobalTestEnvironment(new LogInTempHome);

// The answer repeats what reached the backend, so a test can check forwarding from the response
// alone. A 12-byte POST to /api/token?x=%20y comes back as "POST /api/token?x=%20y 12".
BackendReply body_size_reply(const ReceivedRequest& request) {
    BackendReply reply;
    reply.body = request.method + " " + request.target + " " + std::to_string(request.body.size());
    if (request.target == "/api/unsized") reply.headers = {{"Transfer-Encoding", "chunked"}};  // HEAD only
    return reply;
}

// A server on port 0 with the fixture tree, forwarding to a test backend.
class LoopbackServer : public testing::Test {
protected:
    // A null state means the server did not start. The ASSERT leaves only this function, but when
    // SetUp made the call GoogleTest then skips the test body.
    void start(const zc::EmbeddedWebTree* tree = &kFixtureTree) {
        zc::ServerOptions options;
        options.backend_origin = backend_.origin();
        options.trusted_roots_pem = test_ca_pem();
        options.web_tree = tree;
        // The new rig is built before the assignment destroys the old one, so a test that starts a
        // second server calls rig_->stop() first.
        rig_ = std::make_unique<ServerRig>(std::move(options));
        ASSERT_NE(rig_->state(), nullptr);
    }
    void SetUp() override { start(); }

    // Asked of the current rig on each call, because the port differs between servers.
    std::string host() const { return rig_->authority(); }
    // Opens a new connection for each request, so no keep-alive state carries over from one call
    // to the next. Tests about a shared connection hold a RawClient of their own.
    zc::HttpResponse get(std::string_view target, const Strings& headers = {}) {
        RawClient client(rig_->port());
        return client.exchange(http_request("GET", target, host(), headers));
    }

    // Declared before rig_, so it is destroyed after it: the server is gone before the backend it
    // forwards to.
    HttpsBackend backend_{body_size_reply};
    std::unique_ptr<ServerRig> rig_;
};

// Compares the whole list of Content-Type values, so a missing header and a repeated one both
// fail.
void expect_text(const zc::HttpResponse& response, unsigned status, std::string_view body) {
    EXPECT_EQ(response.result_int(), status);
    EXPECT_EQ(header_values(response, "content-type"), Strings{"text/plain; charset=utf-8"});
    EXPECT_EQ(response.body(), body);
}

void expect_file(const zc::HttpResponse& response, std::string_view type, std::string_view bytes) {
    EXPECT_EQ(response.result_int(), 200u);
    EXPECT_EQ(header_values(response, "content-type"), Strings{std::string(type)});
    EXPECT_EQ(response.body(), bytes);
    // Marks the answer as one from the tree: relayed answers carry exactly one Permissions-Policy
    // header, as the test of files and page routes checks.
    EXPECT_TRUE(header_values(response, "permissions-policy").empty());
}

}  // namespace

TEST_F(LoopbackServer, FixedRoutesAnswerGetAndHeadAndRefuseOtherMethods) {
    expect_file(get("/"), "text/html; charset=utf-8", kFixtureIndex);
    expect_file(get("/?room=abc"), "text/html; charset=utf-8", kFixtureIndex);
    expect_text(get("/__health"), 200, "ok");

    // `allow` is the exact value of the Allow header that must come with the 405.
    struct Case {
        std::string_view method, target, allow;
    };
    // The GET routes take HEAD as well, but /__wake takes neither: a HEAD there must be refused
    // like a GET.
    for (const Case& c : {Case{"POST", "/", "GET, HEAD"}, Case{"DELETE", "/__health", "GET, HEAD"},
                          Case{"GET", "/__wake", "POST"}, Case{"HEAD", "/__wake", "POST"}}) {
        SCOPED_TRACE(std::string(c.method) + " " + std::string(c.target));
        RawClient client(rig_->port());
        // The last argument tells the client that this answers a HEAD, so it must not wait for a
        // body whatever the headers say.
        const auto response = client.exchange(http_request(c.method, c.target, host()), c.method == "HEAD");
        EXPECT_EQ(response.result_int(), 405u);
        EXPECT_EQ(header_values(response, "allow"), Strings{std::string(c.allow)});
        EXPECT_EQ(response.body(), "");
    }
    EXPECT_TRUE(backend_.received().empty());  // none of them reached the fallback
}

// Every request goes over one connection, so a stray body after a HEAD answer would be read as the
// start of the next one.
TEST_F(LoopbackServer, HeadGivesTheGetHeadersWithoutTheBody) {
    RawClient client(rig_->port());
    for (std::string_view target : {"/", "/__health", "/assets/index-B2.js"}) {
        SCOPED_TRACE(target);
        const auto get = client.exchange(http_request("GET", target, host()));
        const auto head = client.exchange(http_request("HEAD", target, host()), true);
        EXPECT_EQ(head.result_int(), 200u);
        EXPECT_EQ(header_values(head, "content-type"), header_values(get, "content-type"));
        // Compared with the size of the body that GET really delivered, not with GET's own header.
        EXPECT_EQ(header_values(head, "content-length"), Strings{std::to_string(get.body().size())});
    }
    // Had a HEAD answer carried a body, this answer would not parse.
    expect_text(client.exchange(http_request("GET", "/__health", host())), 200, "ok");
}

TEST_F(LoopbackServer, ProxiedHeadKeepsTheBackendsLengthOrHasNone) {
    RawClient client(rig_->port());
    // The backend's HEAD answer says what its GET answer ("HEAD /api/x 0") would be long.
    const auto sized = client.exchange(http_request("HEAD", "/api/x", host()), true);
    EXPECT_EQ(sized.result_int(), 200u);
    // "HEAD /api/x 0" is 4 + 1 + 6 + 1 + 1 = 13 bytes. A length counted from the empty relayed
    // body would be 0, so 13 can only have come from the backend.
    EXPECT_EQ(header_values(sized, "content-length"), Strings{"13"});
    // One that gives no length (its GET answer would be chunked) gets none made up.
    const auto unsized = client.exchange(http_request("HEAD", "/api/unsized", host()), true);
    EXPECT_EQ(unsized.result_int(), 200u);
    EXPECT_TRUE(header_values(unsized, "content-length").empty());
    // The chunked header is not relayed either, so the client sees no framing header at all for
    // this answer.
    EXPECT_TRUE(header_values(unsized, "transfer-encoding").empty());
    // Had a HEAD answer carried a body, this answer would not parse.
    const auto get = client.exchange(http_request("GET", "/api/x", host()));
    EXPECT_EQ(get.body(), "GET /api/x 0");
    // Two HEADs and one GET: a HEAD is forwarded too, not answered by the server itself.
    EXPECT_EQ(backend_.received().size(), 3u);
}

TEST_F(LoopbackServer, FilesAndPageRoutesComeFromTheTreeAndTheRestFromTheBackend) {
    expect_file(get("/assets/index-B2.js"), "text/javascript; charset=utf-8", kFixtureBundle);
    // A doubled leading slash still finds the file, although the same kind of target is forwarded
    // unchanged when it goes to the backend ("//api/token" below).
    expect_file(get("//assets/index-B2.js"), "text/javascript; charset=utf-8", kFixtureBundle);
    expect_file(get("/assets/index-A1.css"), "text/css; charset=utf-8", kFixtureStyles);
    expect_file(get("/x.js?v=3"), "text/javascript; charset=utf-8", kFixtureRootScript);
    expect_file(get("/icons/icon-192.png"), "image/png", kFixtureIcon);
    expect_file(get("/manifest.webmanifest"), "application/manifest+json", kFixtureManifest);
    // None of these counts as a file or an API call. A dot matters only in the last path segment,
    // so "/one.two/room" and the query "x=1.2" still give the page; "/api" without a slash after
    // it is not the proxy prefix, and "/__health/" is not the fixed route.
    for (std::string_view route : {"/room/abc", "/room/abc/", "/lobby?x=1.2", "/auth/callback?code=1&state=2",
                                   "/one.two/room", "/api", "/__health/"}) {
        SCOPED_TRACE(route);
        expect_file(get(route), "text/html; charset=utf-8", kFixtureIndex);
    }
    EXPECT_TRUE(backend_.received().empty());

    // The counterpart: a last segment with a dot that is not in the tree, such as "team.sync",
    // goes to the backend instead of getting the page, and so does everything under /api/.
    for (std::string_view target : {"/assets/missing.js", "/room/team.sync", "/api/me?x=1", "//api/token"}) {
        SCOPED_TRACE(target);
        const auto response = get(target);
        EXPECT_EQ(response.result_int(), 200u);
        // The backend must see the target exactly as sent, with its query and its doubled slash.
        EXPECT_EQ(response.body(), "GET " + std::string(target) + " 0");
        EXPECT_EQ(header_values(response, "permissions-policy").size(), 1u);  // a relayed answer
    }
    EXPECT_EQ(backend_.received().size(), 4u);
}

// Unlike the fixed routes, which answer 405, files and page routes ignore the method.
TEST_F(LoopbackServer, AnyMethodGetsFilesAndPageRoutesWithTheBodyDropped) {
    RawClient client(rig_->port());
    // One connection, requests sent together: each body must be read past for the next to parse.
    client.send(http_request("POST", "/room/abc", host(), {}, "name=x") +
                http_request("DELETE", "/sw.js", host(), {}, std::string(100'000, 'b')) +
                http_request("PUT", "/room/abc", host(), {"Transfer-Encoding: chunked"}, "3\r\nabc\r\n0\r\n\r\n") +
                http_request("GET", "/__health", host()));
    // Answers come back in the order of the requests. A body left partly unread, here 6 bytes,
    // 100,000 bytes or a chunked one, would be parsed as the next request line and break the reads
    // that follow.
    expect_file(client.read(), "text/html; charset=utf-8", kFixtureIndex);
    expect_file(client.read(), "text/javascript; charset=utf-8", kFixtureWorker);
    expect_file(client.read(), "text/html; charset=utf-8", kFixtureIndex);
    expect_text(client.read(), 200, "ok");
    EXPECT_TRUE(backend_.received().empty());
}

TEST_F(LoopbackServer, KeepsHttp11ConnectionsAndClosesHttp10Ones) {
    RawClient kept(rig_->port());
    for (int i = 0; i < 3; ++i) expect_text(kept.exchange(http_request("GET", "/__health", host())), 200, "ok");
    // A proxied request in the middle must not cost the client its connection; the health request
    // after it uses the same one.
    EXPECT_EQ(kept.exchange(http_request("GET", "/api/me", host())).body(), "GET /api/me 0");
    expect_text(kept.exchange(http_request("GET", "/__health", host())), 200, "ok");

    RawClient once(rig_->port());
    // Written out by hand because the request must say HTTP/1.0, where a connection closes after
    // the answer unless the client asks otherwise.
    expect_text(once.exchange("GET /__health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"), 200, "ok");
    EXPECT_TRUE(once.closed_by_server());
    RawClient asked(rig_->port());
    expect_text(asked.exchange(http_request("GET", "/__health", host(), {"Connection: close"})), 200, "ok");
    EXPECT_TRUE(asked.closed_by_server());
}

TEST_F(LoopbackServer, ProxiesMethodTargetAndBody) {
    RawClient client(rig_->port());
    // The Origin is the server's own address, so the cross-site check lets this POST through.
    const auto response = client.exchange(http_request("POST", "/api/token?x=%20y", host(),
                                                       {"Content-Type: application/json", "Origin: http://127.0.0.1:" +
                                                                                              std::to_string(rig_->port())},
                                                       R"({"room":"a"})"));
    EXPECT_EQ(response.result_int(), 200u);
    // "%20" stays encoded on the way, and 12 is the size of {"room":"a"}.
    EXPECT_EQ(response.body(), "POST /api/token?x=%20y 12");
    const auto received = backend_.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, R"({"room":"a"})");
}

TEST_F(LoopbackServer, WakeHandsTheMainThreadATaskThatShowsTheWindow) {
    // Before the window layer is set up: "ok" and nothing else.
    RawClient client(rig_->port());
    // No app has been put in the state yet, so there is no window to show, and the caller still
    // gets "ok".
    expect_text(client.exchange(http_request("POST", "/__wake", "127.0.0.1")), 200, "ok");

    auto app = std::make_shared<RecordingApp>();
    rig_->state()->app.put(app);
    // A wake request is accepted with an explicit zero length and, on the next line, with a body
    // that nobody uses.
    expect_text(client.exchange(http_request("POST", "/__wake", "127.0.0.1", {"Content-Length: 0"})), 200, "ok");
    expect_text(client.exchange(http_request("POST", "/__wake", host(), {}, "ignored body")), 200, "ok");
    // Two, not three: the request made before the app was put in place is not queued for later.
    EXPECT_EQ(app->handed_over(), 2);
    EXPECT_EQ(app->shown(), 0);  // the server does not wait for the main thread
    // Stands in for the main thread's event loop; the window is shown only when the handed-over
    // tasks run.
    EXPECT_EQ(app->run_main_thread_tasks(), 2);
    EXPECT_EQ(app->shown(), 2);

    app->refuse_tasks();  // the event loop has ended
    expect_text(client.exchange(http_request("POST", "/__wake", host())), 200, "ok");
    // The refused task is counted as handed over but never runs, so `shown` stays at 2, and the
    // client gets "ok" all the same.
    EXPECT_EQ(app->handed_over(), 3);
    EXPECT_EQ(app->shown(), 2);
}

TEST_F(LoopbackServer, RequestsForAnotherHostAreRefusedAndNeverForwarded) {
    struct Case {
        std::string_view target;
        std::string host;
    };
    // Covers a foreign name with and without the right port, the right name or address with a
    // wrong port, and an empty Host.
    const Case cases[] = {
        {"/api/me", "evil.example"}, {"/api/me", "evil.example:" + std::to_string(rig_->port())},
        {"/api/me", "127.0.0.1:1"}, {"/__health", "rebound.example"}, {"/", "localhost:8080"},
        {"/assets/index-B2.js", "evil.example"}, {"/api/me", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " Host " + c.host);
        RawClient client(rig_->port());
        // The fixed routes and the files are refused as well as /api/, so the Host check comes
        // before the choice of route.
        expect_text(client.exchange(http_request("GET", c.target, c.host)), 421, "неверный адрес в заголовке Host");
    }
    // The port may be left out of Host; only a port that is given has to match.
    for (const std::string& accepted : {std::string("localhost"), "localhost:" + std::to_string(rig_->port()),
                                        std::string("127.0.0.1")}) {
        RawClient client(rig_->port());
        expect_text(client.exchange(http_request("GET", "/__health", accepted)), 200, "ok");
    }
    EXPECT_TRUE(backend_.received().empty());
}

TEST_F(LoopbackServer, CrossSiteRequestsReachNeitherTheBackendNorTheWindow) {
    auto app = std::make_shared<RecordingApp>();
    rig_->state()->app.put(app);
    const std::string origin = "Origin: http://localhost:" + std::to_string(rig_->port());
    struct Case {
        std::string_view method, target;
        Strings headers;
    };
    // One bad header is enough. The third case has the right Origin and is still refused for its
    // Sec-Fetch-Site.
    const Case refused[] = {
        {"POST", "/api/logout", {"Origin: https://evil.example"}},
        {"GET", "/api/me", {"Sec-Fetch-Site: cross-site"}},
        {"POST", "/api/token", {origin, "Sec-Fetch-Site: cross-site"}},
        {"POST", "/__wake", {"Origin: https://evil.example"}},
        {"POST", "/__wake", {"Sec-Fetch-Site: cross-site"}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.method) + " " + std::string(c.target));
        RawClient client(rig_->port());
        expect_text(client.exchange(http_request(c.method, c.target, host(), c.headers, "{}")), 403,
                    "запрос с другого сайта отклонён");
    }
    EXPECT_TRUE(backend_.received().empty());
    // The refusal comes before the wake task is handed to the main thread, not only before the
    // answer is written.
    EXPECT_EQ(app->handed_over(), 0);

    // Top-level navigations from another site still get pages and files; the own origin gets all.
    expect_file(get("/auth/callback?code=1&state=2", {"Sec-Fetch-Site: cross-site"}), "text/html; charset=utf-8",
                kFixtureIndex);
    // A foreign Origin is no reason to refuse a file; the check guards only the proxy and /__wake.
    expect_file(get("/assets/index-B2.js", {"Origin: https://evil.example"}), "text/javascript; charset=utf-8",
                kFixtureBundle);
    EXPECT_EQ(get("/api/me", {origin, "Sec-Fetch-Site: same-origin"}).body(), "GET /api/me 0");
    EXPECT_EQ(backend_.received().size(), 1u);
}

TEST_F(LoopbackServer, ProxiedBodiesUpToTheLimitPassAndLargerOnesAreRefused) {
    // Exactly the limit, 16 × 1,048,576 = 16,777,216 bytes, which must still pass.
    const std::string limit(zc::kMaxProxyBody, 'x');
    {
        RawClient client(rig_->port());
        EXPECT_EQ(client.exchange(http_request("POST", "/api/upload", host(), {}, limit)).body(),
                  "POST /api/upload 16777216");
    }
    const std::string refused = "не удалось прочитать тело: length limit exceeded";
    {
        // Refused from the length alone, before any of the body arrives.
        RawClient client(rig_->port());
        // One byte over the limit is announced and no body follows, so a server that waited for
        // the body would leave this read without an answer.
        const auto response = client.exchange(http_request("POST", "/api/upload", host(), {"Content-Length: 16777217"}));
        expect_text(response, 400, refused);
        // The connection cannot be kept: bytes of the unread body would be taken for the next
        // request.
        EXPECT_TRUE(client.closed_by_server());
    }
    {
        // A chunked body is counted as it comes.
        RawClient client(rig_->port());
        std::string chunked;
        // Hexadecimal 100000 is 1,048,576, the same as 1 << 20, so the sixteen chunks add up to
        // the limit exactly. The one-byte chunk after them takes the body over it.
        for (int i = 0; i < 16; ++i) chunked += "100000\r\n" + std::string(1 << 20, 'y') + "\r\n";
        chunked += "1\r\nz\r\n0\r\n\r\n";
        expect_text(client.exchange(http_request("POST", "/api/upload", host(), {"Transfer-Encoding: chunked"}, chunked)),
                    400, refused);
    }
    {
        RawClient client(rig_->port());
        // Takes the wording from Beast itself, so the test does not depend on how the library
        // phrases the error.
        const std::string expected =
            "не удалось прочитать тело: " + boost::beast::http::make_error_code(boost::beast::http::error::bad_chunk).message();
        // "zz" is not a hexadecimal chunk size.
        expect_text(client.exchange(http_request("POST", "/api/upload", host(), {"Transfer-Encoding: chunked"}, "zz\r\n")),
                    400, expected);
    }
    // The refused bodies were not forwarded even in part: the backend got no request for them.
    EXPECT_EQ(backend_.received().size(), 1u);  // only the first
}

TEST_F(LoopbackServer, InvitedBodiesAreInvitedOnlyForTheProxy) {
    RawClient client(rig_->port());
    // Only the head is sent. The four bytes are held back until the server invites them, as the
    // Expect header promises.
    client.send(http_request("POST", "/api/upload", host(), {"Expect: 100-continue", "Content-Length: 4"}));
    EXPECT_EQ(client.read().result_int(), 100u);
    EXPECT_EQ(client.exchange("abcd").body(), "POST /api/upload 4");

    RawClient page(rig_->port());
    // The first answer read is already the page, with no 100 before it and though the four bytes
    // are never sent: the server has no use for the body here.
    expect_file(page.exchange(http_request("POST", "/room/a", host(), {"Expect: 100-continue", "Content-Length: 4"})),
                "text/html; charset=utf-8", kFixtureIndex);
}

TEST_F(LoopbackServer, WithoutIndexTheRootIsNotFoundAndPageRoutesGoToTheBackend) {
    // SetUp has already started a server with the full tree, so it is stopped before one without
    // the index takes its place.
    rig_->stop();
    start(&kFixtureTreeWithoutIndex);
    // Taken after the restart, so the new server's start line is not among the text searched
    // below.
    const std::string before = log_text();
    expect_text(get("/"), 404, "не найдено: index.html");
    EXPECT_EQ(log_text().substr(before.size()).find("] [ui] 404: index.html\n") != std::string::npos, true);
    // With no index to fall back on, a page route is forwarded like any other unknown path, while
    // the root itself answers 404.
    EXPECT_EQ(get("/room/abc").body(), "GET /room/abc 0");
    expect_file(get("/sw.js"), "text/javascript; charset=utf-8", kFixtureWorker);
}

// Leaves web_tree unset, unlike the fixture, to check the default.
TEST(LoopbackServerTree, ServesTheCompiledInTreeByDefault) {
    const zc::EmbeddedEntry* index = zc::find_embedded_file("index.html");
    if (index == nullptr) GTEST_SKIP() << "this build has no index.html";
    zc::ServerOptions options;
    // The backend address is only there to fill the option: "/" is answered from the tree and
    // nothing is forwarded.
    options.backend_origin = "https://127.0.0.1:1";
    options.trusted_roots_pem = test_ca_pem();
    ServerRig rig(std::move(options));
    ASSERT_NE(rig.state(), nullptr);
    RawClient client(rig.port());
    const auto response = client.exchange(http_request("GET", "/", rig.authority()));
    EXPECT_EQ(response.result_int(), 200u);
    // Compared with the embedded entry itself, so the test holds for whatever page the build
    // contains.
    EXPECT_EQ(response.body(), index->contents);
}
