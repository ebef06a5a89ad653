#pragma once
// The browser view's page: permission requests, screen capture, clipboard access, new-window
// requests and the framework's invoke entry (console messages), all decided for the window that
// owns the page.
#include <QWebEnginePage>

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/result.hpp"
#include "desktop/framework/invoke_message.hpp"

namespace zc::desktop {

// (page origin, command key, args) -> the command's value or its refusal.
using InvokeHandler =
    std::function<Result<boost::json::value>(const std::string& origin, const std::string& key,
                                             const boost::json::object& args)>;

class BrowserPage final : public QWebEnginePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserPage)

public:
    BrowserPage(QWebEngineProfile* profile, std::uint16_t loopback_port, InvokeHandler invoke, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    void on_feature_permission(const QUrl& origin, Feature feature);
    void set_clipboard_access(const QUrl& url);

    std::uint16_t loopback_port_;
    InvokeHandler invoke_;
};

}  // namespace zc::desktop
