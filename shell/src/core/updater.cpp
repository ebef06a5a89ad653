/*
 * Runs one update attempt from start to finish: create the updater from the app's settings, ask
 * for an offer, install it and request a restart. A step that returns an error is reported and
 * ends the attempt without a restart. The steps form a coroutine, which run_updater drives on a
 * private io_context while blocking its own thread.
 */
#include "core/updater.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>
#include <string>

#include "core/log.hpp"
#include "core/update_check.hpp"

namespace zc {
namespace net = boost::asio;

net::awaitable<void> check_for_update(AppHandlePtr app, UpdaterOptions options) {
    // The facility's transfers block this coroutine's thread; the runtime is the updater's alone.
    auto updater = make_updater(app->updater_settings(), std::move(options));
    if (!updater) {
        report("[updater] не инициализирован: " + updater.error().text);
        co_return;
    }
    auto offered = check_update(*updater);
    if (!offered) {
        report("[updater] проверка не удалась: " + offered.error().text);
        co_return;
    }
    // Success has two outcomes: an empty optional means the check worked but nothing is on offer.
    if (!offered->has_value()) {
        report("[updater] обновлений нет");
        co_return;
    }
    const OfferedUpdate& update = **offered;
    report("[updater] доступна версия " + update.version);
    if (auto installed = download_and_install(*updater, update); !installed) {
        report("[updater] установка не удалась: " + installed.error().text);
        co_return;
    }
    report("[updater] обновление установлено, перезапуск");
    app->restart();
}

void run_updater(AppHandlePtr app, UpdaterOptions options) {
    std::optional<net::io_context> runtime;
    try {
        // Held in an optional so that the try block covers only the construction of the runtime.
        runtime.emplace(1);
    } catch (const std::exception& e) {
        report(std::string("[updater] рантайм: ") + e.what());
        return;
    }
    // This only queues the coroutine; its body runs inside run() below, and an exception rethrown
    // here leaves through run().
    net::co_spawn(*runtime, check_for_update(std::move(app), std::move(options)), [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);  // nothing here is meant to throw; out of memory ends the process
    });
    runtime->run();
}

void updater_thread_main(AppHandlePtr app) { run_updater(std::move(app), {}); }

}  // namespace zc
