#include "desktop/framework/qt_app_handle.hpp"

#include <QCoreApplication>
#include <QThread>

#include <future>

#include "core/base/process_exit.hpp"
#include "desktop/framework/application.hpp"

namespace zc::desktop {

namespace {

bool on_main_thread() {
    auto* core = QCoreApplication::instance();
    return core && QThread::currentThread() == core->thread();
}


}  // namespace

bool QtAppHandle::run_on_main_thread(std::function<void()> task) { return gate_->post(std::move(task)); }

void QtAppHandle::show_main_window() {
    if (!on_main_thread()) return;
    if (App* app = gate_->app()) app->show_window();
}

void QtAppHandle::exit(int code) {
    if (on_main_thread()) {
        if (App* app = gate_->app()) return app->exit(code);
        exit_now(code);
    }
    if (!gate_->post([gate = gate_, code] { gate->app()->exit(code); })) exit_now(code);
}

Result<void> QtAppHandle::restart() {
    const Error loop_ended{"the event loop has ended"};
    if (on_main_thread()) {
        if (App* app = gate_->app()) return app->restart();
        return loop_ended;
    }
    // The caller learns whether the new copy started; when it did, this process is ending anyway.
    auto tried = std::make_shared<std::promise<Result<void>>>();
    auto outcome = tried->get_future();
    const bool posted = gate_->post([gate = gate_, tried, loop_ended] {
        App* app = gate->app();
        tried->set_value(app ? app->restart() : Result<void>(loop_ended));
    });
    if (!posted) return loop_ended;
    return outcome.get();
}

}  // namespace zc::desktop
