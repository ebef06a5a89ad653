#pragma once
// Only one copy runs: the loopback port itself is the lock; a second copy wakes the first and ends.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zc {

inline constexpr std::string_view kHealthRequest =
    "GET /__health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
inline constexpr std::string_view kWakeRequest =
    "POST /__wake HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

inline constexpr std::chrono::milliseconds kHealthConnectTimeout{600};
inline constexpr std::chrono::milliseconds kWakeConnectTimeout{900};
inline constexpr std::chrono::milliseconds kInstanceReadTimeout{900};
inline constexpr std::size_t kHealthAnswerBuffer = 256;
inline constexpr std::size_t kWakeAnswerBuffer = 128;

enum class InstanceCheck {
    only_copy,       // the port was free: this copy goes on
    woke_running,    // a running copy answered the health probe and was asked to show its window
    port_held,       // something else holds the port
};

// The check without its exit: bind and release the port, or probe and wake whatever holds it.
InstanceCheck run_instance_check(std::uint16_t port);

// Returns when no other copy holds 127.0.0.1:port; otherwise reports and ends the process with 0
// (a running copy was woken) or 1 (the port belongs to something else).
void check_single_instance(std::uint16_t port);
// True only when the holder's first answer begins "HTTP/1.1 200" or "HTTP/1.0 200".
bool probe_running_copy(std::uint16_t port);
// Sends the wake request and waits briefly for any answer; every failure is ignored.
void wake_running_copy(std::uint16_t port);
// The health answer rule on the bytes of one read.
bool is_health_answer(std::string_view first_read);

}  // namespace zc
