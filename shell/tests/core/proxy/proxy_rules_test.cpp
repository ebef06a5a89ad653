// The proxy's rules as plain functions: which headers cross, how Set-Cookie is rewritten, which URL
// a request target makes.
#include <gtest/gtest.h>

#include "core/proxy/cookie_filter.hpp"
#include "core/proxy/proxy_headers.hpp"
#include "core/proxy/proxy_target.hpp"

namespace {

using zc::HeaderList;

// Both tables are copied into vectors, so one comparison covers the names, their number and their
// order. Adding, dropping or moving a name in either table fails here until the expected list
// follows.
TEST(ProxyHeaderTables, ListTheSkippedNamesInOrder) {
    const std::vector<std::string_view> request(zc::kSkippedRequestHeaders.begin(), zc::kSkippedRequestHeaders.end());
    const std::vector<std::string_view> expected_request = {
        "host", "connection", "keep-alive", "proxy-authenticate", "proxy-authorization", "te",
        "trailer", "transfer-encoding", "upgrade", "content-length", "accept-encoding"};
    EXPECT_EQ(request, expected_request);
    const std::vector<std::string_view> response(zc::kSkippedResponseHeaders.begin(),
                                                 zc::kSkippedResponseHeaders.end());
    // The response table is separate from the request one and not a subset of it: content-encoding
    // is skipped only here, while host, te, trailer, upgrade, accept-encoding and the two proxy
    // names are skipped only on requests.
    const std::vector<std::string_view> expected_response = {"connection", "keep-alive", "transfer-encoding",
                                                             "content-encoding", "content-length"};
    EXPECT_EQ(response, expected_response);
    EXPECT_EQ(zc::kPermissionsPolicy, "camera=*, microphone=*, display-capture=*, fullscreen=*");
    // The four directives take 8, 12, 17 and 12 characters, and the three separators two each: 49
    // + 6 = 55.
    EXPECT_EQ(zc::kPermissionsPolicy.size(), 55u);
}

// Names are compared without regard to case and come out in lower case, which is why each expected
// list is lower case while the input is mixed. The lists are compared in order, so a header at the
// wrong place fails as surely as a missing one.
TEST(ProxyRequestHeaders, DropSkippedAndInvalidKeepRepeatsGroupedByFirstAppearance) {
    struct Case {
        const char* title;
        HeaderList in;
        HeaderList out;
    };
    // In the repeats case X-A comes first, so its values 1, 2 and 3 gather at the front and Accept
    // moves from second to last. In the value case only the offending headers go: A, B and C are
    // lost, their neighbours stay, and the empty value of F is valid and kept. An empty name, by
    // contrast, is no token and takes its header with it.
    const Case cases[] = {
        {"every skipped name goes, in any case",
         {{"Host", "127.0.0.1:47821"}, {"Connection", "upgrade"}, {"Keep-Alive", "5"},
          {"Proxy-Authenticate", "x"}, {"Proxy-Authorization", "y"}, {"TE", "trailers"}, {"Trailer", "z"},
          {"Transfer-Encoding", "chunked"}, {"Upgrade", "websocket"}, {"Content-Length", "3"},
          {"Accept-Encoding", "gzip, br"}, {"X-Kept", "1"}},
         {{"x-kept", "1"}}},
        {"cookie, origin, referer and authorization pass unchanged",
         {{"Cookie", "sid=1; a=b"}, {"Origin", "http://127.0.0.1:47821"}, {"Referer", "http://127.0.0.1:47821/x"},
          {"Authorization", "Bearer t"}},
         {{"cookie", "sid=1; a=b"}, {"origin", "http://127.0.0.1:47821"}, {"referer", "http://127.0.0.1:47821/x"},
          {"authorization", "Bearer t"}}},
        {"repeats keep every value in order, at the first one's place",
         {{"X-A", "1"}, {"Accept", "*/*"}, {"x-a", "2"}, {"X-A", "3"}},
         {{"x-a", "1"}, {"x-a", "2"}, {"x-a", "3"}, {"accept", "*/*"}}},
        {"a name that is no token is dropped",
         {{"Bad Name", "1"}, {"Bad:Name", "2"}, {"", "3"}, {"Ok-Name_1.~", "4"}},
         {{"ok-name_1.~", "4"}}},
        {"a value with a control character or DEL is dropped, tab and high bytes pass",
         {{"A", "x\x01y"}, {"B", "x\ny"}, {"C", "x\x7fy"}, {"D", "x\ty"}, {"E", "\xd0\xb8"}, {"F", ""}},
         {{"d", "x\ty"}, {"e", "\xd0\xb8"}, {"f", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(zc::forwarded_request_headers(c.in), c.out);
    }
}

// The cookies gathered on redirects come in as a list of their own, apart from the final
// response's headers, and pass through the same rewrite. In the result the cookies stand before
// everything else, even when Content-Type preceded them in the input, and the policy appears
// exactly once.
TEST(ProxyResponseHeaders, DropSkippedRewriteCookiesAndSetPermissionsPolicy) {
    const std::string policy(zc::kPermissionsPolicy);
    struct Case {
        const char* title;
        std::vector<std::string> redirect_cookies;
        HeaderList in;
        HeaderList out;
    };
    // Validity of a cookie is judged after its rewrite. "a=1;\x0b" splits into "a=1" and a lone
    // vertical tab; trimming empties the second part and the join gives "a=1; ", which is valid.
    // In "a=1; x\x01y" the control character sits inside a part, where trimming can't reach it, so
    // the whole cookie goes. Checking before the rewrite would lose the first one as well.
    const Case cases[] = {
        {"skipped names go; the policy comes last when the backend sent none",
         {},
         {{"Connection", "close"}, {"Keep-Alive", "5"}, {"Transfer-Encoding", "chunked"},
          {"Content-Encoding", "gzip"}, {"Content-Length", "10"}, {"Content-Type", "text/html"}},
         {{"content-type", "text/html"}, {"permissions-policy", policy}}},
        {"a backend policy is replaced at its place, once",
         {},
         {{"A", "1"}, {"Permissions-Policy", "camera=()"}, {"B", "2"}, {"permissions-policy", "x=()"}},
         {{"a", "1"}, {"permissions-policy", policy}, {"b", "2"}}},
        {"repeated headers keep all values, grouped at the first one's place",
         {},
         {{"Cache-Control", "no-store"}, {"Vary", "a"}, {"Cache-Control", "private"}, {"Vary", "b"},
          {"Link", "<a>"}, {"Link", "<b>"}},
         {{"cache-control", "no-store"}, {"cache-control", "private"}, {"vary", "a"}, {"vary", "b"},
          {"link", "<a>"}, {"link", "<b>"}, {"permissions-policy", policy}}},
        {"every Set-Cookie rewritten, in order, redirect ones first",
         {"r=1; Domain=x.test"},
         {{"Content-Type", "a/b"}, {"Set-Cookie", "sid=1; Path=/; Domain=example.com; HttpOnly; Secure; SameSite=Lax"},
          {"Set-Cookie", "b=2;SameSite=None"}},
         {{"set-cookie", "r=1"}, {"set-cookie", "sid=1; Path=/; HttpOnly; Secure"}, {"set-cookie", "b=2"},
          {"content-type", "a/b"}, {"permissions-policy", policy}}},
        {"a Set-Cookie whose rewrite is no valid value is dropped; other invalid headers too",
         {},
         {{"Set-Cookie", "a=1; x\x01y"}, {"Set-Cookie", "ok=1"}, {"X-Bad", "a\x7f"}, {"Bad Name", "v"}},
         {{"set-cookie", "ok=1"}, {"permissions-policy", policy}}},
        {"trimming can make a rewritten value valid again",
         {},
         {{"Set-Cookie", "a=1;\x0b"}},
         {{"set-cookie", "a=1; "}, {"permissions-policy", policy}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(zc::relayed_response_headers(c.redirect_cookies, c.in), c.out);
    }
}

// The value is split at each semicolon, every part is trimmed, parts that start with "domain=" or
// "samesite=" are dropped, and the rest is joined with a semicolon and one space. The spacing of
// the input therefore never survives between parts, but empty parts do.
TEST(ProxyCookieFilter, DropsDomainAndSameSiteKeepsTheRestJoined) {
    struct Case {
        std::string in;
        std::string out;
    };
    // White space here is the Unicode set, not just ASCII, so the trimming has to work on decoded
    // characters rather than single bytes. The literal ending in \x8a is broken off before "b"
    // because a hex escape takes in every hex digit that follows, and b is one.
    const Case cases[] = {
        {"sid=1; Path=/; Domain=example.com; HttpOnly; Secure; SameSite=Lax", "sid=1; Path=/; HttpOnly; Secure"},
        {"a=1;", "a=1; "},                          // the empty last part remains
        {"a=1;;b", "a=1; ; b"},                     // two in a row: semicolon, space, semicolon, space
        {"a=1; DOMAIN=x; samesite=strict", "a=1"},  // any case
        {"domain=5; Path=/", "Path=/"},             // the cookie's own pair is tested too
        {"a=1; Domain =x; SameSite", "a=1; Domain =x; SameSite"},  // no match without the "=" right after
        {"  a=1  ;\tPath=/\r\n", "a=1; Path=/"},
        {"a=1;\xc2\xa0Path=/\xe3\x80\x80;\xe2\x80\x8a" "b", "a=1; Path=/; b"},  // U+00A0, U+3000, U+200A
        {"a=1;\xc2\x85x\xe2\x80\xa8;\xe2\x80\xaf" "y\xe2\x81\x9f;\xe1\x9a\x80z\xe2\x80\xa9",
         "a=1; x; y; z"},  // U+0085, U+2028, U+202F, U+205F, U+1680, U+2029
        {"a=\xe2\x80\x8b", "a=\xe2\x80\x8b"},  // U+200B is no white space
        {"a=\xff; b", "a=\xef\xbf\xbd; b"},    // an invalid byte becomes U+FFFD
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(zc::rewrite_set_cookie(c.in), c.out);
    }
    // The filter alone returns the parts before they are joined. Of four parts only the Domain one
    // goes; the empty third part stays as an empty string, which the join would turn into "a=1; ;
    // HttpOnly".
    EXPECT_EQ(zc::filter_cookie_attributes("a=1; Domain=x; ; HttpOnly"),
              (std::vector<std::string>{"a=1", "", "HttpOnly"}));
}

// How many replacements come out depends on how far a sequence was still a possible start of a
// valid character: such a start is replaced as one unit, and decoding resumes at the byte that
// broke it.
TEST(ProxyCookieFilter, ReplacesEachMaximalInvalidSubsequence) {
    struct Case {
        std::string in;
        std::string out;
    };
    // U+FFFD in UTF-8. It takes three bytes, so the result can be longer than the input: "\x80x"
    // grows from two bytes to four.
    const std::string r = "\xef\xbf\xbd";
    // After \xe2, \x82 is a legal second byte, so the two make one unit, and the x behind them is
    // kept rather than swallowed. After \xed only \x80 to \x9f are legal, so \xa0 ends the unit at
    // once: \xed, \xa0 and \x80 each give a replacement, three in all. \xf4 allows at most \x8f
    // next, so \x90 leads to four in the same way.
    const Case cases[] = {
        {"\xe2\x82", r},                  // a truncated three-byte sequence: one replacement
        {"\xe2\x82x", r + "x"},
        {"\xc0\xaf", r + r},              // overlong lead bytes are never valid
        {"\xed\xa0\x80", r + r + r},      // a surrogate: the second byte is out of range
        {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\x80x", r + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(zc::utf8_lossy(c.in), c.out);
    }
}

// A target that starts with a slash is appended to the origin byte for byte. From an absolute URL
// only what follows its authority is used, with a "/" put in when the path is empty, and every
// other form falls back to the root.
TEST(ProxyTarget, OriginFollowedByPathAndQueryAsReceived) {
    struct Case {
        std::string_view target;
        std::string_view url;
    };
    constexpr Case cases[] = {
        {"/api/rooms?x=1&y=2", "https://b.test/api/rooms?x=1&y=2"},
        {"//api/x", "https://b.test//api/x"},
        {"/a%20b/../c?q=%zz&&", "https://b.test/a%20b/../c?q=%zz&&"},  // not decoded, not resolved here
        {"/", "https://b.test/"},
        {"http://127.0.0.1:47821/api/me?z=1", "https://b.test/api/me?z=1"},  // absolute form: path and query
        {"https://other.test", "https://b.test/"},
        {"http://other.test?x=1", "https://b.test/?x=1"},
        {"127.0.0.1:47821", "https://b.test/"},  // authority form
        {"*", "https://b.test/"},
        // Nothing from outside may change the host.
        {"@evil.test/x", "https://b.test/"},
        {".evil.test/x", "https://b.test/"},
        {":8443/x", "https://b.test/"},
        {"", "https://b.test/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(zc::backend_url("https://b.test", c.target), c.url);
    }
}

}  // namespace
