#include "desktop/framework/browser_policy.hpp"

namespace zc::desktop {

std::string origin_of(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return "null";
    std::string out = url.scheme().toStdString() + "://" + url.host().toStdString();
    if (url.port() != -1) out += ":" + std::to_string(url.port());
    return out;
}

bool is_loopback_origin(const QUrl& origin, std::uint16_t port) {
    return origin.scheme() == QLatin1String("http") &&
           (origin.host() == QLatin1String("127.0.0.1") || origin.host() == QLatin1String("localhost")) &&
           origin.port() == port && origin.userInfo().isEmpty();
}

bool grants_feature(const QUrl& origin, QWebEnginePage::Feature feature, std::uint16_t port) {
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
    case QWebEnginePage::Notifications: return is_loopback_origin(origin, port);
    default: return false;
    }
}

bool allows_clipboard(const QUrl& url, std::uint16_t port) { return is_loopback_origin(url, port); }

bool opens_in_default_browser(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace zc::desktop
