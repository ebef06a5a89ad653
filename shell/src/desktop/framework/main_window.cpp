#include "desktop/framework/main_window.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cmath>

#include "desktop/framework/application.hpp"
#include "desktop/framework/browser_page.hpp"
#include "desktop/framework/window_icon.hpp"

namespace zc::desktop {

namespace {

int logical(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

MainWindow::MainWindow(App& app, const WindowConfig& config, const std::optional<RgbaImage>& icon,
                       QWebEngineProfile* profile, std::uint16_t loopback_port)
    : QWidget(nullptr), app_(app), window_(*this, config.label) {
    setWindowTitle(QString::fromStdString(config.title));
    if (icon) setWindowIcon(QIcon(QPixmap::fromImage(to_qimage(*icon))));

    const QColor background = config.background ? QColor(config.background->r, config.background->g,
                                                         config.background->b, config.background->a)
                                                : QColor();
    if (background.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Window, background);
        setPalette(p);
        setAutoFillBackground(true);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    page_ = new BrowserPage(
        profile, loopback_port,
        [this](const std::string& origin, const std::string& key, const boost::json::object& args) {
            return app_.invoke(window_, origin, key, args);
        },
        view_);
    if (background.isValid()) page_->setBackgroundColor(background);
    view_->setPage(page_);
    layout->addWidget(view_);

    // Sizes are those of the content area, in logical pixels.
    resize(logical(config.width), logical(config.height));
    if (config.min_width || config.min_height) {
        setMinimumSize(logical(config.min_width.value_or(0)), logical(config.min_height.value_or(0)));
    }
    if (config.max_width || config.max_height) {
        setMaximumSize(config.max_width ? logical(*config.max_width) : QWIDGETSIZE_MAX,
                       config.max_height ? logical(*config.max_height) : QWIDGETSIZE_MAX);
    }
    if (config.center) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()).topLeft());
        }
    }
    page_->load(QUrl(QString::fromStdString(config.url)));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    WindowEvent e(WindowEvent::Kind::CloseRequested);
    app_.dispatch_window_event(window_, e);
    if (e.close_prevented()) {
        event->ignore();
        return;
    }
    event->accept();
    app_.window_closed(this);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    WindowEvent e(WindowEvent::Kind::Moved);
    app_.dispatch_window_event(window_, e);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    WindowEvent e(WindowEvent::Kind::Resized);
    app_.dispatch_window_event(window_, e);
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        WindowEvent e(WindowEvent::Kind::Focused);
        app_.dispatch_window_event(window_, e);
    }
}

}  // namespace zc::desktop
