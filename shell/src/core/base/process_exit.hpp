#pragma once
// How the process ends outside the event loop's own exit: the one fatal path, and the immediate
// exit that runs no static clean-up under the background threads still running.
#include <string_view>

namespace zc {

// Unrecoverable: one line to standard error only, then abort without clean-up.
[[noreturn]] void abort_with(std::string_view line);

// Ends the process with `code` once the output is flushed; the detached background threads run to
// the end, so no static clean-up runs under them.
[[noreturn]] void exit_now(int code);

}  // namespace zc
