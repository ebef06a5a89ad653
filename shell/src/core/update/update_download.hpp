#pragma once
// One blocking HTTPS GET with libcurl for the update check: the manifest and the package.
// TLS is verified (libcurl's defaults: the system's roots, or the file in SSL_CERT_FILE, the same
// override OpenSSL honours for the rest of the shell); https only, redirects included.
#include <chrono>
#include <cstddef>
#include <string>

#include "core/base/result.hpp"

namespace zc {

struct DownloadLimits {
    std::size_t max_bytes;
    std::chrono::seconds total;     // the whole exchange, body included
    std::chrono::seconds connect;
};

inline constexpr DownloadLimits kManifestLimits{1u << 20, std::chrono::seconds{30}, std::chrono::seconds{15}};
inline constexpr DownloadLimits kPackageLimits{512u << 20, std::chrono::seconds{15 * 60}, std::chrono::seconds{15}};

// The body of a 200 answer; anything else is an error naming the address.
Result<std::string> download_https(const std::string& url, const DownloadLimits& limits);

}  // namespace zc
