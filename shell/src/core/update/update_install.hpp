#pragma once
// Putting a verified program in place of the installed one: written beside it under a temporary
// name, then renamed over it, so the installed file is either the old program or the new one.
#include <filesystem>
#include <string_view>

#include "core/base/result.hpp"

namespace zc {

// The running program's file (/proc/self/exe on Linux).
Result<std::filesystem::path> installed_program_path();

// Whether `target` could be replaced now: its directory belongs to this user, who may write to it,
// and it is a regular file. Gives its permission bits.
Result<unsigned> check_replaceable(const std::filesystem::path& target);

// Replaces `target` with `program`, keeping its permission bits. Refused, with `target` untouched,
// unless its directory belongs to this user and the user may write to it.
Result<void> replace_program(const std::filesystem::path& target, std::string_view program);

}  // namespace zc
