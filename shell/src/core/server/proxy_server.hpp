#pragma once
// The loopback server's thread: binds 127.0.0.1:port, builds the forwarding client and AppState,
// sends AppState on ProxyReady and serves until AppState's stop_serving is called.
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/server/proxy_ready.hpp"
#include "core/webtree/embedded_tree.hpp"

namespace zc {

inline constexpr int kListenBacklog = 128;
inline constexpr int kServerWorkers = 2;  // the server's threads, each running an io_context of its own

struct ServerOptions {
    std::uint16_t port = 0;         // 0 lets the system pick one (tests)
    std::string backend_origin;     // https origin, no trailing "/"
    std::string trusted_roots_pem;  // the roots the forwarding client verifies the backend against
    std::chrono::milliseconds request_timeout{30'000};
    const EmbeddedWebTree* web_tree = nullptr;  // nullptr: the compiled-in tree
    // Called with the port actually bound, before anything is sent (tests that asked for port 0).
    std::function<void(std::uint16_t)> on_listening;
};

// Builds the runtime (kServerWorkers threads, this one and one more, each running an io_context of
// its own with its own connections) and runs the server on it. Returns when starting failed (after its message and the empty value on `ready`)
// or when serving has ended.
void proxy_thread_main(ProxyReadySender ready, ServerOptions options);

// Binds, builds the client and AppState, reports the start line, sends the state on `ready` and
// starts serving: the listener on the first of `loops`, and the browser connections, each with its
// forwarding lane, spread over all of them turn by turn. Returns the state while it serves, or
// nullptr when starting failed. `serving_ended` runs once, on the first loop's thread, when
// stop_serving ends serving. `keep_alive` is what the forwarding client must keep alive with it:
// the owner of the loops.
AppStatePtr run_proxy_server(ProxyReadySender ready, const ServerOptions& options,
                             const std::vector<boost::asio::io_context*>& loops, std::shared_ptr<void> keep_alive,
                             std::function<void()> serving_ended);

}  // namespace zc
