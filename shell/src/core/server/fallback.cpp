#include "core/server/fallback.hpp"

namespace zc {

std::string_view relative_path(std::string_view request_path) {
    const auto first = request_path.find_first_not_of('/');
    return first == std::string_view::npos ? std::string_view{} : request_path.substr(first);
}

std::string_view last_segment(std::string_view relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

FallbackDecision decide_fallback(const EmbeddedWebTree& tree, std::string_view relative) {
    if (const EmbeddedEntry* file = find_embedded_file(tree, relative)) return {FallbackKind::file, file};
    if (last_segment(relative).find('.') == std::string_view::npos && !relative.starts_with("api/")) {
        if (const EmbeddedEntry* index = find_embedded_file(tree, "index.html")) return {FallbackKind::index, index};
    }
    return {FallbackKind::proxy, nullptr};
}

}  // namespace zc
