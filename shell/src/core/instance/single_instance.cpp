#include "core/instance/single_instance.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/log/log.hpp"

namespace zc {
namespace {

// A blocking IPv4 TCP socket that closes itself; never inherited by programs the shell starts.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Bind and listen as the server will, then let go at once. SO_REUSEADDR as on the server socket:
// on Linux it ignores connections in TIME_WAIT but still fails while anything listens there.
bool port_is_free(std::uint16_t port) {
    Socket probe;
    if (!probe.valid()) return false;
    const int on = 1;
    if (::setsockopt(probe.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return false;
    const sockaddr_in address = loopback(port);
    if (::bind(probe.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    return ::listen(probe.fd(), 128) == 0;
}

// Connects with a time limit, then leaves the socket blocking with a receive time-out.
bool connect_within(const Socket& socket, std::uint16_t port, std::chrono::milliseconds limit) {
    if (!socket.valid()) return false;
    const int flags = ::fcntl(socket.fd(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK) != 0) return false;
    const sockaddr_in address = loopback(port);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd waiting{socket.fd(), POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) return false;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    if (::fcntl(socket.fd(), F_SETFL, flags) != 0) return false;
    timeval timeout{};
    timeout.tv_sec = kInstanceReadTimeout.count() / 1000;
    timeout.tv_usec = (kInstanceReadTimeout.count() % 1000) * 1000;
    (void)::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);  // failure ignored
    return true;
}

bool send_all(const Socket& socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// One read into a zeroed buffer of `size` bytes; what it got, or nothing on an error or a close.
std::string read_once(const Socket& socket, std::size_t size) {
    std::vector<char> buffer(size, 0);
    ssize_t got;
    do {
        got = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? std::string(buffer.data(), static_cast<std::size_t>(got)) : std::string();
}

}  // namespace

bool is_health_answer(std::string_view first_read) {
    // Only the first 12 bytes count; they are ASCII, so reading the rest as text changes nothing.
    return first_read.starts_with("HTTP/1.1 200") || first_read.starts_with("HTTP/1.0 200");
}

bool probe_running_copy(std::uint16_t port) {
    Socket socket;
    if (!connect_within(socket, port, kHealthConnectTimeout)) return false;
    if (!send_all(socket, kHealthRequest)) return false;
    return is_health_answer(read_once(socket, kHealthAnswerBuffer));
}

void wake_running_copy(std::uint16_t port) {
    Socket socket;
    if (!connect_within(socket, port, kWakeConnectTimeout)) return;
    if (!send_all(socket, kWakeRequest)) return;
    (void)read_once(socket, kWakeAnswerBuffer);  // waits for the running copy; the answer is not examined
}

InstanceCheck run_instance_check(std::uint16_t port) {
    if (port_is_free(port)) return InstanceCheck::only_copy;
    if (!probe_running_copy(port)) return InstanceCheck::port_held;
    wake_running_copy(port);
    return InstanceCheck::woke_running;
}

void check_single_instance(std::uint16_t port) {
    switch (run_instance_check(port)) {
        case InstanceCheck::only_copy: return;
        case InstanceCheck::woke_running:
            report("[app] Zorvik Call уже запущен — окно разбужено");
            std::exit(0);
        case InstanceCheck::port_held:
            report("[app] порт " + std::to_string(port) + " занят другим процессом");
            std::exit(1);
    }
}

}  // namespace zc
