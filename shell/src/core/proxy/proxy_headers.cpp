#include "core/proxy/proxy_headers.hpp"

#include <algorithm>

#include "core/proxy/cookie_filter.hpp"

namespace zc {
namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view lower_name) {
    return std::find(names.begin(), names.end(), lower_name) != names.end();
}

bool is_tchar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool is_header_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxHeaderFieldSize &&
           std::all_of(name.begin(), name.end(), [](char c) { return is_tchar(c); });
}

bool is_header_value(std::string_view value) {
    return value.size() <= kMaxHeaderFieldSize && std::all_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c == '\t' || (c >= 0x20 && c != 0x7F);
    });
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

HeaderList group_by_name(const HeaderList& headers) {
    std::vector<std::string> order;  // names in the order of their first appearance
    std::vector<std::vector<std::string>> values;
    for (const auto& [name, value] : headers) {
        std::string lower = ascii_lower(name);
        const auto it = std::find(order.begin(), order.end(), lower);
        if (it == order.end()) {
            order.push_back(std::move(lower));
            values.push_back({value});
        } else {
            values[static_cast<std::size_t>(it - order.begin())].push_back(value);
        }
    }
    HeaderList grouped;
    grouped.reserve(headers.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (auto& value : values[i]) grouped.emplace_back(order[i], std::move(value));
    }
    return grouped;
}

HeaderList forwarded_request_headers(const HeaderList& incoming) {
    HeaderList out;
    for (auto& [name, value] : group_by_name(incoming)) {
        if (listed(kSkippedRequestHeaders, name)) continue;
        if (!is_header_name(name) || !is_header_value(value)) continue;
        out.emplace_back(name, value);
    }
    return out;
}

HeaderList relayed_response_headers(const std::vector<std::string>& redirect_set_cookies, const HeaderList& answer) {
    HeaderList all;
    all.reserve(redirect_set_cookies.size() + answer.size() + 1);
    for (const auto& cookie : redirect_set_cookies) all.emplace_back("set-cookie", cookie);
    all.insert(all.end(), answer.begin(), answer.end());

    HeaderList out;
    bool policy_placed = false;
    for (auto& [name, value] : group_by_name(all)) {
        if (listed(kSkippedResponseHeaders, name)) continue;
        if (name == kPermissionsPolicyHeader) {
            if (!policy_placed) out.emplace_back(name, std::string(kPermissionsPolicy));
            policy_placed = true;
            continue;
        }
        if (name == "set-cookie") {
            std::string rewritten = rewrite_set_cookie(value);
            if (is_header_value(rewritten)) out.emplace_back(name, std::move(rewritten));
            continue;
        }
        if (!is_header_name(name) || !is_header_value(value)) continue;
        out.emplace_back(name, value);
    }
    if (!policy_placed) out.emplace_back(std::string(kPermissionsPolicyHeader), std::string(kPermissionsPolicy));
    return out;
}

}  // namespace zc
