#pragma once
// What the server does with a path that is no fixed route: a compiled-in file, the index page for
// the web client's own page routes, or the reverse proxy.
#include <string_view>

#include "core/webtree/embedded_tree.hpp"

namespace zc {

// The request path without every one of its leading "/" (not decoded, nothing resolved).
std::string_view relative_path(std::string_view request_path);
// The text after the last "/"; the whole path when it has none.
std::string_view last_segment(std::string_view relative);

enum class FallbackKind { file, index, proxy };

struct FallbackDecision {
    FallbackKind kind = FallbackKind::proxy;
    const EmbeddedEntry* entry = nullptr;  // the file, or index.html
};

// Any method: a file of the tree; else index.html when the last segment has no "." and the path
// does not begin with "api/"; else the proxy.
FallbackDecision decide_fallback(const EmbeddedWebTree& tree, std::string_view relative);

}  // namespace zc
