#pragma once
// One update check per start, on its own thread: ask, download, verify, install, restart.
#include "core/base/app_handle.hpp"
#include "core/update/update_facility.hpp"

namespace zc {

// The updater thread's body: builds a single-threaded runtime and runs on it the one pass of a
// run, no retry: configure the updater, find an offered update, and when a newer version is
// offered download, verify and install it, then restart through `app`. Each outcome is reported
// once. The options default to the running program's own.
void updater_thread_main(AppHandlePtr app, UpdaterOptions options = {});

}  // namespace zc
