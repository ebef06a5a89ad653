/*
 * Runs a private dbus-daemon for as long as the object lives. The constructor writes a
 * configuration into the temporary directory, spawns the daemon with its standard output on a pipe
 * and reads the bus address from it. The destructor ends the process, and make_current points this
 * process's environment at the bus.
 */
#include "dbus_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace zc::test {

DbusSession::DbusSession() {
    const auto config = dir_.path() / "bus.conf";
    write_file(config,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=" + dir_.path().string() + "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the copy made as descriptor 1 does not, so the daemon
    // keeps just its standard output.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string config_arg = "--config-file=" + config.string();
    // With --nofork the spawned process is the daemon itself, so pid_ is the right one to signal
    // and wait for.
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config_arg.c_str()),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
    // Failure comes back as the return value, not through errno.
    const int rc = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error("dbus-daemon could not be started");
    }
    char buf[512];
    pollfd p{out[0], POLLIN, 0};
    // The address may arrive in pieces, so reading goes on up to the newline, waiting up to 5 s
    // for each piece. As the parent has closed its write end, a daemon that dies gives end of file
    // instead of a full wait.
    while (address_.find('\n') == std::string::npos && ::poll(&p, 1, 5000) > 0) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        address_.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (const auto nl = address_.find('\n'); nl != std::string::npos) address_.resize(nl);
    if (address_.empty()) throw std::runtime_error("dbus-daemon printed no address");
}

DbusSession::~DbusSession() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

void DbusSession::make_current() const { ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1); }

}  // namespace zc::test
