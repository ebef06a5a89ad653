#include "desktop/framework/program_file.hpp"

#include <spawn.h>
#include <unistd.h>

#include "core/base/errno_text.hpp"

extern char** environ;

namespace zc::desktop {

std::filesystem::path running_program_file() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    if (program.empty()) return Error{"the program's own file is unknown"};
    std::vector<std::string> storage;
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Sockets and files of this copy (the old server's connections among them) stay with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, storage[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Error{"cannot start " + storage[0] + ": " + errno_text(rc)};
    return {};
}

}  // namespace zc::desktop
