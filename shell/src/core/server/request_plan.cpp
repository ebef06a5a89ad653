/*
 * Turns a request head into a plan without touching the body or the network. The target is first
 * checked together with the Host header, then cut to its path, matched against the fixed routes
 * and at last looked up in the tree. The plan copies no file bytes: its entry is the pointer the
 * fallback lookup gave.
 */
#include "core/server/request_plan.hpp"

#include "core/server/fallback.hpp"
#include "core/server/mime.hpp"
#include "core/server/request_checks.hpp"
#include "core/server/route.hpp"
#include "core/server/server_answers.hpp"

namespace zc {
namespace {

using Kind = RequestPlan::Kind;

RequestPlan plan_of(Kind kind) {
    RequestPlan plan;
    plan.kind = kind;
    return plan;
}

RequestPlan file_plan(Kind kind, const EmbeddedEntry* entry, std::string_view content_type) {
    RequestPlan plan = plan_of(kind);
    plan.entry = entry;
    plan.content_type = content_type;
    return plan;
}

}  // namespace

RequestPlan plan_request(const boost::beast::http::request_header<>& head, const EmbeddedWebTree& tree,
                         std::uint16_t port) {
    const std::string_view target = head.target();
    // This comes first so that a request under a foreign name learns nothing, not even which
    // methods a route takes.
    if (!host_accepted(head, target, port)) return plan_of(Kind::misdirected);

    const std::string_view path = request_path(target);
    const RouteDecision route = decide_route(head.method_string(), path);
    if (!route.method_allowed) {
        RequestPlan plan = plan_of(Kind::method_not_allowed);
        plan.allow = route.allow;
        return plan;
    }
    switch (route.route) {
        case Route::index: return plan_of(Kind::index);
        case Route::health: return plan_of(Kind::health);
        // The index and health routes skip the cross-site test, so another site's request for them
        // is still answered.
        case Route::wake: return plan_of(is_cross_site(head, port) ? Kind::cross_site : Kind::wake);
        case Route::fallback: break;
    }

    const std::string_view relative = relative_path(path);
    const FallbackDecision fallback = decide_fallback(tree, relative);
    switch (fallback.kind) {
        // The type follows the requested path, whereas a page route has no telling extension and
        // gets the fixed HTML type.
        case FallbackKind::file: return file_plan(Kind::file, fallback.entry, mime_for_path(relative));
        case FallbackKind::index: return file_plan(Kind::page_route, fallback.entry, kPageRouteType);
        case FallbackKind::proxy: break;
    }
    return plan_of(is_cross_site(head, port) ? Kind::cross_site : Kind::proxy);
}

}  // namespace zc
