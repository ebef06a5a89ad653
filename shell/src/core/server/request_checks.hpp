#pragma once
// Who may talk to the loopback server. Any local process or web page can reach 127.0.0.1, so:
// a request must name the loopback authority (no DNS rebinding), and a request that reaches the
// backend session or the window must not come from another site.
#include <boost/beast/http/fields.hpp>
#include <cstdint>
#include <string_view>

namespace zc {

// "127.0.0.1:PORT", "localhost:PORT", "127.0.0.1" or "localhost".
bool is_loopback_authority(std::string_view authority, std::uint16_t port);
// "http://127.0.0.1:PORT" or "http://localhost:PORT".
bool is_loopback_origin(std::string_view origin, std::uint16_t port);

// Exactly one Host header naming the loopback authority; an absolute-form target must name it too.
bool host_accepted(const boost::beast::http::fields& headers, std::string_view target, std::uint16_t port);

// An Origin other than the loopback origin, or "Sec-Fetch-Site: cross-site".
bool is_cross_site(const boost::beast::http::fields& headers, std::uint16_t port);

}  // namespace zc
