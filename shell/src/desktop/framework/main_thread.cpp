#include "desktop/framework/main_thread.hpp"

#include <QMetaObject>

namespace zc::desktop {

void MainThreadGate::open(QObject* target, App* app) {
    std::lock_guard lock(mutex_);
    target_ = target;
    app_ = app;
}

void MainThreadGate::close() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
    app_ = nullptr;
}

bool MainThreadGate::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!target_) return false;
    // The task checks the gate again when it runs: the loop may have ended while it was queued.
    return QMetaObject::invokeMethod(
        target_,
        [self = shared_from_this(), task = std::move(task)] {
            if (self->is_open()) task();
        },
        Qt::QueuedConnection);
}

App* MainThreadGate::app() const {
    std::lock_guard lock(mutex_);
    return app_;
}

bool MainThreadGate::is_open() const {
    std::lock_guard lock(mutex_);
    return target_ != nullptr;
}

}  // namespace zc::desktop
