#pragma once
// The TLS stream under the event websocket. The client sends nothing but pongs: a close frame that
// the websocket layer would send (answering the server's close, or on a fault) is not written, and
// in place of the closing handshakes the connection is simply dropped.
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>

#include <cstddef>
#include <utility>

namespace zc {

class EventsTransport {
public:
    using next_layer_type = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
    using executor_type = next_layer_type::executor_type;

    EventsTransport(const executor_type& executor, boost::asio::ssl::context& tls) : tls_(executor, tls) {}

    executor_type get_executor() noexcept { return tls_.get_executor(); }
    next_layer_type& next_layer() noexcept { return tls_; }
    const next_layer_type& next_layer() const noexcept { return tls_; }

    // From here on each write is one whole websocket frame (the upgrade request has gone).
    void start_frames() noexcept { frames_ = true; }

    // Closes the TCP socket at once: no close frame, no TLS close_notify.
    void drop() noexcept {
        boost::beast::error_code ignored;
        tls_.next_layer().close(ignored);
    }

    template <class MutableBufferSequence, class ReadToken>
    auto async_read_some(const MutableBufferSequence& buffers, ReadToken&& token) {
        return tls_.async_read_some(buffers, std::forward<ReadToken>(token));
    }

    template <class ConstBufferSequence, class WriteToken>
    auto async_write_some(const ConstBufferSequence& buffers, WriteToken&& token) {
        return boost::asio::async_initiate<WriteToken, void(boost::beast::error_code, std::size_t)>(
            [this](auto handler, const ConstBufferSequence& b) {
                if (frames_ && is_close_frame(b)) {
                    // Reported as written; the teardown that follows drops the connection.
                    const std::size_t n = boost::asio::buffer_size(b);
                    boost::asio::post(tls_.get_executor(), boost::beast::bind_front_handler(
                                                               std::move(handler), boost::beast::error_code{}, n));
                    return;
                }
                tls_.async_write_some(b, std::move(handler));
            },
            token, buffers);
    }

private:
    // Our frames are masked client frames whose first byte holds the opcode; 0x8 is close.
    template <class ConstBufferSequence>
    static bool is_close_frame(const ConstBufferSequence& buffers) {
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
             ++it) {
            const boost::asio::const_buffer b(*it);
            if (b.size() == 0) continue;
            return (static_cast<const unsigned char*>(b.data())[0] & 0x0F) == 0x8;
        }
        return false;
    }

    next_layer_type tls_;
    bool frames_ = false;
};

// The websocket layer's end-of-connection hooks, found by argument-dependent lookup: drop it.
inline void teardown(boost::beast::role_type, EventsTransport& transport, boost::beast::error_code& ec) {
    transport.drop();
    ec = {};
}

template <class TeardownHandler>
void async_teardown(boost::beast::role_type, EventsTransport& transport, TeardownHandler&& handler) {
    transport.drop();
    boost::asio::post(transport.get_executor(), boost::beast::bind_front_handler(
                                                    std::forward<TeardownHandler>(handler), boost::beast::error_code{}));
}

}  // namespace zc
