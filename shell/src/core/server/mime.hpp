#pragma once
// The content type of a compiled-in file, by the text after the last "." of its path.
#include <string_view>

namespace zc {

// Exact and case-sensitive; anything that is not in the table is "application/octet-stream".
std::string_view mime_for_path(std::string_view path);

}  // namespace zc
