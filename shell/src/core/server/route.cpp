/*
 * Cuts a request target down to its path and matches that path against the fixed routes.
 */
#include "core/server/route.hpp"

namespace zc {
namespace {

constexpr std::string_view kGetAndHead = "GET, HEAD";
constexpr std::string_view kPostOnly = "POST";

std::string_view before_query(std::string_view text) { return text.substr(0, text.find('?')); }

}  // namespace

std::string_view request_path(std::string_view target) {
    if (target.starts_with('/')) return before_query(target);
    const auto scheme_end = target.find("://");
    if (scheme_end != std::string_view::npos && target.find_first_of("/?") > scheme_end) {
        const std::string_view rest = target.substr(scheme_end + 3);
        const auto path_start = rest.find_first_of("/?");
        if (path_start == std::string_view::npos || rest[path_start] == '?') return "/";
        return before_query(rest.substr(path_start));
    }
    return target;
}

RouteDecision decide_route(std::string_view method, std::string_view path) {
    if (path == "/" || path == "/__health") {
        const bool allowed = method == "GET" || method == "HEAD";
        return {path == "/" ? Route::index : Route::health, allowed, kGetAndHead};
    }
    if (path == "/__wake") return {Route::wake, method == "POST", kPostOnly};
    // The defaults mean the fallback with every method allowed; "/__health/" ends here too, since
    // the match is exact.
    return {};
}

}  // namespace zc
