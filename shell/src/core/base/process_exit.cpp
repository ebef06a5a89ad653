/*
 * Ends the process through abort or _Exit, so atexit handlers and static destructors do not run.
 */
#include "core/base/process_exit.hpp"

#include <cstdio>
#include <cstdlib>

namespace zc {

void abort_with(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::abort();
}

void exit_now(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace zc
