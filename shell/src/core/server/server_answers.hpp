#pragma once
// The answers the loopback server makes itself: plain texts, 405, and files straight from the
// compiled-in tree (the body points at the tree's bytes; nothing is copied).
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "core/proxy/proxy.hpp"
#include "core/webtree/embedded_tree.hpp"

namespace zc {

using FileResponse = boost::beast::http::response<boost::beast::http::span_body<const char>>;
using Answer = std::variant<HttpResponse, FileResponse>;

inline constexpr std::string_view kPlainTextType = "text/plain; charset=utf-8";
inline constexpr std::string_view kPageRouteType = "text/html; charset=utf-8";
inline constexpr std::string_view kMisdirectedText = "неверный адрес в заголовке Host";
inline constexpr std::string_view kCrossSiteText = "запрос с другого сайта отклонён";

// A plain text; HTTP/1.1 unless the request was of another version.
HttpResponse text_answer(boost::beast::http::status status, std::string text, unsigned version = 11);
// Empty body, the route's methods in Allow.
HttpResponse method_not_allowed_answer(std::string_view allow);
FileResponse file_answer(std::string_view content_type, std::string_view bytes);

}  // namespace zc
