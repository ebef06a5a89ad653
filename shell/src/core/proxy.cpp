#include "core/proxy.hpp"

#include "core/forwarding_client.hpp"

namespace zc {

void proxy_to_backend(AppStatePtr state, HttpRequest request, std::function<void(HttpResponse)> done) {
    ForwardRequest forward;
    forward.method = std::string(request.method_string());
    forward.url = state->backend + std::string(request.target());
    forward.body = std::move(request.body());
    state->client->exchange(std::move(forward), [done = std::move(done)](ForwardOutcome) {
        HttpResponse response(boost::beast::http::status::bad_gateway, 11);
        response.set(boost::beast::http::field::content_type, "text/plain; charset=utf-8");
        response.body() = "бэкенд недоступен: not implemented yet";
        response.prepare_payload();
        done(std::move(response));
    });
}

}  // namespace zc
