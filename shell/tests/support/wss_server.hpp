#pragma once
// A websocket-over-TLS server for the event channel's tests, driven step by step from the test's
// own thread: accept, read the upgrade request as raw bytes, answer it (or not), then write frames
// byte for byte and read the client's frames. Plain sockets and OpenSSL, so that nothing of the
// client's websocket library is on this side. Listens on 127.0.0.1, port chosen by the system.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "test_tls.hpp"

typedef struct ssl_st SSL;

namespace zc::test {

using namespace std::chrono_literals;

namespace ws_op {
inline constexpr unsigned char continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xA;
}

struct WsFrame {
    unsigned char opcode = 0;
    bool fin = true;
    bool masked = false;
    std::string payload;  // unmasked
};

// base64(SHA-1(key + the RFC 6455 GUID))
std::string websocket_accept_for(std::string_view key);
// An unmasked (server) frame: header and payload.
std::string server_frame(unsigned char opcode, std::string_view payload, bool fin = true);
// Only the header of an unmasked frame of `length` bytes.
std::string server_frame_header(unsigned char opcode, std::uint64_t length, bool fin = true);
// The value of a header in a raw request ("" when absent); names compared without case.
std::string header_value(std::string_view request, std::string_view name);

class WssPeer {
public:
    WssPeer(int fd, SSL* ssl, bool handshake_ok);
    ~WssPeer();
    WssPeer(const WssPeer&) = delete;
    WssPeer& operator=(const WssPeer&) = delete;

    bool handshake_ok() const { return handshake_ok_; }
    std::string server_name() const;  // the SNI the client sent, "" for none

    // The request's bytes up to and with the empty line; "" on time-out or end.
    std::string read_request(std::chrono::milliseconds timeout = 5s);
    // "HTTP/1.1 101 Switching Protocols" with the accept value for the request's key.
    void accept_upgrade(std::string_view request);
    // Reads and answers the request in one step; returns the request.
    std::string upgrade(std::chrono::milliseconds timeout = 5s);

    bool write(std::string_view bytes);
    bool send_frame(unsigned char opcode, std::string_view payload, bool fin = true) {
        return write(server_frame(opcode, payload, fin));
    }
    // `length` bytes of `fill`, written in pieces.
    bool write_filler(std::uint64_t length, char fill);

    // The client's next frame; nothing on time-out, end of the connection or a fault.
    std::optional<WsFrame> read_frame(std::chrono::milliseconds timeout = 5s);
    // True once the client has ended the connection; reads (and counts) what comes before.
    bool wait_closed(std::chrono::milliseconds timeout = 5s);
    std::size_t bytes_seen_before_close() const { return bytes_before_close_; }

    void reset();  // RST: closes with SO_LINGER 0
    void close();  // FIN, without TLS close_notify and without a close frame

private:
    // Up to `n` bytes; 0 on end/fault, -1 on time-out.
    long read_some(char* out, std::size_t n, std::chrono::steady_clock::time_point deadline);
    bool read_exact(char* out, std::size_t n, std::chrono::steady_clock::time_point deadline);

    int fd_;
    SSL* ssl_;
    bool handshake_ok_;
    std::string buffered_;  // bytes read past the request's end
    std::size_t bytes_before_close_ = 0;
};

class WssServer {
public:
    explicit WssServer(ServerCert cert = ServerCert::trusted);
    ~WssServer();
    WssServer(const WssServer&) = delete;
    WssServer& operator=(const WssServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "wss://" + host + ":" + port + "/ws-events"
    std::string url(std::string_view host = "localhost") const;

    // The next connection, its TLS handshake done (or failed); null when none came in time.
    std::unique_ptr<WssPeer> accept(std::chrono::milliseconds timeout = 5s);

private:
    std::shared_ptr<boost::asio::ssl::context> tls_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace zc::test
