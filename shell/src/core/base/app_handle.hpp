#pragma once
// The application handle: how threads outside the window layer ask for window work, exit and restart.
// The desktop layer implements it; core code sees only this interface.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result.hpp"

namespace zc {

// The update facility's settings, taken from the compiled-in application configuration.
struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;        // base64 of a minisign public-key file
    std::string install_mode;  // "passive"
    std::string current_version;
};

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Hands `task` to the main thread; false when the event loop has ended and the task was refused.
    virtual bool run_on_main_thread(std::function<void()> task) = 0;
    // Show, unminimize and focus the window "main"; main thread only.
    virtual void show_main_window() = 0;
    // Ends the event loop; the process exits with `code`.
    virtual void exit(int code) = 0;
    // Starts a new copy of the installed program and ends this one (the port is released first).
    // When the new copy cannot be started this one goes on, listening again, and the error is given;
    // from another thread the call waits until the main thread has tried.
    virtual Result<void> restart() = 0;
    virtual UpdaterSettings updater_settings() const = 0;
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

}  // namespace zc
