#pragma once
// Our small desktop web-view framework on Qt: an application builder with plug-ins, a setup hook and
// a window-event handler; windows with a browser view; tray icons with a menu; run-on-main-thread,
// exit and restart. Everything here runs on the main thread unless a comment says otherwise.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <QPoint>
#include <QRect>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "desktop/app_context.hpp"

namespace zc::desktop {

class App;
class MainWindow;
class TrayIcon;

// A window of the application, found by its label. Each operation's failure is its own.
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

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayIconEvent {
    static TrayIconEvent of(TrayEventKind k) {
        TrayIconEvent e;
        e.kind = k;
        return e;
    }
    TrayEventKind kind = TrayEventKind::Click;
    MouseButton button = MouseButton::Left;  // clicks only
    ButtonState state = ButtonState::Up;     // clicks only
    QPoint position;                         // the cursor, in screen coordinates
    QRect rect;                              // the icon's rectangle
    std::string id;                          // the tray icon's id
};

struct MenuEvent {
    std::string id;  // the chosen item's id
};

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
    std::optional<std::string> accelerator;  // a key sequence such as "Ctrl+Q"
    static Result<MenuItem> create(std::string id, std::string text, bool enabled,
                                   std::optional<std::string> accelerator);
};

struct Menu {
    std::vector<MenuItem> items;
    static Result<Menu> with_items(std::vector<MenuItem> items);
};

using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;
using TrayIconEventHandler = std::function<void(TrayIcon&, const TrayIconEvent&)>;

// Whether the desktop has a tray host (a notification area) now; it may come or go while the
// program runs (Qt shows a tray icon built without one once one is there).
bool system_tray_available();

class TrayIconBuilder {
public:
    explicit TrayIconBuilder(std::string id) : id_(std::move(id)) {}
    TrayIconBuilder& icon(RgbaImage image) { icon_ = std::move(image); return *this; }
    TrayIconBuilder& tooltip(std::string text) { tooltip_ = std::move(text); return *this; }
    TrayIconBuilder& menu(Menu m) { menu_ = std::move(m); return *this; }
    TrayIconBuilder& show_menu_on_left_click(bool on) { menu_on_left_click_ = on; return *this; }
    TrayIconBuilder& on_menu_event(MenuEventHandler h) { on_menu_ = std::move(h); return *this; }
    TrayIconBuilder& on_tray_icon_event(TrayIconEventHandler h) { on_icon_ = std::move(h); return *this; }
    // The icon lives as long as the application; the returned pointer may simply be dropped.
    Result<TrayIcon*> build(App& app);

private:
    friend class TrayIcon;
    std::string id_;
    std::optional<RgbaImage> icon_;
    std::string tooltip_;
    std::optional<Menu> menu_;
    bool menu_on_left_click_ = true;  // the framework's default
    MenuEventHandler on_menu_;
    TrayIconEventHandler on_icon_;
};

// What a page's invoke reaches: the command runs on the main thread for the calling window.
struct InvokeContext {
    App& app;
    Window& window;
    const boost::json::object& args;
};
using CommandFn = std::function<Result<boost::json::value>(InvokeContext&)>;

struct Plugin {
    std::string name;  // "process", "updater"; the command key is "plugin:NAME|command"
    std::map<std::string, CommandFn> commands;
};

// The process facility: exit and restart (the permission set lets pages call restart only).
Plugin process_plugin();
// The update facility: its settings come from the context's "updater" entry; the update check
// itself runs natively (the updater thread), so it offers pages no command of its own here.
Plugin updater_plugin();

using SetupHook = std::function<Result<void>(App&)>;
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

class AppBuilder {
public:
    // The framework's default settings; resolves the running program's file for a later restart.
    static AppBuilder with_default_settings();

    AppBuilder& plugin(Plugin p);
    AppBuilder& setup(SetupHook hook);
    AppBuilder& on_window_event(WindowEventHandler handler);
    // Runs on the main thread right before a restart starts the new copy.
    AppBuilder& before_restart(std::function<void()> hook);
    // Runs on the main thread when a restart could not start the new copy; the loop goes on.
    AppBuilder& after_failed_restart(std::function<void()> hook);

    // Creates the Qt application (handing it argc/argv), the browser profile, the framework's own
    // asset origin and every configured window. argc and argv must outlive the application.
    Result<std::unique_ptr<App>> build(AppContext context, int& argc, char** argv);

private:
    friend class App;
    std::vector<Plugin> plugins_;
    SetupHook setup_;
    WindowEventHandler window_handler_;
    std::function<void()> before_restart_;
    std::function<void()> after_failed_restart_;
    std::filesystem::path executable_;
};

class App {
public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the event loop; calls the setup hook once when the loop starts. Ends the process with the
    // exit code once the loop is over (after a restart has started the new copy); never returns.
    [[noreturn]] void run();

    // A copy of the application handle; copies may be moved to other threads.
    AppHandlePtr handle();
    Window* get_window(std::string_view label);
    const std::optional<RgbaImage>& default_window_icon() const { return context_.default_window_icon; }
    const AppContext& context() const { return context_; }

    // Ends the event loop; the process exits with `code`.
    void exit(int code);
    // Stops listening (the before-restart hook), starts the program file again, then ends the loop.
    // When the new copy cannot be started, the after-failed-restart hook runs, the loop goes on and
    // the error is given.
    Result<void> restart();
    // Safe from any thread; false once the event loop has ended.
    bool run_on_main_thread(std::function<void()> task);

    // The framework's invoke entry: checks the permission set, then runs the plug-in's command.
    Result<boost::json::value> invoke(Window& window, std::string_view origin, std::string_view key,
                                      const boost::json::object& args);

    // Framework internals.
    void add_tray(std::unique_ptr<TrayIcon> tray);
    void window_closed(MainWindow* window);
    void dispatch_window_event(Window& window, WindowEvent& event);

    struct Impl;

private:
    friend class AppBuilder;
    App(AppContext context, AppBuilder builder);
    AppContext context_;
    std::unique_ptr<Impl> impl_;
};

// The framework's description of a failure of the setup hook (its own failure line).
std::string setup_failure_line(const Error& error);

}  // namespace zc::desktop
