#pragma once
// One update check per start, on its own thread: ask, download, verify, install, restart.
#include "core/app_handle.hpp"

namespace zc {

void updater_thread_main(AppHandlePtr app);

}  // namespace zc
