#include "https_backend.hpp"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <mutex>
#include <thread>

namespace zc::test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Asio keeps its own pointer in the SSL object's app data; ours goes in an ex_data slot of its own.
int connection_slot() {
    // The index is allocated once per process and then shared by all SSL objects; the static makes
    // that first allocation safe between threads.
    static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Matches names without regard to case and returns repeated headers one by one, in the order
// received; the result is empty when there is none.
std::vector<std::string> ReceivedRequest::values(std::string_view name) const {
    std::vector<std::string> out;
    const std::string wanted = lower(name);
    for (const auto& [n, v] : headers) {
        if (lower(n) == wanted) out.push_back(v);
    }
    return out;
}

BackendReply echo_reply(const ReceivedRequest& request) {
    BackendReply reply;
    reply.headers = {{"Content-Type", "text/plain"}};
    // A GET of /a with the single header Host: x gives "GET /a\nHost: x\n\n", followed by the
    // request body.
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
    // Each cookie gets a header of its own, since Set-Cookie values cannot be joined into one
    // line.
    for (auto& cookie : set_cookies) reply.headers.emplace_back("Set-Cookie", std::move(cookie));
    return reply;
}

// Declared so that the io_context, with the connections its pending handlers hold, goes before the
// state those connections point at.
struct HttpsBackend::Impl {
    std::shared_ptr<net::ssl::context> tls;
    // Set before the threads start and only read afterwards. It is called without the mutex and
    // possibly from both threads at once, so a handler with state of its own must guard it.
    BackendHandler handler;
    mutable std::mutex mutex;
    std::vector<ReceivedRequest> received;
    std::size_t connections = 0;
    std::size_t failed_handshakes = 0;

    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::vector<std::thread> threads;

    void accept();
};

namespace {

// Owned by the handlers of its pending operations: each captures shared_from_this, and when a step
// starts nothing new the last reference goes and the socket closes with it. Every step must
// therefore either start the next operation or mean the end.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpsBackend::Impl* backend, tcp::socket socket, std::size_t number)
        : backend_(backend), stream_(std::move(socket), *backend_->tls), timer_(stream_.get_executor()),
          number_(number) {
        // The ALPN callback is set on the context shared by all connections, so this pointer is
        // how it finds the right one. stream_ owns the SSL object, so the two go together.
        SSL_set_ex_data(stream_.native_handle(), connection_slot(), this);
    }

    static int select_alpn(SSL* ssl, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                           unsigned inlen, void*) {
        auto* self = static_cast<Connection*>(SSL_get_ex_data(ssl, connection_slot()));
        bool offered_h1 = false;
        // The list is a run of names, each after a length byte. For 2 "h2" 8 "http/1.1", i goes 0,
        // 3, 12 and alpn_ becomes "h2,http/1.1". The loop goes on after a match so that the whole
        // offer is recorded.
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
        // Without http/1.1 in the offer, NOACK lets the handshake go on with no protocol selected,
        // instead of failing it.
        return offered_h1 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
    }

    // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
    // object.
    void start() {
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(60));
        stream_.async_handshake(net::ssl::stream_base::server,
                                [self = shared_from_this()](beast::error_code ec) { self->on_handshake(ec); });
    }

private:
    void on_handshake(beast::error_code ec) {
        if (ec) {
            std::lock_guard lock(backend_->mutex);
            ++backend_->failed_handshakes;
            return;
        }
        read();
    }

    void read() {
        // A parser handles one message only, so each request gets a new one. buffer_ is kept, as
        // it may already hold the start of the next request.
        parser_.emplace();
        // Raises Beast's default limit of 1 MiB for request bodies to 64 MiB.
        parser_->body_limit(64u * 1024 * 1024);
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(120));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec) return;  // the client closed, or sent no request: the connection ends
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
        // Kept in a member because the delays and writes that use it finish after this function
        // returns. The request is recorded after the handler but before the reply, so received()
        // does not yet show it inside the handler, yet does once the client has an answer.
        reply_ = backend_->handler(request);
        {
            std::lock_guard lock(backend_->mutex);
            backend_->received.push_back(std::move(request));
        }
        after(reply_.head_delay, [self = shared_from_this()] { self->write_head(); });
    }

    template <class F>
    void after(std::chrono::milliseconds delay, F next) {
        // Without a delay the next step runs directly; a cancelled timer drops it, and with it
        // that reference to the connection.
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
        const bool bodiless = reply_.status == 204 || reply_.status == 304 || reply_.status < 200;
        // A body of "hello" without a length header gets "content-length: 5". A HEAD reply gets
        // the line too, though its body is not sent.
        if (!has_length && !bodiless) head += "content-length: " + std::to_string(reply_.body.size()) + "\r\n";
        head += "\r\n";
        // async_write does not copy the bytes, so they must stay in a member until it completes.
        out_ = std::move(head);
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(120));
        net::async_write(stream_, net::buffer(out_), [self = shared_from_this(), bodiless](beast::error_code ec, std::size_t) {
            if (ec) return;
            // Replies without a body end here, so Drop::after_head has an effect only where
            // write_body runs.
            if (bodiless || self->head_request_) return self->next();
            self->after(self->reply_.body_delay, [self] { self->write_body(); });
        });
    }

    void write_body() {
        out_ = reply_.body;
        const bool drop = reply_.drop == BackendReply::Drop::after_head;
        // The head has announced the full length, so the client is left waiting for the rest: of
        // 10 bytes it gets 5, then the reset.
        if (drop) out_.resize(out_.size() / 2);
        net::async_write(stream_, net::buffer(out_), [self = shared_from_this(), drop](beast::error_code ec, std::size_t) {
            if (ec) return;
            if (drop) return self->reset();
            self->next();
        });
    }

    void next() {
        // keep_alive_ follows the client's request, not the reply's headers. Otherwise the
        // connection ends with a proper TLS close.
        if (keep_alive_) return read();
        stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
    }

    // An abrupt end: the peer sees a reset, with no TLS close.
    void reset() {
        auto& socket = beast::get_lowest_layer(stream_).socket();
        beast::error_code ec;
        // Linger with a time of zero makes close discard unsent data and send a reset instead of a
        // normal end.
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
};

}  // namespace

void HttpsBackend::Impl::accept() {
    // The new socket runs on its own strand, which the stream and the timer of its Connection then
    // share.
    acceptor.async_accept(net::make_strand(ioc), [self = this](beast::error_code ec, tcp::socket socket) {
        if (ec) return;  // closed: the backend is going away
        std::size_t number = 0;
        {
            std::lock_guard lock(self->mutex);
            // Counted from 1, and also for connections whose handshake later fails.
            number = ++self->connections;
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);  // head and body go out as written
        std::make_shared<Connection>(self, std::move(socket), number)->start();
        // One accept is pending at a time, so it has to be started again after each connection.
        self->accept();
    });
}

HttpsBackend::HttpsBackend(BackendHandler handler, ServerCert cert) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->tls = make_server_tls_context(cert);
    SSL_CTX_set_alpn_select_cb(impl_->tls->native_handle(), &Connection::select_alpn, nullptr);
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(net::socket_base::max_listen_connections);
    // Must come before the threads start: run() returns at once when there is no work, and the
    // pending accept is what keeps both threads going.
    impl_->accept();
    for (int i = 0; i < 2; ++i) impl_->threads.emplace_back([impl = impl_.get()] { impl->ioc.run(); });
}

HttpsBackend::~HttpsBackend() {
    // stop lets a handler already running finish and leaves the queued ones unrun. After the joins
    // no thread touches Impl any more.
    impl_->ioc.stop();
    for (auto& t : impl_->threads) t.join();
    // Connections still held by handlers that never ran go with the io_context, in ~Impl.
}

// The bind asked for port 0, so the actual number is read back from the socket.
std::uint16_t HttpsBackend::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string HttpsBackend::origin() const { return "https://127.0.0.1:" + std::to_string(port()); }

std::vector<ReceivedRequest> HttpsBackend::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::size_t HttpsBackend::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

std::size_t HttpsBackend::failed_handshakes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->failed_handshakes;
}

}  // namespace zc::test
