#pragma once
// The one HTTP client that forwards the web client's requests to the backend: libcurl's multi
// interface driven from the server's event loops (one multi handle per loop), so a waiting exchange
// never blocks a worker.
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/result.hpp"
#include "core/proxy/header_list.hpp"

namespace zc {

struct ForwardingClientOptions {
    std::string trusted_roots_pem;                   // verify the backend against these roots only
    std::chrono::milliseconds exchange_timeout{30'000};  // the whole exchange, body included
    std::chrono::seconds idle_connection_time{90};       // a kept connection unused this long is closed
};

struct ForwardRequest {
    std::string method;  // sent under this name, extension methods included
    std::string url;     // the backend origin followed by the path and query
    HeaderList headers;  // exactly these, plus "accept: */*" when they have no accept
    std::string body;    // sent only when not empty
};

struct ForwardResponse {
    unsigned status = 0;
    HeaderList headers;  // the final answer's, in order
    // Set-Cookie values of the redirect answers followed on the way, in order.
    std::vector<std::string> redirect_set_cookies;
    std::string body;
};

struct ForwardFailure {
    enum class Stage { send, body };  // before the final answer's head came, or while its body was read
    Stage stage = Stage::send;
    std::string text;                 // the client's error text
};

using ForwardOutcome = std::variant<ForwardResponse, ForwardFailure>;

class ForwardingClient {
public:
    virtual ~ForwardingClient() = default;
    // Runs one exchange; `done` runs once, on a thread of the io_context, never inside this call.
    virtual void exchange(ForwardRequest request, std::function<void(ForwardOutcome)> done) = 0;
    // The strand for a new browser connection: an exchange asked for from there is done on it and
    // answered there, with no pass through the io_context's queue between two strands.
    virtual boost::asio::strand<boost::asio::io_context::executor_type> connection_strand() = 0;
};

// One lane (a multi handle with its own connections) per entry of `lane_contexts`, each on its own
// strand of that io_context; an io_context may be named more than once.
Result<std::shared_ptr<ForwardingClient>> make_forwarding_client(const std::vector<boost::asio::io_context*>& lane_contexts,
                                                                ForwardingClientOptions options);
// kServerWorkers lanes on the one io_context.
Result<std::shared_ptr<ForwardingClient>> make_forwarding_client(boost::asio::io_context& ioc,
                                                                ForwardingClientOptions options);

}  // namespace zc
