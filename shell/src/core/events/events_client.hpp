#pragma once
// The backend's event channel: a websocket kept open on its own thread, retried 10 s after each loss.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>

#include "core/base/result.hpp"
#include "core/events/events_url.hpp"

namespace zc {

struct EventsOptions {
    std::string url;  // wss://HOST[:PORT]/ws-events
    std::chrono::milliseconds retry_delay{10'000};
};

// The pause as the closed line prints it: "10s"; a pause that is no whole number of seconds in ms.
std::string retry_delay_text(std::chrono::milliseconds delay);

// The client loop: connect, read until the connection ends, pause, again; it never completes.
boost::asio::awaitable<void> run_events_client(EventsOptions options);

// The events thread's body: makes its own I/O context, runs the loop on it, and returns only when
// that context cannot be made.
void events_thread_main(EventsOptions options);

}  // namespace zc
