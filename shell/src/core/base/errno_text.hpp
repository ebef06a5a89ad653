#pragma once
// The system's text for an error number (errno, or what pthread and posix_spawn return).
#include <string>
#include <system_error>

namespace zc {

// `err` is positive, as errno is; negate the negative codes sd-bus returns first.
inline std::string errno_text(int err) { return std::generic_category().message(err); }

}  // namespace zc
