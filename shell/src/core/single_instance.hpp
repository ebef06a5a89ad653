#pragma once
// Only one copy runs: the loopback port itself is the lock; a second copy wakes the first and ends.
#include <cstdint>
#include <string_view>

namespace zc {

inline constexpr std::string_view kHealthRequest =
    "GET /__health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
inline constexpr std::string_view kWakeRequest =
    "POST /__wake HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Returns when no other copy holds 127.0.0.1:port; otherwise ends the process with 0 or 1.
void check_single_instance(std::uint16_t port);
bool probe_running_copy(std::uint16_t port);
void wake_running_copy(std::uint16_t port);

}  // namespace zc
