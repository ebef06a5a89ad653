#pragma once
// The loopback server's thread: binds 127.0.0.1:port, builds the forwarding client and AppState,
// sends AppState on ProxyReady and serves until the accept loop gives up.
#include <chrono>
#include <cstdint>
#include <string>

#include "core/proxy_ready.hpp"

namespace zc {

struct ServerOptions {
    std::uint16_t port = 0;
    std::string backend_origin;     // https origin, no trailing "/"
    std::string trusted_roots_pem;  // the roots the forwarding client verifies the backend against
    std::chrono::milliseconds request_timeout{30'000};
};

void proxy_thread_main(ProxyReadySender ready, ServerOptions options);

}  // namespace zc
