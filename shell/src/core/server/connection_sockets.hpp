#pragma once
// The sockets of the forwarding client's connections, so that a kept connection can be looked at
// just before a request goes out on it: a backend that closed it while it sat idle (a TLS
// close_notify, then the TCP close) has left bytes on it, which libcurl of this age takes for a
// live connection.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zc {

struct SocketEnds {
    std::string local_ip;
    int local_port = 0;
    std::string remote_ip;
    int remote_port = 0;

    bool operator==(const SocketEnds&) const = default;
};

class ConnectionSockets {
public:
    void opened(int fd);
    void closed(int fd);
    bool holds(int fd) const { return sockets_.count(fd) != 0; }  // a connection's socket, still open
    bool empty() const { return sockets_.empty(); }

    struct Request {
        int fd = -1;                  // -1: not one of ours
        bool reused = false;          // the connection carried a request before this one
        bool closed_by_peer = false;  // reused, and the backend has sent something since (its close)
    };
    // Counts a request about to go out on the connection between these two ends and says what the
    // connection is.
    Request request_on(const SocketEnds& ends);

private:
    struct Socket {
        std::optional<SocketEnds> ends;  // known once connected
        unsigned requests = 0;
    };
    std::map<int, Socket> sockets_;
};

}  // namespace zc
