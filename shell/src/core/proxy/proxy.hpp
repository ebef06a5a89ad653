#pragma once
// The last branch of the fallback: forward the request to the backend and relay its answer.
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <string>

#include "core/proxy/forwarding_client.hpp"
#include "core/server/app_state.hpp"

namespace zc {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

inline constexpr std::size_t kMaxProxyBody = 16 * 1024 * 1024;

// Never fails: every failure becomes an error answer. `done` runs once, on an io_context thread.
void proxy_to_backend(AppStatePtr state, HttpRequest request, std::function<void(HttpResponse)> done);

// The request's header fields in the order they came.
HeaderList request_header_list(const HttpRequest& request);
// What goes to the backend for `request`: method, URL, filtered headers and the body (moved out).
ForwardRequest forwarded_request(const std::string& origin, HttpRequest&& request);

}  // namespace zc
