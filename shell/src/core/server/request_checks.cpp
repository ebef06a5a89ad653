/*
 * Decides from a request's head whether it names this loopback server and whether a page of
 * another site sent it. Both answers come from exact text comparisons with the two loopback names
 * and the given port, so no name is ever resolved. host_accepted passes a request only if every
 * authority it carries is loopback, while one foreign header is enough for is_cross_site.
 */
#include "core/server/request_checks.hpp"

#include <boost/beast/core/string.hpp>
#include <iterator>
#include <optional>
#include <string>

namespace zc {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

bool is_loopback_host(std::string_view host) { return host == "127.0.0.1" || host == "localhost"; }

// The authority of an absolute-form target ("http://authority/..."), or nothing for other forms.
std::optional<std::string_view> target_authority(std::string_view target) {
    if (target.starts_with('/')) return std::nullopt;
    const auto scheme_end = target.find("://");
    if (scheme_end == std::string_view::npos || target.find_first_of("/?") < scheme_end) return std::nullopt;
    const std::string_view rest = target.substr(scheme_end + 3);
    return rest.substr(0, rest.find_first_of("/?"));
}

}  // namespace

bool is_loopback_authority(std::string_view authority, std::uint16_t port) {
    if (is_loopback_host(authority)) return true;
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return false;
    // The port is compared as text: for 8080, "localhost:8080" passes, but "localhost:08080" and
    // "localhost:" do not.
    return is_loopback_host(authority.substr(0, colon)) && authority.substr(colon + 1) == std::to_string(port);
}

bool is_loopback_origin(std::string_view origin, std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
}

bool host_accepted(const http::fields& headers, std::string_view target, std::uint16_t port) {
    const auto [first, last] = headers.equal_range(http::field::host);
    if (first == last || std::next(first) != last) return false;
    if (!is_loopback_authority(first->value(), port)) return false;
    const auto authority = target_authority(target);
    return !authority || is_loopback_authority(*authority, port);
}

bool is_cross_site(const http::fields& headers, std::uint16_t port) {
    const auto [first, last] = headers.equal_range(http::field::origin);
    for (auto it = first; it != last; ++it) {
        // A request without Origin gets past this loop, but the opaque value "null" counts as
        // foreign.
        if (!is_loopback_origin(it->value(), port)) return true;
    }
    const auto [sf_first, sf_last] = headers.equal_range("sec-fetch-site");
    for (auto it = sf_first; it != sf_last; ++it) {
        if (beast::iequals(it->value(), "cross-site")) return true;
    }
    return false;
}

}  // namespace zc
