#include "core/events/events_client.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "core/events/event_message.hpp"
#include "core/events/events_transport.hpp"
#include "core/events/events_url.hpp"
#include "core/events/notifier.hpp"
#include "core/log/log.hpp"

namespace zc {
namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t kMaxMessage = 64 * 1024 * 1024;  // 67,108,864 bytes
constexpr std::size_t kMaxFrame = 16 * 1024 * 1024;    // 16,777,216 bytes
constexpr std::size_t kReadChunk = 1024 * 1024;
constexpr std::size_t kKeptBuffer = 2 * 1024 * 1024;  // a larger buffer is given back after its message

constexpr auto use_tuple = net::as_tuple(net::use_awaitable);
constexpr std::string_view kUnknownException = "an exception of unknown type";

using EventsSocket = websocket::stream<EventsTransport, false>;

// The TLS settings of every attempt, made at the first one: the system's roots are read (and the
// whole CA bundle parsed) once per process, not again every 10 s while the backend cannot be reached.
std::shared_ptr<ssl::context> shared_tls_context(std::string& failure) {
    static std::mutex mutex;
    static std::shared_ptr<ssl::context> made;
    const std::lock_guard lock(mutex);
    if (made) return made;
    auto tls = std::make_shared<ssl::context>(ssl::context::tls_client);
    beast::error_code ec;
    tls->set_default_verify_paths(ec);  // the system's roots; SSL_CERT_FILE and SSL_CERT_DIR apply
    if (!ec) tls->set_verify_mode(ssl::verify_peer, ec);
    if (ec) {
        failure = ec.message();  // that attempt fails; the next one tries again
        return nullptr;
    }
    made = std::move(tls);
    return made;
}

// One connection: the TLS settings first, so they outlive the stream that uses them.
struct Connection {
    std::shared_ptr<ssl::context> tls;
    std::optional<EventsSocket> ws;
};

// The opening request holds these headers, in this order, and no other (no User-Agent, Origin,
// Cookie, subprotocol or extension): the connection carries no identity of the user or the program.
void shape_upgrade_request(websocket::request_type& request) {
    const std::string host(request[http::field::host]);
    const std::string key(request[http::field::sec_websocket_key]);
    for (auto it = request.begin(); it != request.end();) it = request.erase(it);
    request.set(http::field::host, host);
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::sec_websocket_version, "13");
    request.set(http::field::sec_websocket_key, key);
}

// We ask for no extension and no subprotocol, so an upgrade that names one fails the connection
// (RFC 6455, 4.1). The websocket layer would take it: it only reads the extensions it can offer.
std::optional<std::string> unasked_upgrade_header(const websocket::response_type& answer) {
    for (const auto field : {http::field::sec_websocket_extensions, http::field::sec_websocket_protocol}) {
        if (answer.count(field) != 0) {
            return "the upgrade answer holds " + std::string(http::to_string(field)) + ", which was not asked for";
        }
    }
    return std::nullopt;
}

// The server's name goes out as SNI and must be the certificate's; an address must be in it as such.
beast::error_code expect_server_name(ssl::stream<tcp::socket>& tls, const EventsUrl& url) {
    SSL* ssl = tls.native_handle();
    if (url.host_is_address) {
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), url.host.c_str()) != 1) {
            return beast::error_code(static_cast<int>(::ERR_get_error()), net::error::get_ssl_category());
        }
        return {};
    }
    if (SSL_set_tlsext_host_name(ssl, url.host.c_str()) != 1 || SSL_set1_host(ssl, url.host.c_str()) != 1) {
        return beast::error_code(static_cast<int>(::ERR_get_error()), net::error::get_ssl_category());
    }
    return {};
}

std::string tls_failure_text(ssl::stream<tcp::socket>& tls, const beast::error_code& ec) {
    std::string text = ec.message();
    const long verify = SSL_get_verify_result(tls.native_handle());
    if (verify != X509_V_OK) {
        text += ": ";
        text += X509_verify_cert_error_string(verify);
    }
    return text;
}

// Name lookup, TCP to each address in turn, TLS, websocket upgrade. Empty on success.
net::awaitable<std::optional<std::string>> connect(Connection& c, const EventsUrl& url) {
    const auto executor = co_await net::this_coro::executor;
    std::string failure;
    c.tls = shared_tls_context(failure);
    if (!c.tls) co_return failure;

    beast::error_code ec;
    c.ws.emplace(executor, *c.tls);
    auto& tls = c.ws->next_layer().next_layer();
    if (ec = expect_server_name(tls, url); ec) co_return ec.message();

    tcp::resolver resolver(executor);
    auto [resolve_ec, addresses] = co_await resolver.async_resolve(url.host, url.port, use_tuple);
    if (resolve_ec) co_return resolve_ec.message();
    auto [connect_ec, endpoint] = co_await net::async_connect(tls.next_layer(), addresses, use_tuple);
    if (connect_ec) co_return connect_ec.message();
    auto [tls_ec] = co_await tls.async_handshake(ssl::stream_base::client, use_tuple);
    if (tls_ec) co_return tls_failure_text(tls, tls_ec);

    c.ws->set_option(websocket::stream_base::decorator(shape_upgrade_request));
    websocket::response_type answer;
    auto [ws_ec] = co_await c.ws->async_handshake(answer, url.host_header, url.target, use_tuple);
    if (ws_ec) co_return ws_ec.message();
    if (auto unasked = unasked_upgrade_header(answer)) co_return *unasked;
    c.ws->next_layer().start_frames();
    co_return std::nullopt;
}

// Reads until the connection ends; text messages are handled here, one after another. Pings are
// answered with their payload inside the read, binary messages and pongs pass unseen.
net::awaitable<void> read_messages(EventsSocket& ws, Notifier& notifier) {
    beast::flat_buffer message;
    for (;;) {
        // The message limit is the websocket layer's own; the frame limit is that same check narrowed
        // to what the message holds so far plus one frame. A read takes the data of one frame at most,
        // so the narrowed limit is in place whenever a frame header is checked.
        ws.read_message_max(std::min(kMaxMessage, message.size() + kMaxFrame));
        auto [ec, n] = co_await ws.async_read_some(message.prepare(kReadChunk), use_tuple);
        if (ec == websocket::error::closed) co_return;  // the server's close frame
        if (ec) {
            report("[events] ошибка соединения: " + ec.message());
            co_return;
        }
        message.commit(n);
        if (!ws.is_message_done()) continue;
        if (ws.got_text()) {
            const auto data = message.cdata();
            handle_event_message(std::string_view(static_cast<const char*>(data.data()), data.size()), notifier);
        }
        message.clear();
        if (message.capacity() > kKeptBuffer) message.shrink_to_fit();
    }
}

net::awaitable<void> attempt(const EventsOptions& options, const Result<EventsUrl>& url, Notifier& notifier) {
    if (!url) {
        report("[events] не удалось подключиться: " + url.error().text);
        co_return;
    }
    Connection c;
    if (auto failure = co_await connect(c, *url)) {
        report("[events] не удалось подключиться: " + *failure);
        co_return;
    }
    report("[events] подключён к " + options.url);
    try {
        co_await read_messages(*c.ws, notifier);
    } catch (const std::exception& e) {  // out of memory for a message, say: that connection ends
        report("[events] ошибка соединения: " + std::string(e.what()));
    } catch (...) {
        report("[events] ошибка соединения: " + std::string(kUnknownException));
    }
    report("[events] соединение закрыто, переподключение через " + retry_delay_text(options.retry_delay));
    // Leaving drops the connection; no close frame of ours goes out first.
}

// The loop again, once the pause after a failed attempt is over.
net::awaitable<void> run_events_client_after_pause(EventsOptions options) {
    net::steady_timer pause(co_await net::this_coro::executor, options.retry_delay);
    co_await pause.async_wait(use_tuple);
    co_await run_events_client(std::move(options));
}

// The events runtime: an I/O context whose reactor (epoll, timer and wake-up descriptors) is made
// now, so that a runtime that cannot work fails here and not on the first attempt.
std::unique_ptr<net::io_context> make_runtime() {
    auto ioc = std::make_unique<net::io_context>(1);
    net::steady_timer make_reactor(*ioc);
    return ioc;
}

}  // namespace

std::string retry_delay_text(std::chrono::milliseconds delay) {
    if (delay.count() % 1000 == 0) return std::to_string(delay.count() / 1000) + "s";
    return std::to_string(delay.count()) + "ms";
}

net::awaitable<void> run_events_client(EventsOptions options) {
    const auto notifier = make_notifier();
    const Result<EventsUrl> url = parse_events_url(options.url);
    net::steady_timer pause(co_await net::this_coro::executor);
    for (;;) {  // no back-off, no limit: every 10 s, for the life of the process
        // Nothing thrown may end the loop, and the channel with it: a thread, memory or TLS context
        // that cannot be had fails that attempt like any error.
        try {
            co_await attempt(options, url, *notifier);
        } catch (const std::exception& e) {
            report("[events] не удалось подключиться: " + std::string(e.what()));
        } catch (...) {
            report("[events] не удалось подключиться: " + std::string(kUnknownException));
        }
        pause.expires_after(options.retry_delay);
        co_await pause.async_wait(use_tuple);
    }
}

void events_thread_main(EventsOptions options) {
    std::unique_ptr<net::io_context> ioc;
    try {
        ioc = make_runtime();
    } catch (const std::exception& e) {
        report("[events] не удалось создать рантайм: " + std::string(e.what()));
        return;  // no second attempt; the program runs on without the channel
    }
    // An exception thrown where an asynchronous operation starts (a resolver that cannot make its
    // thread, say) leaves the coroutine machinery and the context's run, not the loop's own code.
    // It fails that attempt like any error: the line, the pause, and the loop goes on.
    net::co_spawn(*ioc, run_events_client(options), net::detached);
    for (;;) {
        try {
            ioc->run();
            return;
        } catch (const std::exception& e) {
            report("[events] не удалось подключиться: " + std::string(e.what()));
        } catch (...) {
            report("[events] не удалось подключиться: " + std::string(kUnknownException));
        }
        ioc->restart();
        net::co_spawn(*ioc, run_events_client_after_pause(options), net::detached);
    }
}

}  // namespace zc
