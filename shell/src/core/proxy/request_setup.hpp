#pragma once
// One exchange's request as libcurl is told it: the URL, the browser's headers, the method and
// body, and what every exchange shares (TLS against the given roots only, redirects with their own
// cookies, the exchange's time limit, kept connections and their keep-alive).
#include <curl/curl.h>
#include <openssl/x509.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/curl_handles.hpp"
#include "core/proxy/forwarding_client.hpp"
#include "core/proxy/header_list.hpp"

namespace zc {

// Bytes that are no part of a URL (controls, space, non-ASCII) percent-encoded; the rest as it is.
std::string url_for_curl(std::string_view url);

// The browser's headers as libcurl's list, with the Expect and Content-Type libcurl would add on
// its own left empty; nothing when the list could not be made.
std::optional<CurlSlist> request_header_list(const HeaderList& headers);

struct RequestSettings {
    X509_STORE* roots = nullptr;  // the only roots a connection trusts
    std::chrono::milliseconds exchange_timeout{};
    std::chrono::seconds idle_connection_time{};
};

// Sets `request` on `h`: `url` and `headers` (as made above) must live as long as the exchange,
// and so must the request's body. False when libcurl refused an option.
bool set_up_request(CURL* h, const ForwardRequest& request, const std::string& url, curl_slist* headers,
                    const RequestSettings& settings);

}  // namespace zc
