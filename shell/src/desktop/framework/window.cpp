#include "desktop/framework/window.hpp"

#include <QWindow>

#include "desktop/framework/main_window.hpp"

namespace zc::desktop {

std::string Window::title() const { return widget_.windowTitle().toStdString(); }

Result<void> Window::show() {
    // A window unmapped behind Qt's back (by another X client) still counts as visible to Qt, and
    // show() alone would leave it unmapped; hiding it first makes show() map it again.
    if (widget_.isVisible() && widget_.windowHandle() && !widget_.windowHandle()->isExposed()) widget_.hide();
    widget_.show();
    return {};
}

Result<void> Window::hide() {
    widget_.hide();
    return {};
}

Result<void> Window::minimize() {
    widget_.showMinimized();
    return {};
}

Result<void> Window::unminimize() {
    if (widget_.isMinimized()) widget_.setWindowState(widget_.windowState() & ~Qt::WindowMinimized);
    return {};
}

Result<void> Window::set_focus() {
    widget_.raise();
    widget_.activateWindow();
    return {};
}

bool Window::is_visible() const { return widget_.isVisible(); }
bool Window::is_minimized() const { return widget_.isMinimized(); }

}  // namespace zc::desktop
