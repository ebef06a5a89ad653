/*
 * Turns a backend origin into the channel's address, and splits such an address into the pieces a
 * connection needs. The two functions share no state: the first checks nothing, so a bad origin
 * comes to light when the second parses its result. Parsing cuts scheme, path, host and port in
 * turn and returns an error at the first part it refuses.
 */
#include "core/events/events_url.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/system/error_code.hpp>

namespace zc {

std::string events_url_for(std::string_view backend_origin) {
    std::string_view rest = backend_origin;
    if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest.remove_prefix(scheme_end + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    return "wss://" + std::string(rest) + "/ws-events";
}

Result<EventsUrl> parse_events_url(std::string_view url) {
    const auto bad = [&](std::string_view why) {
        return Error{"invalid events URL \"" + std::string(url) + "\": " + std::string(why)};
    };
    constexpr std::string_view kScheme = "wss://";
    if (url.substr(0, kScheme.size()) != kScheme) return bad("not wss");
    std::string_view rest = url.substr(kScheme.size());
    const auto path_start = rest.find('/');
    const std::string_view authority = rest.substr(0, path_start);
    EventsUrl out;
    out.target = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
    if (authority.find('@') != std::string_view::npos) return bad("user information");
    std::string_view host = authority;
    std::string_view port;
    std::string_view bracketed;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return bad("unclosed [");
        bracketed = host.substr(0, close + 1);
        const std::string_view after = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!after.empty()) {
            if (after.front() != ':') return bad("text after ]");
            port = after.substr(1);
        }
    } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    if (host.empty()) return bad("no host");
    if (!port.empty()) {
        unsigned value = 0;
        for (const char ch : port) {
            // Testing value before it is multiplied keeps a long run of digits from overflowing;
            // 65536 itself passes here and is refused after the loop.
            if (ch < '0' || ch > '9' || value > 65535) return bad("bad port");
            value = value * 10 + static_cast<unsigned>(ch - '0');
        }
        if (value == 0 || value > 65535) return bad("bad port");
    }
    out.host = std::string(host);
    out.port = port.empty() ? "443" : std::string(port);
    // "[::1]:8443" gives host "::1" but header "[::1]:8443": the header keeps the brackets, the
    // resolver gets none.
    out.host_header = bracketed.empty() ? out.host : std::string(bracketed);
    if (out.port != "443") out.host_header += ":" + out.port;
    boost::system::error_code ec;
    boost::asio::ip::make_address(out.host, ec);
    out.host_is_address = !ec;
    return out;
}

}  // namespace zc
