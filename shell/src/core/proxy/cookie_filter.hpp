#pragma once
// The Set-Cookie rewrite of relayed answers: the Domain and SameSite attributes go, so the cookie
// lands on the loopback origin and is sent back to it.
#include <string>
#include <string_view>
#include <vector>

namespace zc {

// The value read as UTF-8 (invalid sequences become U+FFFD), split at every ";", each part trimmed
// of Unicode white space, parts starting with "domain=" or "samesite=" (any case) left out.
std::vector<std::string> filter_cookie_attributes(std::string_view set_cookie);

// The remaining parts joined with "; ".
std::string rewrite_set_cookie(std::string_view set_cookie);

// `bytes` as UTF-8 with each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace zc
