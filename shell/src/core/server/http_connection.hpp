#pragma once
// One keep-alive HTTP/1.1 connection of the loopback server: reads each request's head, decides
// from it, reads or drops the body, answers, and goes on with the next request.
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>

#include "core/server/app_state.hpp"
#include "core/webtree/embedded_tree.hpp"

namespace zc {

// What every connection of one server shares.
struct ServerContext {
    const EmbeddedWebTree* tree = nullptr;
    std::uint16_t port = 0;         // the listening port, for the Host and Origin checks
    std::weak_ptr<AppState> state;  // the server thread holds the state while it serves
};

// `socket` comes from async_accept on a strand: the one the forwarding client gave for it.
void start_http_connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<const ServerContext> context);

}  // namespace zc
