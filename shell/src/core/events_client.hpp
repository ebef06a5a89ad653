#pragma once
// The backend's event channel: a websocket kept open on its own thread, retried 10 s after each loss.
#include <chrono>
#include <string>
#include <string_view>

namespace zc {

struct EventsOptions {
    std::string url;  // wss://HOST[:PORT]/ws-events
    std::chrono::milliseconds retry_delay{10'000};
};

// "https://host[:port]" -> "wss://host[:port]/ws-events"
std::string events_url_for(std::string_view backend_origin);

void events_thread_main(EventsOptions options);

}  // namespace zc
