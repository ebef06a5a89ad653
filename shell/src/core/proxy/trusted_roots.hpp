#pragma once
// The root certificates compiled into the program (the ZC_TRUSTED_ROOTS build setting, a PEM file).
#include <string_view>

namespace zc {

// The PEM text of every root the forwarding client trusts.
std::string_view builtin_trusted_roots();

}  // namespace zc
