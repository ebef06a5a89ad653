/*
 * Turns an incoming request into a ForwardRequest, hands it to the shared client, and turns the
 * outcome into the response passed to done. An answer from the backend is relayed with its status,
 * headers and body; a failure becomes a plain-text 502. The response is built inside the client's
 * callback, which therefore carries its own copies of the version and URL.
 */
#include "core/proxy.hpp"

#include <optional>
#include <stdexcept>
#include <variant>

#include "core/forwarding_client.hpp"
#include "core/log.hpp"
#include "core/proxy_headers.hpp"
#include "core/proxy_target.hpp"

namespace zc {
namespace {

namespace http = boost::beast::http;

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

HttpResponse text_answer(unsigned version, http::status status, std::string text) {
    HttpResponse response(status, version);
    response.set(http::field::content_type, kPlainText);
    response.body() = std::move(text);
    // Sets Content-Length from the body, so it must come after the body is assigned.
    response.prepare_payload();
    return response;
}

HttpResponse relayed_answer(unsigned version, ForwardResponse&& answer) {
    HttpResponse response;
    response.version(version);
    // Beast's result() throws above 999, so an unusable code is replaced first: 0 or 1000 becomes
    // 502, while 299 passes.
    const unsigned status = answer.status >= 100 && answer.status <= 999 ? answer.status : 502;
    response.result(status);
    for (const auto& [name, value] : relayed_response_headers(answer.redirect_set_cookies, answer.headers)) {
        // insert, not set, keeps repeated names, so several Set-Cookie fields all stay in the
        // response.
        response.insert(name, value);
    }
    response.body() = std::move(answer.body);
    try {
        response.prepare_payload();
    } catch (const std::invalid_argument&) {
        // A status that allows no body (204, 304): the backend sent none that curl would have read.
        response.body().clear();
        response.prepare_payload();
    }
    return response;
}

// The answer for what the client brought back (steps 7 to 12).
HttpResponse answer_for(unsigned version, const std::string& url, ForwardOutcome&& outcome) {
    if (auto* failure = std::get_if<ForwardFailure>(&outcome)) {
        // A failure while reading the body is answered but not logged; failures at other stages
        // are also reported.
        if (failure->stage == ForwardFailure::Stage::body) {
            return text_answer(version, http::status::bad_gateway, "ошибка чтения ответа: " + failure->text);
        }
        report("[proxy] ошибка запроса " + url + ": " + failure->text);
        return text_answer(version, http::status::bad_gateway, "бэкенд недоступен: " + failure->text);
    }
    return relayed_answer(version, std::get<ForwardResponse>(std::move(outcome)));
}

}  // namespace

HeaderList request_header_list(const HttpRequest& request) {
    HeaderList headers;
    for (const auto& field : request) headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    return headers;
}

ForwardRequest forwarded_request(const std::string& origin, HttpRequest&& request) {
    ForwardRequest forward;
    forward.url = backend_url(origin, request.target());
    forward.method = std::string(request.method_string());
    forward.headers = forwarded_request_headers(request_header_list(request));
    forward.body = std::move(request.body());
    return forward;
}

void proxy_to_backend(AppStatePtr state, HttpRequest request, std::function<void(HttpResponse)> done) {
    // Read now, since the request is moved away on the next line.
    const unsigned version = request.version();
    ForwardRequest forward = forwarded_request(state->backend, std::move(request));
    // Copied before forward is moved, because the callback needs the URL for its report.
    std::string url = forward.url;
    state->client->exchange(std::move(forward), [version, url = std::move(url), done = std::move(done)](
                                                    ForwardOutcome outcome) {
        // Whatever throws while the answer is made ends this exchange only, never the server.
        std::optional<HttpResponse> answer;
        try {
            answer = answer_for(version, url, std::move(outcome));
        } catch (const std::exception& e) {
            answer = text_answer(version, http::status::bad_gateway, e.what());
        }
        // Outside the try, so an exception thrown by done cannot lead to a second call of it.
        done(std::move(*answer));
    });
}

}  // namespace zc
