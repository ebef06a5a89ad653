#pragma once
// Which headers cross the proxy in each direction, and how the relayed answer's headers are made.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/proxy/header_list.hpp"

namespace zc {

inline constexpr std::array<std::string_view, 11> kSkippedRequestHeaders = {
    "host", "connection", "keep-alive", "proxy-authenticate", "proxy-authorization", "te",
    "trailer", "transfer-encoding", "upgrade", "content-length", "accept-encoding",
};

inline constexpr std::array<std::string_view, 5> kSkippedResponseHeaders = {
    "connection", "keep-alive", "transfer-encoding", "content-encoding", "content-length",
};

inline constexpr std::string_view kPermissionsPolicyHeader = "permissions-policy";
inline constexpr std::string_view kPermissionsPolicy = "camera=*, microphone=*, display-capture=*, fullscreen=*";

// The longest header name or value the server's header map can hold (Beast throws beyond it);
// libcurl hands over header lines of up to 100 KiB.
inline constexpr std::size_t kMaxHeaderFieldSize = 65'533;

// A token of RFC 9110 of at most kMaxHeaderFieldSize characters: what a header name may be.
bool is_header_name(std::string_view name);
// At most kMaxHeaderFieldSize bytes, no control character but tab, no DEL.
bool is_header_value(std::string_view value);
std::string ascii_lower(std::string_view text);

// Every name once, lower-cased, at the place of its first appearance, with all its values in order.
HeaderList group_by_name(const HeaderList& headers);

// The browser's headers as forwarded: grouped, the skipped ones and invalid ones left out.
HeaderList forwarded_request_headers(const HeaderList& incoming);

// The backend's headers as relayed: the Set-Cookie values of the redirects followed on the way first,
// then the final answer's; skipped and invalid ones left out, every Set-Cookie rewritten, and
// "permissions-policy" set to the fixed value (at the backend's place, or last).
HeaderList relayed_response_headers(const std::vector<std::string>& redirect_set_cookies, const HeaderList& answer);

}  // namespace zc
