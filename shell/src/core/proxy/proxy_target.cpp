#include "core/proxy/proxy_target.hpp"

namespace zc {
namespace {

bool is_scheme(std::string_view s) {
    if (s.empty()) return false;
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(s.front())) return false;
    for (const char c : s) {
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::string forwarded_path_and_query(std::string_view target) {
    if (!target.empty() && target.front() == '/') return std::string(target);
    // Absolute form: scheme "://" authority, then the path (possibly empty) and the query.
    const std::size_t colon = target.find("://");
    if (colon != std::string_view::npos && is_scheme(target.substr(0, colon))) {
        const std::string_view after = target.substr(colon + 3);
        const std::size_t rest = after.find_first_of("/?#");
        if (rest == std::string_view::npos || after[rest] == '#') return "/";
        if (after[rest] == '?') return "/" + std::string(after.substr(rest));
        return std::string(after.substr(rest));
    }
    return "/";
}

std::string backend_url(std::string_view origin, std::string_view target) {
    std::string url(origin);
    url += forwarded_path_and_query(target);
    return url;
}

}  // namespace zc
