#include "core/server/connection_sockets.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <utility>

namespace zc {
namespace {

// The address as libcurl writes it: the numeric form and the port.
std::optional<std::pair<std::string, int>> address_text(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) == nullptr) return std::nullopt;
        return std::pair{std::string(text), static_cast<int>(ntohs(in->sin_port))};
    }
    if (address.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
        if (::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof(text)) == nullptr) return std::nullopt;
        return std::pair{std::string(text), static_cast<int>(ntohs(in->sin6_port))};
    }
    return std::nullopt;
}

std::optional<SocketEnds> connected_ends(int fd) {
    sockaddr_storage local{}, remote{};
    socklen_t local_length = sizeof(local), remote_length = sizeof(remote);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_length) != 0) {
        return std::nullopt;  // not connected (yet)
    }
    auto l = address_text(local);
    auto r = address_text(remote);
    if (!l || !r) return std::nullopt;
    return SocketEnds{std::move(l->first), l->second, std::move(r->first), r->second};
}

// Between two exchanges an HTTP/1.1 server has nothing to say; anything waiting (or the end of the
// stream, or an error) means the connection is over.
bool has_input(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

void ConnectionSockets::opened(int fd) { sockets_[fd] = Socket{}; }

void ConnectionSockets::closed(int fd) { sockets_.erase(fd); }

ConnectionSockets::Request ConnectionSockets::request_on(const SocketEnds& ends) {
    for (auto& [fd, socket] : sockets_) {
        if (!socket.ends) socket.ends = connected_ends(fd);
        if (socket.ends != ends) continue;
        Request request{fd, ++socket.requests > 1, false};
        request.closed_by_peer = request.reused && has_input(fd);
        return request;
    }
    return {};
}

}  // namespace zc
