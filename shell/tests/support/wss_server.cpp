/*
 * Plays the server end of a TLS websocket connection one step at a time. WssServer listens on a
 * loopback port and hands each accepted connection to a WssPeer, which from then on owns both the
 * socket and the SSL object. A peer's reads go through read_some, which first hands out bytes left
 * over from the HTTP request, so frames sent right behind that request aren't lost. The timed
 * reads turn their timeout into one deadline shared by all their parts. The usual order is accept,
 * upgrade, then frames.
 */
#include "wss_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <stdexcept>

namespace zc::test {
namespace {

using Clock = std::chrono::steady_clock;

// A passed deadline gives 0, never a negative number, which poll would take as "wait forever".
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// A poll error counts as not readable, the same as a time-out.
bool wait_readable(int fd, Clock::time_point deadline) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, remaining_ms(deadline)) > 0;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

std::string websocket_accept_for(std::string_view key) {
    const std::string input = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    // The 20-byte digest encodes to 28 characters and a NUL, so 64 is ample.
    unsigned char out[64];
    const int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

std::string server_frame_header(unsigned char opcode, std::uint64_t length, bool fin) {
    std::string h;
    h += static_cast<char>((fin ? 0x80 : 0x00) | opcode);
    // Lengths up to 125 fit in the second byte; 126 and 127 there announce a 2-byte or 8-byte
    // big-endian length. So 200 gives 126, 0x00, 0xC8, and 70000 gives 127 followed by eight bytes
    // ending in 0x01, 0x11, 0x70.
    if (length < 126) {
        h += static_cast<char>(length);
    } else if (length <= 0xFFFF) {
        h += static_cast<char>(126);
        h += static_cast<char>((length >> 8) & 0xFF);
        h += static_cast<char>(length & 0xFF);
    } else {
        h += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) h += static_cast<char>((length >> shift) & 0xFF);
    }
    return h;
}

std::string server_frame(unsigned char opcode, std::string_view payload, bool fin) {
    return server_frame_header(opcode, payload.size(), fin) + std::string(payload);
}

std::string header_value(std::string_view request, std::string_view name) {
    const std::string wanted = lower(name) + ":";
    // Starting at the first line break skips the request line.
    std::size_t pos = request.find("\r\n");
    while (pos != std::string_view::npos) {
        const std::size_t start = pos + 2;
        const std::size_t end = request.find("\r\n", start);
        // An empty line ends the headers, so a body is not searched.
        if (end == std::string_view::npos || end == start) break;
        const std::string_view line = request.substr(start, end - start);
        // The colon is part of the comparison, so a name that is only the start of a longer one
        // doesn't match. The first match wins.
        if (lower(line.substr(0, wanted.size())) == wanted) {
            std::string_view value = line.substr(wanted.size());
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            return std::string(value);
        }
        pos = end;
    }
    return "";
}

WssPeer::WssPeer(int fd, SSL* ssl, bool handshake_ok) : fd_(fd), ssl_(ssl), handshake_ok_(handshake_ok) {}

WssPeer::~WssPeer() { close(); }

std::string WssPeer::server_name() const {
    if (ssl_ == nullptr) return "";
    const char* name = SSL_get_servername(ssl_, TLSEXT_NAMETYPE_host_name);
    return name != nullptr ? name : "";
}

long WssPeer::read_some(char* out, std::size_t n, Clock::time_point deadline) {
    if (ssl_ == nullptr) return 0;
    if (!buffered_.empty()) {
        const std::size_t k = std::min(n, buffered_.size());
        std::copy_n(buffered_.data(), k, out);
        buffered_.erase(0, k);
        return static_cast<long>(k);
    }
    for (;;) {
        // Bytes OpenSSL has already decrypted no longer make the socket readable, so polling
        // without asking SSL_pending first could time out with data at hand.
        if (SSL_pending(ssl_) == 0 && !wait_readable(fd_, deadline)) return -1;
        const int r = SSL_read(ssl_, out, static_cast<int>(std::min<std::size_t>(n, 1 << 20)));
        if (r > 0) return r;
        const int err = SSL_get_error(ssl_, r);
        if (err == SSL_ERROR_WANT_READ) continue;  // a record without application data
        // The error queue belongs to the thread, and a stale entry would mislead a later
        // SSL_get_error.
        ERR_clear_error();
        return 0;
    }
}

bool WssPeer::read_exact(char* out, std::size_t n, Clock::time_point deadline) {
    while (n > 0) {
        const long r = read_some(out, n, deadline);
        // Bytes read before a failure are gone from the stream, so the same read can't be tried
        // again.
        if (r <= 0) return false;
        out += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

std::string WssPeer::read_request(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string data;
    char chunk[4096];
    for (;;) {
        if (const auto end = data.find("\r\n\r\n"); end != std::string::npos) {
            // Whatever follows the empty line goes back in front of the bytes still buffered,
            // which keeps the stream in order.
            buffered_ = data.substr(end + 4) + buffered_;
            return data.substr(0, end + 4);
        }
        const long r = read_some(chunk, sizeof chunk, deadline);
        if (r <= 0) return "";
        data.append(chunk, static_cast<std::size_t>(r));
    }
}

void WssPeer::accept_upgrade(std::string_view request) {
    write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
          websocket_accept_for(header_value(request, "Sec-WebSocket-Key")) + "\r\n\r\n");
}

std::string WssPeer::upgrade(std::chrono::milliseconds timeout) {
    std::string request = read_request(timeout);
    if (!request.empty()) accept_upgrade(request);
    return request;
}

bool WssPeer::write(std::string_view bytes) {
    if (ssl_ == nullptr) return false;
    while (!bytes.empty()) {
        const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
        if (n <= 0) {
            ERR_clear_error();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool WssPeer::write_filler(std::uint64_t length, char fill) {
    // One 1 MiB block is sent repeatedly, so a huge length needs no matching memory: 2.5 MiB goes
    // out as 1, 1 and 0.5.
    const std::string piece(1 << 20, fill);
    while (length > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, piece.size()));
        if (!write(std::string_view(piece).substr(0, n))) return false;
        length -= n;
    }
    return true;
}

std::optional<WsFrame> WssPeer::read_frame(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    unsigned char head[2];
    if (!read_exact(reinterpret_cast<char*>(head), 2, deadline)) return std::nullopt;
    WsFrame frame;
    frame.fin = (head[0] & 0x80) != 0;
    frame.opcode = head[0] & 0x0F;
    frame.masked = (head[1] & 0x80) != 0;
    std::uint64_t length = head[1] & 0x7F;
    if (length >= 126) {
        const int extra = length == 126 ? 2 : 8;
        unsigned char ext[8];
        if (!read_exact(reinterpret_cast<char*>(ext), static_cast<std::size_t>(extra), deadline)) return std::nullopt;
        length = 0;
        // Most significant byte first: 0x01, 0x00 becomes 256.
        for (int k = 0; k < extra; ++k) length = (length << 8) | ext[k];
    }
    // A zero mask leaves the payload unchanged in the XOR below, so unmasked frames need no
    // branch.
    unsigned char mask[4] = {0, 0, 0, 0};
    if (frame.masked && !read_exact(reinterpret_cast<char*>(mask), 4, deadline)) return std::nullopt;
    // More than 16 MiB is refused before memory is reserved; the payload then stays unread in the
    // stream.
    if (length > (1u << 24)) return std::nullopt;
    frame.payload.resize(static_cast<std::size_t>(length));
    if (!read_exact(frame.payload.data(), frame.payload.size(), deadline)) return std::nullopt;
    for (std::size_t k = 0; k < frame.payload.size(); ++k) frame.payload[k] = static_cast<char>(frame.payload[k] ^ mask[k % 4]);
    return frame;
}

bool WssPeer::wait_closed(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    char chunk[4096];
    for (;;) {
        const long r = read_some(chunk, sizeof chunk, deadline);
        // Only a time-out gives false; an orderly end and a connection fault both count as closed.
        // The byte count keeps growing over repeated calls.
        if (r < 0) return false;
        if (r == 0) return true;
        bytes_before_close_ += static_cast<std::size_t>(r);
    }
}

void WssPeer::reset() {
    if (fd_ < 0) return;
    // Linger on with zero seconds makes the close drop the connection with RST, so it has to be
    // set while the socket is still open.
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close();
}

// Can be called twice, as the destructor does after an explicit close. SSL_free neither sends
// close_notify nor closes a descriptor given through SSL_set_fd, so the socket is closed
// separately.
void WssPeer::close() {
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

WssServer::WssServer(ServerCert cert) : tls_(make_server_tls_context(cert)) {
    std::signal(SIGPIPE, SIG_IGN);  // a write to a client that has gone must fail, not end the test
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads back the number that url() needs.
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0) {
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

WssServer::~WssServer() {
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string WssServer::url(std::string_view host) const {
    return "wss://" + std::string(host) + ":" + std::to_string(port_) + "/ws-events";
}

// Null means no connection came. A failed TLS handshake still returns a peer, with handshake_ok()
// false, so that a test can examine the refusal.
std::unique_ptr<WssPeer> WssServer::accept(std::chrono::milliseconds timeout) {
    if (!wait_readable(listen_fd_, Clock::now() + timeout)) return nullptr;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    timeval tv{5, 0};  // no step of the handshake may hang a test
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(tls_->native_handle());
    SSL_set_fd(ssl, fd);
    const bool ok = SSL_accept(ssl) == 1;
    ERR_clear_error();
    return std::make_unique<WssPeer>(fd, ssl, ok);
}

}  // namespace zc::test
