// What the browser view grants and where new windows go.
#include <gtest/gtest.h>

#include "desktop/asset_scheme.hpp"
#include "desktop/browser_policy.hpp"

using namespace zc::desktop;

TEST(BrowserPolicy, DevicesAndNotificationsForTheLoopbackOriginOnly) {
    using F = QWebEnginePage;
    // Microphone, camera, screen capture and notifications go together; Geolocation and MouseLock
    // stay refused even for the page that gets these.
    const F::Feature granted[] = {F::MediaAudioCapture,   F::MediaVideoCapture,        F::MediaAudioVideoCapture,
                                  F::DesktopVideoCapture, F::DesktopAudioVideoCapture, F::Notifications};
    for (const char* origin : {"http://127.0.0.1:47821", "http://127.0.0.1:47821/", "http://localhost:47821"}) {
        for (auto f : granted) EXPECT_TRUE(grants_feature(QUrl(origin), f, 47821)) << origin << " " << f;
        EXPECT_FALSE(grants_feature(QUrl(origin), F::Geolocation, 47821)) << origin;
        EXPECT_FALSE(grants_feature(QUrl(origin), F::MouseLock, 47821)) << origin;
    }
    // Scheme, host and port must all match. The user@ row has all three right and is still
    // refused, and the zorvik page gets no devices either.
    for (const char* origin : {"http://127.0.0.1:47822", "https://127.0.0.1:47821", "http://127.0.0.2:47821",
                               "http://127.0.0.1", "https://sso.example", "zorvik://localhost",
                               "http://user@127.0.0.1:47821", "http://127.0.0.1.evil:47821", ""}) {
        for (auto f : granted) EXPECT_FALSE(grants_feature(QUrl(origin), f, 47821)) << origin << " " << f;
    }
}

TEST(BrowserPolicy, NewWindowsOpenInTheDefaultBrowserForHttpOnly) {
    // The third address shows that a loopback host is not kept back from the default browser.
    for (const char* url : {"https://example.org/privacy", "http://example.org/", "https://127.0.0.1:47821/x"}) {
        EXPECT_TRUE(opens_in_default_browser(QUrl(url))) << url;
    }
    // Schemes that reach files, scripts or other programs stay out, as do an address without a
    // host and an empty one.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "zorvik://localhost/index.html",
                            "mailto:a@b.c", "about:blank", "data:text/html,x", "ftp://example.org/", "http://", ""}) {
        EXPECT_FALSE(opens_in_default_browser(QUrl(url))) << url;
    }
}

TEST(BrowserPolicy, TheInvokeOriginIsThePagesUnlessAFrameOfAnotherSpoke) {
    struct Case {
        const char* page;
        const char* source;
        std::string origin;
    };
    const Case cases[] = {
        {"zorvik://localhost/index.html", "", "zorvik://localhost"},
        {"zorvik://localhost/index.html", "zorvik://localhost/assets/app.js", "zorvik://localhost"},
        {"zorvik://localhost/", "https://sso.example/frame.js", "https://sso.example"},
        {"http://127.0.0.1:47821/room/a", "", "http://127.0.0.1:47821"},
        {"http://127.0.0.1:47821/", "zorvik://localhost/index.html", "http://127.0.0.1:47821"},
        {"about:blank", "", "null"},
    };
    for (const auto& c : cases) {
        // Both addresses go into the trace, because several rows share the same page.
        SCOPED_TRACE(std::string(c.page) + " / " + c.source);
        EXPECT_EQ(invoke_origin(QUrl(c.page), QUrl(c.source)), c.origin);
    }
}

TEST(AssetOrigin, TheRootIsTheIndexPage) {
    // Both spellings of the root must give the same key, or one of them would miss the index page.
    EXPECT_EQ(asset_key_for_path("/"), "/index.html");
    EXPECT_EQ(asset_key_for_path(""), "/index.html");
    EXPECT_EQ(asset_key_for_path("/sw.js"), "/sw.js");
}
