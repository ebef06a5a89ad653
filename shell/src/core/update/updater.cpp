#include "core/update/updater.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>
#include <string>

#include "core/log/log.hpp"

namespace zc {
namespace net = boost::asio;

namespace {

std::string exception_text(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "неизвестная ошибка";
    }
}

// One step of the check; whatever it throws (a library's length limit, memory) is that step's error,
// so the thread reports it like any failure and the program goes on.
template <class Step>
auto guarded(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (...) {
        return Error{exception_text(std::current_exception())};
    }
}

net::awaitable<void> one_update_pass(AppHandlePtr app, UpdaterOptions options) {
    // The facility's transfers block this coroutine's thread; the runtime is the updater's alone.
    auto updater = guarded([&] { return configure_updater(app->updater_settings(), std::move(options)); });
    if (!updater) {
        report("[updater] не инициализирован: " + updater.error().text);
        co_return;
    }
    auto offered = guarded([&] { return find_offered_update(*updater); });
    if (!offered) {
        report("[updater] проверка не удалась: " + offered.error().text);
        co_return;
    }
    if (!offered->has_value()) {
        report("[updater] обновлений нет");
        co_return;
    }
    const OfferedUpdate& update = **offered;
    report("[updater] доступна версия " + update.version);
    if (auto installed = guarded([&] { return download_and_install(*updater, update); }); !installed) {
        report("[updater] установка не удалась: " + installed.error().text);
        co_return;
    }
    report("[updater] обновление установлено, перезапуск");
    // A new copy that cannot be started leaves this one running, listening on its port again.
    if (auto restarted = guarded([&] { return app->restart(); }); !restarted)
        report("[updater] установка не удалась: " + restarted.error().text);
}

}  // namespace

void updater_thread_main(AppHandlePtr app, UpdaterOptions options) {
    std::optional<net::io_context> runtime;
    try {
        runtime.emplace(1);
    } catch (const std::exception& e) {
        report(std::string("[updater] рантайм: ") + e.what());
        return;
    }
    // The steps catch their own; what is left (a report that failed) ends the check, never the process.
    net::co_spawn(*runtime, one_update_pass(std::move(app), std::move(options)), [](std::exception_ptr) {});
    runtime->run();
}

}  // namespace zc
