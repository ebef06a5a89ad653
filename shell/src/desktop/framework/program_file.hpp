#pragma once
// The running program's file, resolved once at start, and the detached start of a new copy of it.
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result.hpp"

namespace zc::desktop {

// /proc/self/exe resolved now: after an update replaces the file, the link would name a deleted one.
std::filesystem::path running_program_file();

// Starts `program` with `args` (argv[1..]) in a session of its own, with only the standard streams
// inherited, and does not wait for it.
Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace zc::desktop
