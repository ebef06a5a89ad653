#pragma once
// A window of the framework: a top-level widget around one browser view, sized by its content area.
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/framework/app_config.hpp"
#include "desktop/framework/window.hpp"
#include "desktop/framework/window_icon.hpp"

class QWebEngineProfile;
class QWebEngineView;

namespace zc::desktop {

class App;
class BrowserPage;

class MainWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    MainWindow(App& app, const WindowConfig& config, const std::optional<RgbaImage>& icon, QWebEngineProfile* profile,
               std::uint16_t loopback_port);

    Window& window() { return window_; }
    QWebEngineView* view() const { return view_; }
    BrowserPage* page() const { return page_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    App& app_;
    Window window_;
    QWebEngineView* view_;
    BrowserPage* page_;
};

}  // namespace zc::desktop
