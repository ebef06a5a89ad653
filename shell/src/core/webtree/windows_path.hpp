#pragma once
// The Windows path rules the embedded tree's lookups follow, on every platform.
#include <string_view>

namespace zc {

// Equal as Windows paths: "/" and "\" both separate, empty and inner "." components drop out, a
// leading "." of an unrooted path and ".." stay, prefixes and roots count, bytes compare exactly.
bool windows_paths_equal(std::string_view a, std::string_view b);

}  // namespace zc
