// What the browser view grants and where new windows go.
#include <gtest/gtest.h>

#include "desktop/framework/asset_scheme.hpp"
#include "desktop/framework/browser_policy.hpp"

using namespace zc::desktop;

TEST(BrowserPolicy, DevicesAndNotificationsForTheLoopbackOriginOnly) {
    using F = QWebEnginePage;
    // The six features are tried against every origin below, so an origin is granted the whole set
    // or none of it.
    const F::Feature granted[] = {F::MediaAudioCapture,   F::MediaVideoCapture,        F::MediaAudioVideoCapture,
                                  F::DesktopVideoCapture, F::DesktopAudioVideoCapture, F::Notifications};
    for (const char* origin : {"http://127.0.0.1:47821", "http://127.0.0.1:47821/", "http://localhost:47821"}) {
        // The last argument is the port the origin must carry. A trailing slash makes no
        // difference, and localhost counts the same as 127.0.0.1.
        for (auto f : granted) EXPECT_TRUE(grants_feature(QUrl(origin), f, 47821)) << origin << " " << f;
        EXPECT_FALSE(grants_feature(QUrl(origin), F::Geolocation, 47821)) << origin;
        EXPECT_FALSE(grants_feature(QUrl(origin), F::MouseLock, 47821)) << origin;
    }
    // Near misses: a neighbouring port, https instead of http, another 127.x address, no port
    // (which means 80 for http), user info before the host, and a host that only begins with
    // 127.0.0.1. A prefix comparison of the text would let some of these through.
    for (const char* origin : {"http://127.0.0.1:47822", "https://127.0.0.1:47821", "http://127.0.0.2:47821",
                               "http://127.0.0.1", "https://sso.example", "zorvik://localhost",
                               "http://user@127.0.0.1:47821", "http://127.0.0.1.evil:47821", ""}) {
        for (auto f : granted) EXPECT_FALSE(grants_feature(QUrl(origin), f, 47821)) << origin << " " << f;
    }
}

TEST(BrowserPolicy, TheClipboardIsTheLoopbackPagesOnly) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Path and query play no part in the decision: /room/abc?code=0427 is allowed like the root.
    // The localhost sign-in page on port 47831 is refused although its host is accepted elsewhere
    // in the table.
    constexpr Case cases[] = {{"http://127.0.0.1:47821/", true},
                              {"http://127.0.0.1:47821/room/abc?code=0427", true},
                              {"http://localhost:47821/auth/callback?code=x&state=y", true},
                              {"https://localhost:47831/idp/authorize?state=s", false},
                              {"https://sso.example/login", false},
                              {"http://127.0.0.1:47822/", false},
                              {"https://127.0.0.1:47821/", false},
                              {"http://user@127.0.0.1:47821/", false},
                              {"zorvik://localhost/index.html", false},
                              {"about:blank", false},
                              {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(allows_clipboard(QUrl(c.url), 47821), c.allowed);
    }
}

TEST(BrowserPolicy, NewWindowsOpenInTheDefaultBrowserForHttpOnly) {
    // The scheme decides here, not the host, so even a loopback address is handed over when it is
    // http or https.
    for (const char* url : {"https://example.org/privacy", "http://example.org/", "https://127.0.0.1:47821/x"}) {
        EXPECT_TRUE(opens_in_default_browser(QUrl(url))) << url;
    }
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "zorvik://localhost/index.html",
                            "mailto:a@b.c", "about:blank", "data:text/html,x", "ftp://example.org/", "http://", ""}) {
        EXPECT_FALSE(opens_in_default_browser(QUrl(url))) << url;
    }
}

TEST(BrowserPolicy, OriginsAreSchemeHostAndPort) {
    EXPECT_EQ(origin_of(QUrl("zorvik://localhost/index.html")), "zorvik://localhost");
    EXPECT_EQ(origin_of(QUrl("http://127.0.0.1:47821/room/a?code=1")), "http://127.0.0.1:47821");
    // The host comes out in lower case, so origins can be compared as plain strings.
    EXPECT_EQ(origin_of(QUrl("https://SSO.example/login")), "https://sso.example");
    // An address without a host has the origin text "null", never an empty string.
    EXPECT_EQ(origin_of(QUrl("about:blank")), "null");
    EXPECT_EQ(origin_of(QUrl()), "null");
}

TEST(AssetOrigin, TheRootIsTheIndexPage) {
    // An empty path and "/" share one key; other paths keep their leading slash, as the asset keys
    // do.
    EXPECT_EQ(asset_key_for_path("/"), "/index.html");
    EXPECT_EQ(asset_key_for_path(""), "/index.html");
    EXPECT_EQ(asset_key_for_path("/sw.js"), "/sw.js");
}
