#pragma once
// The update package: a gzip-compressed ustar archive holding exactly one regular file, the program,
// under the name "zorvik-call". Anything else in it (directories, links, other names, extended
// headers) makes the package unusable, so nothing outside that one member is ever written.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/result.hpp"

namespace zc {

inline constexpr std::string_view kPackageMember = "zorvik-call";
inline constexpr std::size_t kMaxUnpackedBytes = 1024u << 20;

// The member's bytes.
Result<std::string> unpack_program(std::string_view package, std::string_view member = kPackageMember,
                                   std::size_t max_unpacked = kMaxUnpackedBytes);

// The two steps, for the tests of each.
Result<std::string> gunzip(std::string_view compressed, std::size_t max_unpacked);
Result<std::string> read_single_tar_member(std::string_view tar, std::string_view member);

}  // namespace zc
