#pragma once
// The one update check of a run, as the updater thread performs it.
#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/update_facility.hpp"

namespace zc {

// One pass, no retry: make the updater, check, and when a newer version is offered download,
// verify and install it, then restart through `app`. Each outcome is reported once.
boost::asio::awaitable<void> check_for_update(AppHandlePtr app, UpdaterOptions options = {});

// The updater thread's body with the facility's options given (updater_thread_main uses the
// defaults): builds a single-threaded runtime, runs the check on it to the end, shuts it down.
void run_updater(AppHandlePtr app, UpdaterOptions options);

}  // namespace zc
