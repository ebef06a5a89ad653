#include "core/server/http_connection.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_generator.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message_generator.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "core/proxy/proxy.hpp"
#include "core/server/fixed_endpoints.hpp"
#include "core/server/request_plan.hpp"
#include "core/server/server_answers.hpp"

namespace zc {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

constexpr auto kReadTimeout = std::chrono::seconds(60);   // idle keep-alive, head and body
constexpr auto kWriteTimeout = std::chrono::seconds(60);
constexpr auto kLingerTimeout = std::chrono::seconds(2);  // reading what is left before a close
constexpr std::uint32_t kMaxHeadBytes = 64 * 1024;

// A request body that is read and forgotten, so the next request on the connection parses.
struct DiscardBody {
    struct value_type {};
    struct reader {
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type&) {}
        void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
            ec = {};
            return net::buffer_size(buffers);
        }
        void finish(beast::error_code& ec) { ec = {}; }
    };
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(tcp::socket socket, std::shared_ptr<const ServerContext> context)
        : stream_(std::move(socket)), context_(std::move(context)) {}

    void start() {
        net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpConnection::read_head, shared_from_this()));
    }

private:
    void read_head() {
        body_parser_.reset();
        discard_parser_.reset();
        head_parser_.emplace();
        head_parser_->header_limit(kMaxHeadBytes);
        head_parser_->body_limit(boost::none);  // each branch sets its own once the head is known
        stream_.expires_after(kReadTimeout);
        http::async_read_header(stream_, buffer_, *head_parser_,
                                beast::bind_front_handler(&HttpConnection::on_head, shared_from_this()));
    }

    void on_head(beast::error_code ec, std::size_t) {
        if (ec == http::error::end_of_stream) return close();
        if (ec) return;  // idle time-out, reset, or a head that does not parse: the connection ends
        const auto& head = head_parser_->get();
        version_ = head.version();
        keep_alive_ = head.keep_alive();
        head_only_ = head.method() == http::verb::head;
        expects_continue_ = version_ >= 11 && beast::iequals(head[http::field::expect], "100-continue");
        plan_ = plan_request(head, *context_->tree, context_->port);
        if (plan_.kind == RequestPlan::Kind::proxy) return read_proxy_body();
        drop_body();
    }

    bool body_over_limit() const {
        const auto length = head_parser_->content_length();
        return length && *length > kMaxProxyBody;
    }

    // ---- the proxy: the whole body, at most kMaxProxyBody bytes, then the backend
    void read_proxy_body() {
        if (body_over_limit()) return refuse_body("length limit exceeded");
        body_parser_.emplace(std::move(*head_parser_));
        body_parser_->body_limit(kMaxProxyBody);
        if (body_parser_->is_done()) return forward();
        if (!expects_continue_) return continue_proxy_body();
        auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
        stream_.expires_after(kWriteTimeout);
        http::async_write(stream_, *interim, [self = shared_from_this(), interim](beast::error_code ec, std::size_t) {
            if (!ec) self->continue_proxy_body();
        });
    }

    void continue_proxy_body() {
        stream_.expires_after(kReadTimeout);
        http::async_read(stream_, buffer_, *body_parser_,
                         beast::bind_front_handler(&HttpConnection::on_proxy_body, shared_from_this()));
    }

    void on_proxy_body(beast::error_code ec, std::size_t) {
        if (ec == http::error::body_limit) return refuse_body("length limit exceeded");
        if (ec == beast::error::timeout || ec == net::error::operation_aborted) return;
        if (ec) return refuse_body(ec.message());
        forward();
    }

    // Nothing has reached the backend; the rest of the body is not read, so the connection closes.
    void refuse_body(const std::string& reason) {
        keep_alive_ = false;
        send(text_answer(http::status::bad_request, "не удалось прочитать тело: " + reason));
    }

    void forward() {
        AppStatePtr state = context_->state.lock();
        if (!state) return;  // serving has ended
        try {
            proxy_to_backend(std::move(state), body_parser_->release(), [self = shared_from_this()](HttpResponse answer) {
                // The proxy answers on this connection's strand (then at once) or, from elsewhere,
                // through it: the stream belongs to this strand.
                net::dispatch(self->stream_.get_executor(),
                          [self, answer = std::move(answer)]() mutable { self->send(std::move(answer)); });
            });
        } catch (const std::exception& e) {
            fail(e);
        }
    }

    // A request whose handling threw gets 502 with the error's text; the server goes on.
    void fail(const std::exception& e) {
        keep_alive_ = false;
        send(text_answer(http::status::bad_gateway, e.what()));
    }

    // ---- every other answer: the body is not wanted; it is read and dropped to keep the connection
    void drop_body() {
        using Kind = RequestPlan::Kind;
        if (head_parser_->is_done()) return answer();
        // A refused request, an invited body or one over the limit is not read: answer, then close.
        if (plan_.kind == Kind::misdirected || plan_.kind == Kind::cross_site || expects_continue_ ||
            body_over_limit()) {
            keep_alive_ = false;
            return answer();
        }
        discard_parser_.emplace(std::move(*head_parser_));
        discard_parser_->body_limit(kMaxProxyBody);
        stream_.expires_after(kReadTimeout);
        http::async_read(stream_, buffer_, *discard_parser_,
                         beast::bind_front_handler(&HttpConnection::on_body_dropped, shared_from_this()));
    }

    void on_body_dropped(beast::error_code ec, std::size_t) {
        if (ec == http::error::body_limit) {
            keep_alive_ = false;
            return answer();
        }
        if (ec) return;
        answer();
    }

    void answer() {
        try {
            answer_planned();
        } catch (const std::exception& e) {
            fail(e);
        }
    }

    void answer_planned() {
        using Kind = RequestPlan::Kind;
        switch (plan_.kind) {
            case Kind::misdirected: return send(text_answer(http::status::misdirected_request, std::string(kMisdirectedText)));
            case Kind::cross_site: return send(text_answer(http::status::forbidden, std::string(kCrossSiteText)));
            case Kind::method_not_allowed: return send(method_not_allowed_answer(plan_.allow));
            case Kind::index: return send(serve_index(*context_->tree));
            case Kind::health: return send(serve_health());
            case Kind::wake: {
                AppStatePtr state = context_->state.lock();
                if (!state) return;
                return send(serve_wake(*state));
            }
            case Kind::file:
            case Kind::page_route: return send(file_answer(plan_.content_type, plan_.entry->contents));
            case Kind::proxy: return;  // answered by forward()
        }
    }

    // ---- writing
    void send(Answer answer) {
        std::visit([this](auto&& response) { send(std::move(response)); }, std::move(answer));
    }

    template <class Body>
    void send(http::response<Body>&& response) {
        response.version(version_);
        response.keep_alive(keep_alive_);
        if (head_only_) {
            // HEAD: the GET answer's status and headers, its length included, without the body.
            write(http::message_generator(http::response<http::empty_body>(std::move(response.base()))));
        } else {
            write(http::message_generator(std::move(response)));
        }
    }

    void write(http::message_generator message) {
        stream_.expires_after(kWriteTimeout);
        beast::async_write(stream_, std::move(message),
                           beast::bind_front_handler(&HttpConnection::on_write, shared_from_this()));
    }

    void on_write(beast::error_code ec, std::size_t) {
        if (ec) return;
        if (!keep_alive_) return linger_close();
        read_head();
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    // Closing with unread request bytes would reset the connection and could lose the answer, so
    // what the peer still sends is read and dropped for a moment first.
    void linger_close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return;
        buffer_.clear();
        stream_.expires_after(kLingerTimeout);
        drain();
    }

    void drain() {
        stream_.async_read_some(buffer_.prepare(16 * 1024), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec) self->drain();
        });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::shared_ptr<const ServerContext> context_;
    std::optional<http::request_parser<http::empty_body>> head_parser_;
    std::optional<http::request_parser<http::string_body>> body_parser_;
    std::optional<http::request_parser<DiscardBody>> discard_parser_;
    RequestPlan plan_;
    unsigned version_ = 11;
    bool keep_alive_ = true;
    bool head_only_ = false;
    bool expects_continue_ = false;
};

}  // namespace

void start_http_connection(tcp::socket socket, std::shared_ptr<const ServerContext> context) {
    std::make_shared<HttpConnection>(std::move(socket), std::move(context))->start();
}

}  // namespace zc
