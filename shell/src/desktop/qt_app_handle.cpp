/*
 * Forwards application requests from any thread to the App, which is reached through the shared
 * gate. On the main thread exit and restart call the App directly; from other threads they post a
 * task, while show_main_window does nothing there.
 */
#include "desktop/qt_app_handle.hpp"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "desktop/framework.hpp"
#include "desktop/shell_hooks.hpp"

namespace zc::desktop {

namespace {

// False for every thread while no QCoreApplication exists.
bool on_main_thread() {
    auto* core = QCoreApplication::instance();
    return core && QThread::currentThread() == core->thread();
}

// The loop is gone (or going): nothing is left to clean up but the process itself.
[[noreturn]] void end_process_now(int code) {
    // _Exit runs no atexit handlers or static destructors and need not flush stdio, hence the
    // explicit flush.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

bool QtAppHandle::run_on_main_thread(std::function<void()> task) { return gate_->post(std::move(task)); }

void QtAppHandle::show_main_window() {
    if (!on_main_thread()) return;
    if (App* app = gate_->app()) zc::desktop::show_main_window(*app);
}

void QtAppHandle::exit(int code) {
    if (on_main_thread()) {
        if (App* app = gate_->app()) return app->exit(code);
        end_process_now(code);
    }
    // The task holds its own reference to the gate, so it may outlive this handle.
    if (!gate_->post([gate = gate_, code] { gate->app()->exit(code); })) end_process_now(code);
}

void QtAppHandle::restart() {
    if (on_main_thread()) {
        if (App* app = gate_->app()) return app->restart();
    }
    gate_->post([gate = gate_] { gate->app()->restart(); });
}

}  // namespace zc::desktop
