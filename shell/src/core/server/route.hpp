#pragma once
// The loopback server's routing table: three fixed routes matched on the exact path, then the fallback.
#include <string_view>

namespace zc {

enum class Route { index, health, wake, fallback };

struct RouteDecision {
    Route route = Route::fallback;
    // False when the path is a fixed route but the method is not one of its own: 405 with `allow`.
    bool method_allowed = true;
    std::string_view allow;  // the route's methods, for the Allow header
};

// The path of a request target: origin form up to any "?", the path of an absolute-form target
// ("/" when it has none); any other form (authority, "*") is taken whole.
std::string_view request_path(std::string_view target);

// GET routes answer HEAD too; `method` compares exactly, as sent.
RouteDecision decide_route(std::string_view method, std::string_view path);

}  // namespace zc
