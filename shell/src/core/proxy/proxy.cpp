#include "core/proxy/proxy.hpp"

#include <optional>
#include <stdexcept>
#include <variant>

#include "core/log/log.hpp"
#include "core/proxy/forwarding_client.hpp"
#include "core/proxy/proxy_headers.hpp"
#include "core/proxy/proxy_target.hpp"
#include "core/server/server_answers.hpp"

namespace zc {
namespace {

namespace http = boost::beast::http;

// The length the backend gave in its answer: one decimal value (repeats must agree), or none.
std::optional<std::string> declared_length(const HeaderList& headers) {
    std::optional<std::string> length;
    for (const auto& [name, value] : headers) {
        if (ascii_lower(name) != "content-length") continue;
        const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || (length && *length != value)) return std::nullopt;
        length = value;
    }
    return length;
}

HttpResponse relayed_answer(unsigned version, bool head, ForwardResponse&& answer) {
    HttpResponse response;
    response.version(version);
    const unsigned status = answer.status >= 100 && answer.status <= 999 ? answer.status : 502;
    response.result(status);
    for (const auto& [name, value] : relayed_response_headers(answer.redirect_set_cookies, answer.headers)) {
        response.insert(name, value);
    }
    if (head) {
        // No body to measure: the length is the backend's (what its GET answer would be), if it said.
        if (auto length = declared_length(answer.headers)) response.set(http::field::content_length, *length);
        return response;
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
HttpResponse answer_for(unsigned version, bool head, const std::string& url, ForwardOutcome&& outcome) {
    if (auto* failure = std::get_if<ForwardFailure>(&outcome)) {
        if (failure->stage == ForwardFailure::Stage::body) {
            return text_answer(http::status::bad_gateway, "ошибка чтения ответа: " + failure->text, version);
        }
        // The target came as the browser sent it, bytes that are no UTF-8 included; the log is UTF-8.
        report("[proxy] ошибка запроса " + log_safe_text(url) + ": " + log_safe_text(failure->text));
        return text_answer(http::status::bad_gateway, "бэкенд недоступен: " + failure->text, version);
    }
    return relayed_answer(version, head, std::get<ForwardResponse>(std::move(outcome)));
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
    const unsigned version = request.version();
    const bool head = request.method() == http::verb::head;
    ForwardRequest forward = forwarded_request(state->backend, std::move(request));
    std::string url = forward.url;
    state->client->exchange(std::move(forward), [version, head, url = std::move(url), done = std::move(done)](
                                                    ForwardOutcome outcome) {
        // Whatever throws while the answer is made ends this exchange only, never the server.
        std::optional<HttpResponse> answer;
        try {
            answer = answer_for(version, head, url, std::move(outcome));
        } catch (const std::exception& e) {
            answer = text_answer(http::status::bad_gateway, e.what(), version);
        }
        done(std::move(*answer));
    });
}

}  // namespace zc
