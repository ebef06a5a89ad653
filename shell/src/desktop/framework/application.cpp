#include "desktop/framework/application.hpp"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineProfile>

#include "core/base/process_exit.hpp"
#include "desktop/framework/asset_scheme.hpp"
#include "desktop/framework/dark_theme.hpp"
#include "desktop/framework/graphics_path.hpp"
#include "desktop/framework/main_thread.hpp"
#include "desktop/framework/main_window.hpp"
#include "desktop/framework/program_file.hpp"
#include "desktop/framework/qt_app_handle.hpp"
#include "desktop/framework/tray_icon.hpp"

namespace zc::desktop {

struct App::Impl {
    std::vector<Plugin> plugins;
    SetupHook setup;
    WindowEventHandler window_handler;
    std::uint16_t loopback_port = 0;
    std::function<void(App&)> show_window;
    std::function<void()> before_restart;
    std::function<void()> after_failed_restart;
    std::filesystem::path executable;
    std::vector<std::string> args;  // argv[1..], passed on to a restarted copy

    std::unique_ptr<QApplication> qt;
    QWebEngineProfile* profile = nullptr;      // owned by `qt`'s lifetime: deleted in teardown
    AssetSchemeHandler* assets = nullptr;      // child of the profile
    std::unique_ptr<QObject> main_thread_target;
    std::vector<std::unique_ptr<MainWindow>> windows;
    std::vector<std::unique_ptr<TrayIcon>> trays;
    std::shared_ptr<MainThreadGate> gate = std::make_shared<MainThreadGate>();
    bool restart_requested = false;
    int exit_code = 0;
};

namespace {

QString data_dir_for(QStandardPaths::StandardLocation where, const std::string& identifier) {
    return QStandardPaths::writableLocation(where) + QLatin1Char('/') + QString::fromStdString(identifier) +
           QStringLiteral("/webview");
}

}  // namespace

std::string setup_failure_line(const Error& error) {
    return "failed to set up the application: error in the setup hook: " + error.text;
}

AppBuilder AppBuilder::with_default_settings() {
    AppBuilder b;
    b.executable_ = running_program_file();
    return b;
}

AppBuilder& AppBuilder::plugin(Plugin p) {
    plugins_.push_back(std::move(p));
    return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}
AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
    window_handler_ = std::move(handler);
    return *this;
}
AppBuilder& AppBuilder::loopback_port(std::uint16_t port) {
    loopback_port_ = port;
    return *this;
}
AppBuilder& AppBuilder::show_window_action(std::function<void(App&)> action) {
    show_window_ = std::move(action);
    return *this;
}
AppBuilder& AppBuilder::before_restart(std::function<void()> hook) {
    before_restart_ = std::move(hook);
    return *this;
}
AppBuilder& AppBuilder::after_failed_restart(std::function<void()> hook) {
    after_failed_restart_ = std::move(hook);
    return *this;
}

Result<std::unique_ptr<App>> AppBuilder::build(AppContext context, int& argc, char** argv) {
    if (QCoreApplication::instance()) return Error{"an application already exists in this process"};
    if (context.config.windows.empty()) return Error{"the configuration has no window"};

    std::unique_ptr<App> app(new App(std::move(context), std::move(*this)));
    auto& d = *app->impl_;
    for (int i = 1; i < argc; ++i) d.args.emplace_back(argv[i]);

    register_asset_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    d.qt = std::make_unique<QApplication>(argc, argv);
    const AppConfig& config = app->context_.config;
    QCoreApplication::setApplicationName(QString::fromStdString(config.product_name));
    QCoreApplication::setApplicationVersion(QString::fromStdString(config.version));
    QGuiApplication::setDesktopFileName(QString::fromStdString(config.identifier));
    QApplication::setQuitOnLastWindowClosed(false);  // the framework decides when the loop ends
    if (config.windows.front().theme == Theme::Dark) apply_dark_theme(*d.qt);
    choose_graphics_path();  // before the first web view

    d.main_thread_target = std::make_unique<QObject>();
    d.profile = new QWebEngineProfile(QString::fromStdString(config.identifier));
    d.profile->setPersistentStoragePath(data_dir_for(QStandardPaths::GenericDataLocation, config.identifier));
    d.profile->setCachePath(data_dir_for(QStandardPaths::GenericCacheLocation, config.identifier));
    d.assets = new AssetSchemeHandler(app->context_.assets, d.profile);
    d.profile->installUrlSchemeHandler(kAssetScheme, d.assets);
    app->context_.assets.set_up();

    for (const auto& w : config.windows) {
        d.windows.push_back(
            std::make_unique<MainWindow>(*app, w, app->context_.default_window_icon, d.profile, d.loopback_port));
        d.windows.back()->show();
        d.windows.back()->activateWindow();
    }
    return app;
}

App::App(AppContext context, AppBuilder builder) : context_(std::move(context)), impl_(std::make_unique<Impl>()) {
    impl_->plugins = builtin_plugins();
    for (auto& p : builder.plugins_) impl_->plugins.push_back(std::move(p));
    impl_->setup = std::move(builder.setup_);
    impl_->window_handler = std::move(builder.window_handler_);
    impl_->loopback_port = builder.loopback_port_;
    impl_->show_window = std::move(builder.show_window_);
    impl_->before_restart = std::move(builder.before_restart_);
    impl_->after_failed_restart = std::move(builder.after_failed_restart_);
    impl_->executable = std::move(builder.executable_);
}

App::~App() {
    if (!impl_) return;
    impl_->gate->close();
    impl_->trays.clear();
    impl_->windows.clear();  // pages before their profile
    delete impl_->profile;
    impl_->main_thread_target.reset();
    impl_->qt.reset();
}

void App::run() {
    auto& d = *impl_;
    d.gate->open(d.main_thread_target.get(), this);
    QTimer::singleShot(0, d.main_thread_target.get(), [this] {
        if (!impl_->setup) return;
        if (auto r = impl_->setup(*this); !r) abort_with(setup_failure_line(r.error()));
    });
    const int code = d.qt->exec();
    d.gate->close();
    const bool restart = d.restart_requested;

    // Clean up (the browser profile writes its cookies); a new copy, if any, is already starting.
    d.trays.clear();
    d.windows.clear();
    delete d.profile;
    d.profile = nullptr;
    d.main_thread_target.reset();
    d.qt.reset();
    exit_now(restart ? 0 : code);
}

AppHandlePtr App::handle() { return std::make_shared<QtAppHandle>(impl_->gate, updater_settings_from(context_)); }

Window* App::get_window(std::string_view label) {
    for (auto& w : impl_->windows) {
        if (w->window().label() == label) return &w->window();
    }
    return nullptr;
}

void App::show_window() {
    if (impl_->show_window) impl_->show_window(*this);
}

void App::exit(int code) {
    impl_->exit_code = code;
    QCoreApplication::exit(code);
}

Result<void> App::restart() {
    auto& d = *impl_;
    if (d.restart_requested) return {};  // the new copy is already on its way
    if (d.before_restart) d.before_restart();
    // The new copy starts while this one still has its window, so a copy that cannot start costs
    // nothing: this one takes its port back and goes on.
    if (auto started = start_detached(d.executable, d.args); !started) {
        if (d.after_failed_restart) d.after_failed_restart();
        return started.error();
    }
    d.restart_requested = true;
    QCoreApplication::exit(0);
    return {};
}

bool App::run_on_main_thread(std::function<void()> task) { return impl_->gate->post(std::move(task)); }

Result<boost::json::value> App::invoke(Window& window, std::string_view origin, std::string_view key,
                                       const boost::json::object& args) {
    if (auto allowed = context_.authority.check(key, origin, window.label()); !allowed) return allowed.error();
    // "plugin:NAME|command"
    constexpr std::string_view prefix = "plugin:";
    const auto bar = key.find('|');
    if (key.starts_with(prefix) && bar != key.npos) {
        const auto name = key.substr(prefix.size(), bar - prefix.size());
        const auto command = key.substr(bar + 1);
        for (auto& p : impl_->plugins) {
            if (p.name != name) continue;
            if (auto c = p.commands.find(std::string(command)); c != p.commands.end()) {
                InvokeContext ctx{*this, window, args};
                return c->second(ctx);
            }
        }
    }
    return Error{"unknown command " + std::string(key)};
}

void App::add_tray(std::unique_ptr<TrayIcon> tray) { impl_->trays.push_back(std::move(tray)); }

void App::window_closed(MainWindow* window) {
    auto& windows = impl_->windows;
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (it->get() == window) {
            it->release()->deleteLater();
            windows.erase(it);
            break;
        }
    }
    if (windows.empty()) exit(0);
}

void App::dispatch_window_event(Window& window, WindowEvent& event) {
    if (impl_->window_handler) impl_->window_handler(window, event);
}

}  // namespace zc::desktop
