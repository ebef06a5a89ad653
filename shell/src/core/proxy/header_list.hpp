#pragma once
// Header fields in the order they travel; a name may repeat.
#include <string>
#include <utility>
#include <vector>

namespace zc {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

}  // namespace zc
