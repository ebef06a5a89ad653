#pragma once
// A window of the application, found by its label, and the events its widget reports.
#include <string>

#include "core/base/result.hpp"

namespace zc::desktop {

class MainWindow;

// Each operation's failure is its own.
class Window {
public:
    Window(MainWindow& widget, std::string label) : widget_(widget), label_(std::move(label)) {}
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return label_; }
    std::string title() const;
    Result<void> show();
    Result<void> hide();
    Result<void> minimize();
    Result<void> unminimize();
    Result<void> set_focus();
    bool is_visible() const;
    bool is_minimized() const;
    MainWindow& widget() { return widget_; }

private:
    MainWindow& widget_;
    std::string label_;
};

struct WindowEvent {
    enum class Kind { CloseRequested, Focused, Moved, Resized };
    explicit WindowEvent(Kind k) : kind(k) {}
    Kind kind;
    // Refuses a pending close; meaningful for CloseRequested only.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

private:
    bool close_prevented_ = false;
};

}  // namespace zc::desktop
