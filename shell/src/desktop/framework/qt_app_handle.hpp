#pragma once
// The application handle over the framework: a cheap copy that any thread may hold.
#include <memory>

#include "core/base/app_handle.hpp"
#include "desktop/framework/main_thread.hpp"

namespace zc::desktop {

class QtAppHandle final : public AppHandle {
public:
    QtAppHandle(std::shared_ptr<MainThreadGate> gate, UpdaterSettings settings)
        : gate_(std::move(gate)), settings_(std::move(settings)) {}

    bool run_on_main_thread(std::function<void()> task) override;
    void show_main_window() override;
    void exit(int code) override;
    Result<void> restart() override;
    UpdaterSettings updater_settings() const override { return settings_; }

private:
    std::shared_ptr<MainThreadGate> gate_;
    UpdaterSettings settings_;
};

}  // namespace zc::desktop
