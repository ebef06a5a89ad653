/*
 * Builds complete responses, each with its length header set, ready to be written out.
 */
#include "core/server/server_answers.hpp"

namespace zc {

namespace http = boost::beast::http;

HttpResponse text_answer(http::status status, std::string text, unsigned version) {
    HttpResponse response(status, version);
    response.set(http::field::content_type, kPlainTextType);
    response.body() = std::move(text);
    // This must follow the body, because it derives Content-Length from the body's size at this
    // moment.
    response.prepare_payload();
    return response;
}

HttpResponse method_not_allowed_answer(std::string_view allow) {
    HttpResponse response(http::status::method_not_allowed, 11);
    response.set(http::field::allow, allow);
    response.prepare_payload();
    return response;
}

FileResponse file_answer(std::string_view content_type, std::string_view bytes) {
    FileResponse response(http::status::ok, 11);
    response.set(http::field::content_type, content_type);
    // The span only borrows the bytes, so they must stay alive until the response has been
    // written.
    response.body() = {bytes.data(), bytes.size()};
    response.prepare_payload();
    return response;
}

}  // namespace zc
