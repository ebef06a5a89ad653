#include "core/server/mime.hpp"

#include <array>
#include <utility>

namespace zc {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kContentTypes = {{
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"webmanifest", "application/manifest+json"},
}};

constexpr std::string_view kOctetStream = "application/octet-stream";

}  // namespace

std::string_view mime_for_path(std::string_view path) {
    // The last "." of the whole path, even one in a directory name; no "." compares the whole path.
    const auto dot = path.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    for (const auto& [ext, type] : kContentTypes) {
        if (ext == extension) return type;
    }
    return kOctetStream;
}

}  // namespace zc
