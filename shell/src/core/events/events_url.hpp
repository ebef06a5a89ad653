#pragma once
// The event channel's address: made from the backend's origin, and read into what a connection uses.
#include <string>
#include <string_view>

#include "core/base/result.hpp"

namespace zc {

// "https://host[:port]" -> "wss://host[:port]/ws-events"
std::string events_url_for(std::string_view backend_origin);

// The parts of the channel's URL that a connection uses.
struct EventsUrl {
    std::string host;         // as resolved and verified, without brackets
    std::string port;         // "443" unless the URL names another
    std::string host_header;  // the host, and ":port" only when it is not 443
    std::string target;       // "/ws-events"
    bool host_is_address = false;
};
Result<EventsUrl> parse_events_url(std::string_view url);

}  // namespace zc
