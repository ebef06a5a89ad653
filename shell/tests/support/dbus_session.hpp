#pragma once
// A D-Bus session bus of the test's own: dbus-daemon with a configuration that activates no
// services (so nothing installed on the machine answers for a missing name), stopped at the end.
#include <string>
#include <sys/types.h>

#include "temp_dir.hpp"

namespace zc::test {

class DbusSession {
public:
    DbusSession();   // throws when the daemon cannot be started
    ~DbusSession();  // ends the daemon it started
    DbusSession(const DbusSession&) = delete;
    DbusSession& operator=(const DbusSession&) = delete;

    const std::string& address() const { return address_; }
    // Sets DBUS_SESSION_BUS_ADDRESS to this bus; call while no other thread reads the environment.
    void make_current() const;

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace zc::test
