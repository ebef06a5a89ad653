#include "desktop/framework/browser_page.hpp"

#include <QDesktopServices>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include "desktop/framework/browser_policy.hpp"

namespace zc::desktop {

BrowserPage::BrowserPage(QWebEngineProfile* profile, std::uint16_t loopback_port, InvokeHandler invoke,
                         QObject* parent)
    : QWebEnginePage(profile, parent), loopback_port_(loopback_port), invoke_(std::move(invoke)) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &BrowserPage::on_feature_permission);
    // With screen capture off, Qt refuses every display-media request without asking; on, the
    // request becomes a desktop-capture feature permission, which only the loopback origin gets.
    settings()->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    set_clipboard_access(url());
    connect(this, &QWebEnginePage::urlChanged, this, &BrowserPage::set_clipboard_access);
    // A new window is never opened in the program: an http(s) address goes to the default browser.
    connect(this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest& request) {
        if (opens_in_default_browser(request.requestedUrl())) QDesktopServices::openUrl(request.requestedUrl());
    });
}

void BrowserPage::on_feature_permission(const QUrl& origin, Feature feature) {
    setFeaturePermission(origin, feature,
                         grants_feature(origin, feature, loopback_port_) ? PermissionGrantedByUser
                                                                         : PermissionDeniedByUser);
}

// The clipboard setting is the page's, not an origin's: it follows the address shown, and is taken
// away as soon as the page sets out for another origin, before that origin's document exists.
void BrowserPage::set_clipboard_access(const QUrl& url) {
    settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, allows_clipboard(url, loopback_port_));
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
    if (is_main_frame && !allows_clipboard(url, loopback_port_)) set_clipboard_access(url);
    return true;
}

// The invoke's origin is the page's (its main frame's): console messages do not tell frames apart,
// and the framework's own origin serves only the compiled-in client, which embeds no frames.
void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                           const QString&) {
    const QByteArray text = message.toUtf8();
    auto parsed = parse_invoke_message(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!parsed) return;
    Result<boost::json::value> result = Error{""};
    boost::json::value id;
    if (!parsed->ok()) {
        result = parsed->error();
    } else {
        const auto& m = parsed->value();
        id = m.id;
        result = invoke_(origin_of(url()), m.cmd, m.args);
    }
    runJavaScript(QString::fromStdString(invoke_reply_script(id, result)));
}

}  // namespace zc::desktop
