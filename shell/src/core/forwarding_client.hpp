#pragma once
// The one HTTP client that forwards the web client's requests to the backend: libcurl's multi
// interface driven from the server's io_context, so a waiting exchange never blocks a worker.
#include <boost/asio/io_context.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace zc {

struct ForwardingClientOptions {
    std::string trusted_roots_pem;                   // verify the backend against these roots only
    std::chrono::milliseconds exchange_timeout{30'000};  // the whole exchange, body included
};

class ForwardingClient;

Result<std::shared_ptr<ForwardingClient>> make_forwarding_client(boost::asio::io_context& ioc,
                                                                ForwardingClientOptions options);

}  // namespace zc
