#pragma once
// The framework's application and its builder: plug-ins, a setup hook, a window-event handler and
// what the product decides (its loopback port, what showing its window means); the event loop,
// run-on-main-thread, exit and restart. Everything here runs on the main thread unless a comment
// says otherwise.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/app_handle.hpp"
#include "core/base/result.hpp"
#include "desktop/framework/app_context.hpp"
#include "desktop/framework/plugins.hpp"
#include "desktop/framework/window.hpp"

namespace zc::desktop {

class MainWindow;
class TrayIcon;

using SetupHook = std::function<Result<void>(App&)>;
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

class AppBuilder {
public:
    // The framework's default settings; resolves the running program's file for a later restart.
    static AppBuilder with_default_settings();

    AppBuilder& plugin(Plugin p);
    AppBuilder& setup(SetupHook hook);
    AppBuilder& on_window_event(WindowEventHandler handler);
    // The loopback server's port: pages from it are the ones granted devices, screen and clipboard.
    AppBuilder& loopback_port(std::uint16_t port);
    // What showing the application's window means (a second start, the tray); main thread.
    AppBuilder& show_window_action(std::function<void(App&)> action);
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
    std::uint16_t loopback_port_ = 0;
    std::function<void(App&)> show_window_;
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

    // Runs the builder's show-window action, if any.
    void show_window();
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
