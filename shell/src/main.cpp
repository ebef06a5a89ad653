// The program's start-up sequence: log, single instance, loopback server, event channel, the window
// framework with its hooks, the application context (built on a thread with a large stack), run.
#include <chrono>
#include <optional>
#include <string>

#include "core/base/background_thread.hpp"
#include "core/base/process_exit.hpp"
#include "core/base/settings.hpp"
#include "core/events/events_client.hpp"
#include "core/instance/single_instance.hpp"
#include "core/log/log.hpp"
#include "core/proxy/trusted_roots.hpp"
#include "core/server/proxy_ready.hpp"
#include "core/server/proxy_server.hpp"
#include "desktop/framework/application.hpp"
#include "desktop/shell/context.hpp"
#include "desktop/shell/shell_hooks.hpp"

namespace {

using namespace std::chrono_literals;
using zc::desktop::AppContext;

constexpr auto kServerWait = 10s;
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Aborts with the failure line when the thread cannot be started.
template <class Body>
void start_thread_or_abort(Body body, const char* what) {
    if (auto started = zc::start_detached_thread(std::move(body)); !started)
        zc::abort_with(std::string("[app] не удалось запустить поток ") + what + ": " + started.error().text);
}

// The application context, built on a thread with an 8 MiB stack that is joined at once.
AppContext build_context_on_large_stack(zc::desktop::FrameworkAssetTable assets) {
    std::optional<zc::Result<AppContext>> result;
    if (auto ran = zc::run_on_own_stack([&] { result.emplace(zc::desktop::build_app_context(assets)); },
                                        kContextThreadStack);
        !ran) {
        zc::abort_with("[app] не удалось запустить поток конфигурации: " + ran.error().text);
    }
    if (!result || !result->ok()) {
        zc::abort_with("[app] конфигурация приложения не собрана: " + (result ? result->error().text : ""));
    }
    return std::move(*result).value();
}

void shell_main(int& argc, char** argv) {
    zc::init_logging();
    zc::check_single_instance(zc::kLoopbackPort);

    zc::AppStatePtr state;
    {
        auto [sender, receiver] = zc::make_proxy_ready();
        zc::ServerOptions options;
        options.port = zc::kLoopbackPort;
        options.backend_origin = std::string(zc::kBackendOrigin);
        options.trusted_roots_pem = std::string(zc::builtin_trusted_roots());
        start_thread_or_abort(
            [sender = std::move(sender), options = std::move(options)]() mutable {
                zc::proxy_thread_main(std::move(sender), std::move(options));
            },
            "сервера");
        state = receiver.wait(kServerWait);
    }  // the receiving side is dropped here; a later value is lost
    if (!state) {
        zc::report("[app] прокси не поднялся — приложение закроется");
        zc::exit_now(1);
    }

    start_thread_or_abort([] { zc::events_thread_main(zc::EventsOptions{zc::events_url_for(zc::kBackendOrigin)}); },
                          "событий");

    auto builder = zc::desktop::AppBuilder::with_default_settings();
    builder.plugin(zc::desktop::updater_plugin())
        .plugin(zc::desktop::process_plugin())
        .setup([state](zc::desktop::App& app) { return zc::desktop::setup_shell(app, state); })
        .on_window_event(zc::desktop::on_window_close)
        .loopback_port(zc::kLoopbackPort)
        .show_window_action(zc::desktop::show_main_window)
        // The old copy lets go of the port before the new one starts, or the new one would wake it;
        // it takes the port back when the new one could not be started.
        .before_restart([state] {
            if (state->stop_listening) state->stop_listening();
        })
        .after_failed_restart([state] {
            if (state->listen_again) state->listen_again();
        });

    AppContext context =
        build_context_on_large_stack(zc::desktop::FrameworkAssetTable(zc::desktop::framework_asset_data()));

    auto app = builder.build(std::move(context), argc, argv);
    if (!app) zc::abort_with("ошибка запуска Zorvik Call: " + app.error().text);
    (*app)->run();
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments are handed to Qt only; the program itself reads none.
    shell_main(argc, argv);
    return 0;
}
