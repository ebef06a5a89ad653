/*
 * Runs a real TLS server inside the test process, so a client under test talks HTTP/1.1 over an
 * actual socket. The accept loop gives each socket a Connection, which does the handshake, then
 * loops through reading a request, asking the handler for a reply, and writing head and body,
 * until one side ends it. Two threads run the io_context: each connection's handlers stay on its
 * own strand, while the records and counters in Impl are shared under one mutex. The public
 * methods are called from the test's thread and either read those records or post work to a
 * connection's strand.
 */
#include "https_backend.hpp"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zc::test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Asio keeps its own pointer in the SSL object's app data; ours goes in an ex_data slot of its own.
int connection_slot() {
    // Reserved once, on the first call; every SSL object then uses the same index.
    static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for a negative char, so a byte above 127 must become unsigned
    // first.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::vector<std::string> ReceivedRequest::values(std::string_view name) const {
    std::vector<std::string> out;
    const std::string wanted = lower(name);
    for (const auto& [n, v] : headers) {
        if (lower(n) == wanted) out.push_back(v);
    }
    return out;
}

// For GET /a with the one header "Host: x" and body "hi" the reply body is "GET /a\nHost:
// x\n\nhi".
BackendReply echo_reply(const ReceivedRequest& request) {
    BackendReply reply;
    reply.headers = {{"Content-Type", "text/plain"}};
    reply.body = request.method + " " + request.target + "\n";
    for (const auto& [name, value] : request.headers) reply.body += name + ": " + value + "\n";
    reply.body += "\n" + request.body;
    return reply;
}

BackendReply redirect_reply(std::string location, std::vector<std::string> set_cookies, unsigned status) {
    BackendReply reply;
    reply.status = status;
    reply.reason = "Found";
    reply.headers.emplace_back("Location", std::move(location));
    // Each cookie gets a header line of its own, because Set-Cookie values cannot be joined with
    // commas.
    for (auto& cookie : set_cookies) reply.headers.emplace_back("Set-Cookie", std::move(cookie));
    return reply;
}

namespace {
class Connection;
}  // namespace

// Declared so that the io_context, with the connections its pending handlers hold, goes before the
// state those connections point at.
struct HttpsBackend::Impl {
    std::shared_ptr<net::ssl::context> tls;
    BackendHandler handler;
    // Guards the request record, the three counters, live and held. The handler is called without
    // it.
    mutable std::mutex mutex;
    std::vector<ReceivedRequest> received;
    std::size_t connections = 0;
    std::size_t closed_by_client = 0;
    std::size_t failed_handshakes = 0;
    // Weak, so that the list does not keep a finished connection alive. Expired entries stay until
    // close_idle_connections clears the list.
    std::vector<std::weak_ptr<Connection>> live;
    std::vector<std::pair<std::size_t, std::function<void()>>> held;  // answers waiting for a request count

    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::vector<std::thread> threads;

    void accept();
};

namespace {

// No owner keeps a Connection: each pending operation's handler holds a shared_ptr to it, as does
// an answer waiting in held. When a step starts nothing further, the last reference goes and the
// destructor closes the socket. A new asynchronous step must therefore capture self.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpsBackend::Impl* backend, tcp::socket socket, std::size_t number)
        : backend_(backend), stream_(std::move(socket), *backend_->tls), timer_(stream_.get_executor()),
          number_(number) {
        // The ALPN callback is set once for the whole context and is handed only the SSL object;
        // this pointer leads it back to the connection.
        SSL_set_ex_data(stream_.native_handle(), connection_slot(), this);
    }

    // The offer is a run of names, each after a length byte. With 2 "h2" 8 "http/1.1", inlen is
    // 12: i goes 0, 3, 12 and alpn_ becomes "h2,http/1.1". The loop goes on after a match so that
    // the whole offer is recorded.
    static int select_alpn(SSL* ssl, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                           unsigned inlen, void*) {
        auto* self = static_cast<Connection*>(SSL_get_ex_data(ssl, connection_slot()));
        bool offered_h1 = false;
        for (unsigned i = 0; i < inlen;) {
            const unsigned len = in[i];
            const std::string proto(reinterpret_cast<const char*>(in + i + 1), len);
            if (!self->alpn_.empty()) self->alpn_ += ",";
            self->alpn_ += proto;
            if (proto == "http/1.1") {
                *out = in + i + 1;
                *outlen = static_cast<unsigned char>(len);
                offered_h1 = true;
            }
            i += 1 + len;
        }
        // NOACK lets the handshake continue with no protocol chosen, so a client that offers only
        // others still connects and is served HTTP/1.1.
        return offered_h1 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
    }

    using Closed = std::function<void(bool closed)>;

    // On the connection's strand: closes it now if it waits for a request, or once it is back to
    // waiting; `closed` runs once, with false when the connection had already ended.
    void close_when_idle(HttpsBackend::IdleClose how, Closed closed) {
        net::post(stream_.get_executor(), [self = shared_from_this(), how, closed = std::move(closed)]() mutable {
            if (self->phase_ == Phase::ended) return closed(false);
            self->idle_close_ = how;
            self->on_idle_closed_ = std::move(closed);
            // The cancel makes the pending read finish with an error, and on_read then closes.
            // During the handshake or a request nothing is cancelled; the next read() sees
            // on_idle_closed_ instead.
            if (self->phase_ == Phase::waiting) beast::get_lowest_layer(self->stream_).cancel();
        });
    }

    void start() {
        // A client that stalls past this deadline fails the handshake with a time-out and is
        // counted as a failed handshake.
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(60));
        stream_.async_handshake(net::ssl::stream_base::server,
                                [self = shared_from_this()](beast::error_code ec) { self->on_handshake(ec); });
    }

private:
    void on_handshake(beast::error_code ec) {
        if (ec) {
            end();
            std::lock_guard lock(backend_->mutex);
            ++backend_->failed_handshakes;
            return;
        }
        read();
    }

    void read() {
        // A close asked for during the handshake or a request takes effect here, before the
        // connection starts to wait again.
        if (on_idle_closed_) return close_idle();
        phase_ = Phase::waiting;
        // A Beast parser handles one message only, so each request gets a new one. buffer_ is
        // kept, since it may already hold the start of the next request.
        parser_.emplace();
        // Beast's default limit for request bodies is 1 MiB; a body above this one ends the read
        // with an error.
        parser_->body_limit(64u * 1024 * 1024);
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(120));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        // Must come before the general error case: the cancel from close_when_idle arrives as an
        // error too. If a request was read first, it is answered and the close follows at the next
        // read().
        if (ec && on_idle_closed_) return close_idle();
        if (ec) {
            // The client closed, or sent no request: the connection ends.
            if (!parser_->is_header_done() && buffer_.size() == 0) {
                std::lock_guard lock(backend_->mutex);
                ++backend_->closed_by_client;
            }
            return end();
        }
        phase_ = Phase::busy;
        auto& message = parser_->get();
        ReceivedRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = message.body();
        request.alpn_offered = alpn_;
        request.connection = number_;
        head_request_ = request.method == "HEAD";
        keep_alive_ = message.keep_alive();
        // Runs on a server thread without the mutex, so two connections can be in the handler at
        // the same time and any state it shares needs its own lock.
        reply_ = backend_->handler(request);
        // Another connection's request may release this answer from its own strand, so it posts
        // itself back to this connection's strand before touching any member.
        auto answer = [self = shared_from_this()] {
            net::post(self->stream_.get_executor(), [self] {
                self->after(self->reply_.head_delay, [self] { self->write_head(); });
            });
        };
        std::vector<std::function<void()>> released;
        {
            std::lock_guard lock(backend_->mutex);
            // Recorded before the answer can go out, so a client that has its answer finds the
            // request in received().
            backend_->received.push_back(std::move(request));
            const std::size_t count = backend_->received.size();
            // With hold_until 3, the first two requests see counts 1 and 2 and are held; the third
            // sees 3, goes straight to released, and the sweep below frees the other two. The
            // default 0 never holds.
            if (count < reply_.hold_until) {
                backend_->held.emplace_back(reply_.hold_until, std::move(answer));
            } else {
                released.push_back(std::move(answer));
            }
            std::erase_if(backend_->held, [&](auto& held) {
                if (held.first > count) return false;
                released.push_back(std::move(held.second));
                return true;
            });
        }
        // Called after the mutex is released, so no answer runs under the lock.
        for (auto& go : released) go();
    }

    // A zero delay runs next at once, on the same stack. Otherwise next must itself hold the
    // connection, since the timer's handler keeps nothing else alive; if the wait is cancelled,
    // next is dropped.
    template <class F>
    void after(std::chrono::milliseconds delay, F next) {
        if (delay.count() == 0) return next();
        timer_.expires_after(delay);
        timer_.async_wait([next = std::move(next)](beast::error_code ec) {
            if (!ec) next();
        });
    }

    void write_head() {
        if (reply_.drop == BackendReply::Drop::before_head) return reset();
        std::string head = "HTTP/1.1 " + std::to_string(reply_.status) + " " + reply_.reason + "\r\n";
        bool has_length = false;
        for (const auto& [name, value] : reply_.headers) {
            head += name + ": " + value + "\r\n";
            const std::string n = lower(name);
            has_length = has_length || n == "content-length" || n == "transfer-encoding";
        }
        // HTTP gives these statuses no body, so neither a length nor the body is sent.
        const bool bodiless = reply_.status == 204 || reply_.status == 304 || reply_.status < 200;
        // The length is that of the full body, also for HEAD and for a reply that will be cut off
        // after the head.
        if (!has_length && !bodiless) head += "content-length: " + std::to_string(reply_.body.size()) + "\r\n";
        head += "\r\n";
        // async_write only refers to the bytes, so they live in a member until it completes.
        out_ = std::move(head);
        // write_body sets no deadline of its own, so body_delay and the body share these 120
        // seconds.
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(120));
        net::async_write(stream_, net::buffer(out_), [self = shared_from_this(), bodiless](beast::error_code ec, std::size_t) {
            if (ec) return self->end();
            if (bodiless || self->head_request_) return self->next();
            self->after(self->reply_.body_delay, [self] { self->write_body(); });
        });
    }

    void write_body() {
        out_ = reply_.body;
        const bool drop = reply_.drop == BackendReply::Drop::after_head;
        // For a 10-byte body the head has promised 10 bytes, 5 are sent, and the reset follows.
        if (drop) out_.resize(out_.size() / 2);
        net::async_write(stream_, net::buffer(out_), [self = shared_from_this(), drop](beast::error_code ec, std::size_t) {
            if (ec) return self->end();
            if (drop) return self->reset();
            self->next();
        });
    }

    void next() {
        if (keep_alive_) return read();
        // Marked as ended before the TLS shutdown starts, so a close_when_idle arriving meanwhile
        // gets false and does not touch the stream.
        end();
        stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
    }

    void end() {
        phase_ = Phase::ended;
        // The exchange empties the member before the call, so the callback runs once only.
        if (auto closed = std::exchange(on_idle_closed_, nullptr)) closed(false);
    }

    void close_idle() {
        phase_ = Phase::ended;
        auto closed = std::exchange(on_idle_closed_, nullptr);
        auto& socket = beast::get_lowest_layer(stream_).socket();
        if (idle_close_ == HttpsBackend::IdleClose::fin) {
            beast::error_code ec;
            socket.shutdown(tcp::socket::shutdown_both, ec);
            socket.close(ec);
            return closed(true);
        }
        // The client's close_notify is not waited for: the shutdown writes ours and is done.
        SSL_set_shutdown(stream_.native_handle(), SSL_RECEIVED_SHUTDOWN);
        // Limits the write of close_notify to a peer that no longer reads; the socket is closed
        // and reported as closed either way.
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
        stream_.async_shutdown([self = shared_from_this(), closed = std::move(closed)](beast::error_code) {
            beast::error_code ec;
            beast::get_lowest_layer(self->stream_).socket().close(ec);
            closed(true);
        });
    }

    // An abrupt end: the peer sees a reset, with no TLS close.
    void reset() {
        end();
        auto& socket = beast::get_lowest_layer(stream_).socket();
        beast::error_code ec;
        // Lingering for zero seconds makes close() drop unsent data and send RST instead of FIN.
        socket.set_option(net::socket_base::linger(true, 0), ec);
        socket.close(ec);
    }

    HttpsBackend::Impl* backend_;
    beast::ssl_stream<beast::tcp_stream> stream_;
    net::steady_timer timer_;
    std::size_t number_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    BackendReply reply_;
    std::string out_;
    std::string alpn_;
    bool head_request_ = false;
    bool keep_alive_ = true;
    enum class Phase { handshake, waiting, busy, ended };
    Phase phase_ = Phase::handshake;
    HttpsBackend::IdleClose idle_close_ = HttpsBackend::IdleClose::fin;
    // Set while a requested close is outstanding; idle_close_ has meaning only then.
    Closed on_idle_closed_;
};

}  // namespace

void HttpsBackend::Impl::accept() {
    // Every socket gets its own strand, since two threads run the io_context. The handler accepts
    // again at its end, so one accept is pending at a time and connections are numbered in order.
    acceptor.async_accept(net::make_strand(ioc), [self = this](beast::error_code ec, tcp::socket socket) {
        if (ec) return;  // closed: the backend is going away
        std::size_t number = 0;
        {
            std::lock_guard lock(self->mutex);
            number = ++self->connections;
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);  // head and body go out as written
        auto connection = std::make_shared<Connection>(self, std::move(socket), number);
        {
            std::lock_guard lock(self->mutex);
            self->live.push_back(connection);
        }
        connection->start();
        self->accept();
    });
}

HttpsBackend::HttpsBackend(BackendHandler handler, ServerCert cert) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->tls = make_server_tls_context(cert);
    SSL_CTX_set_alpn_select_cb(impl_->tls->native_handle(), &Connection::select_alpn, nullptr);
    // Port 0 lets the system pick a free port, which port() reads back from the acceptor.
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(net::socket_base::max_listen_connections);
    // The first accept is pending before the threads start; with no work, run() would return at
    // once. The socket already listens, so clients can connect as soon as the constructor returns.
    impl_->accept();
    for (int i = 0; i < 2; ++i) impl_->threads.emplace_back([impl = impl_.get()] { impl->ioc.run(); });
}

HttpsBackend::~HttpsBackend() {
    // Pending handlers are abandoned, not completed. The join comes before Impl is destroyed, so
    // no handler can still be using it.
    impl_->ioc.stop();
    for (auto& t : impl_->threads) t.join();
    // Connections still held by handlers that never ran go with the io_context, in ~Impl.
}

std::uint16_t HttpsBackend::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string HttpsBackend::origin() const { return "https://127.0.0.1:" + std::to_string(port()); }

std::vector<ReceivedRequest> HttpsBackend::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

void HttpsBackend::forget_received() {
    std::lock_guard lock(impl_->mutex);
    // Swapping with an empty vector also gives back the memory, which clear() would keep.
    std::vector<ReceivedRequest>().swap(impl_->received);
}

std::size_t HttpsBackend::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

std::size_t HttpsBackend::closed_by_client() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->closed_by_client;
}

// Blocks until each connection has reported, so it must not be called from a backend handler: that
// handler's own connection could not finish meanwhile. Connections that ended by themselves are
// waited for but not counted.
std::size_t HttpsBackend::close_idle_connections(IdleClose how) {
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& weak : impl_->live) {
            if (auto connection = weak.lock()) connections.push_back(std::move(connection));
        }
        impl_->live.clear();
    }
    struct Count {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t pending = 0, closed = 0;
    };
    // Shared with the callbacks, because one may still run after the wait below has timed out and
    // this function has thrown.
    auto count = std::make_shared<Count>();
    count->pending = connections.size();
    for (auto& connection : connections) {
        connection->close_when_idle(how, [count](bool closed) {
            std::lock_guard lock(count->mutex);
            --count->pending;
            if (closed) ++count->closed;
            count->changed.notify_all();
        });
    }
    std::unique_lock lock(count->mutex);
    // The predicate is checked before waiting, so with no connections this returns 0 at once.
    if (!count->changed.wait_for(lock, std::chrono::seconds(20), [&] { return count->pending == 0; })) {
        throw std::runtime_error("idle connections not closed in time");
    }
    return count->closed;
}

std::size_t HttpsBackend::failed_handshakes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->failed_handshakes;
}

}  // namespace zc::test
