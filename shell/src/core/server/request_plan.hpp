#pragma once
// What the loopback server does with one request, decided from its head alone, in this order:
// the Host check, the three fixed routes (405 for another method), a compiled-in file, the index
// page for a page route, the proxy. The wake and the proxy also refuse cross-site requests.
#include <boost/beast/http/message.hpp>
#include <cstdint>
#include <string_view>

#include "core/webtree/embedded_tree.hpp"

namespace zc {

struct RequestPlan {
    enum class Kind {
        misdirected,         // 421: Host is not the loopback authority
        cross_site,          // 403: another site asks for the wake or the backend
        method_not_allowed,  // 405 with `allow`
        index,               // GET "/"
        health,              // GET "/__health"
        wake,                // POST "/__wake"
        file,                // `entry`, typed by the path it was asked for
        page_route,          // index.html for the web client's own routes (`entry`)
        proxy,               // forward to the backend
    };
    Kind kind = Kind::proxy;
    std::string_view allow;              // for method_not_allowed
    const EmbeddedEntry* entry = nullptr;  // for file and page_route
    std::string_view content_type;       // for file and page_route (a static text)
};

RequestPlan plan_request(const boost::beast::http::request_header<>& head, const EmbeddedWebTree& tree,
                         std::uint16_t port);

}  // namespace zc
