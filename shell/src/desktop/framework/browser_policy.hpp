#pragma once
// What the browser view allows, as plain decisions: device, screen, notification and clipboard
// access for the loopback origin only, new windows only as http(s) addresses handed to the default
// browser.
#include <QUrl>
#include <QWebEnginePage>

#include <cstdint>
#include <string>

namespace zc::desktop {

// "scheme://host[:port]" of a URL; what the permission set and the invoke check compare.
std::string origin_of(const QUrl& url);

// http://127.0.0.1:PORT or http://localhost:PORT, nothing else.
bool is_loopback_origin(const QUrl& origin, std::uint16_t port);

// Camera, microphone, screen capture and notifications for the loopback origin; every other
// feature, and every feature for any other origin, is denied.
bool grants_feature(const QUrl& origin, QWebEnginePage::Feature feature, std::uint16_t port);

// Whether the page at `url` may write to the system clipboard from script: the loopback page only,
// never a page of another origin the window shows on the way (the single sign-on).
bool allows_clipboard(const QUrl& url, std::uint16_t port);

// A page's request for a new window opens in the user's default browser, only for http and https.
bool opens_in_default_browser(const QUrl& url);

}  // namespace zc::desktop
