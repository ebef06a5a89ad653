#pragma once
// The backend URL of a forwarded request: the origin followed by the request's path and query.
#include <string>
#include <string_view>

namespace zc {

// `origin` has no trailing "/". A target in origin form ("/...") is appended exactly as received; of
// an absolute-form target only its path and query are; any other target (authority form, "*", or
// something that is no target at all) gives "/", so nothing from outside can change the host.
std::string backend_url(std::string_view origin, std::string_view target);

// The path and query that backend_url appends.
std::string forwarded_path_and_query(std::string_view target);

}  // namespace zc
