// The forwarding client takes its outgoing proxy from the environment: with HTTPS_PROXY set, the
// exchange goes through a CONNECT tunnel, and the tunnel's own answer never passes for the backend's.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "https_backend.hpp"
#include "proxy_rig.hpp"

namespace {

using namespace zc::test;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Strings = std::vector<std::string>;

// A CONNECT proxy on 127.0.0.1 that records the authorities asked for and then relays bytes.
class ConnectProxy {
public:
    // The first accept is queued before the thread starts, because run() returns at once when the
    // context has no work.
    ConnectProxy() : acceptor_(ioc_, {net::ip::make_address_v4("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { ioc_.run(); });
    }
    // Stopping and joining come first, so no handler is running when the members it uses are
    // destroyed. Tunnels still open are released along with the context's pending handlers.
    ~ConnectProxy() {
        ioc_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    Strings asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    // One client connection. Each handler holds a shared pointer to the tunnel, so it lives while
    // an operation is pending on it and goes away when the last one ends.
    struct Tunnel : std::enable_shared_from_this<Tunnel> {
        // upstream takes its executor from the member client, not from the moved-from s. This
        // depends on client being declared before upstream.
        Tunnel(ConnectProxy& p, tcp::socket s) : proxy(p), client(std::move(s)), upstream(client.get_executor()) {}
        void start() {
            net::async_read_until(client, head, "\r\n\r\n", [self = shared_from_this()](auto ec, std::size_t n) {
                if (ec) return;
                std::string request(net::buffers_begin(self->head.data()), net::buffers_begin(self->head.data()) + n);
                self->head.consume(n);
                const auto first = request.substr(0, request.find("\r\n"));  // CONNECT host:port HTTP/1.1
                const auto authority = first.substr(8, first.rfind(' ') - 8);
                {
                    // The list is read from the test's thread through asked(). The entry is made
                    // before connecting, so an attempt that fails is listed too.
                    std::lock_guard lock(self->proxy.mutex_);
                    self->proxy.asked_.push_back(authority);
                }
                const auto colon = authority.rfind(':');
                // Only the loopback backend is ever reached from here.
                const tcp::endpoint to(net::ip::make_address_v4("127.0.0.1"),
                                       static_cast<std::uint16_t>(std::stoi(authority.substr(colon + 1))));
                self->upstream.async_connect(to, [self](auto ec2) {
                    if (ec2) return;
                    // Kept in a member because the buffer must outlive the asynchronous write.
                    // X-Tunnel is a marker that the test later looks for in the final response.
                    self->reply = "HTTP/1.1 200 Connection established\r\nX-Tunnel: yes\r\n\r\n";
                    net::async_write(self->client, net::buffer(self->reply), [self](auto ec3, std::size_t) {
                        if (ec3) return;
                        // Both directions start only after the reply is written, so no backend
                        // byte can get ahead of it. Each has its own buffer, as they run side by
                        // side.
                        relay(self, self->client, self->upstream, self->up_buf);
                        relay(self, self->upstream, self->client, self->down_buf);
                    });
                });
            });
        }
        // Reads a block, writes it out in full, and only then reads again, so the buffer is never
        // overwritten while it is being sent.
        static void relay(std::shared_ptr<Tunnel> self, tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buf) {
            from.async_read_some(net::buffer(buf), [self, &from, &to, &buf](auto ec, std::size_t n) {
                if (ec) {
                    boost::system::error_code ignored;
                    // Passes on the end of one direction by closing just the sending side; the
                    // opposite direction can still deliver what is left.
                    to.shutdown(tcp::socket::shutdown_send, ignored);
                    return;
                }
                net::async_write(to, net::buffer(buf.data(), n), [self, &from, &to, &buf](auto ec2, std::size_t) {
                    if (!ec2) relay(self, from, to, buf);
                });
            });
        }
        ConnectProxy& proxy;
        tcp::socket client, upstream;
        net::streambuf head;
        std::string reply;
        std::array<char, 16384> up_buf{}, down_buf{};
    };

    void accept() {
        acceptor_.async_accept([this](auto ec, tcp::socket s) {
            if (ec) return;
            std::make_shared<Tunnel>(*this, std::move(s))->start();
            // Queues the next accept; without it the proxy would serve one connection and run()
            // could end.
            accept();
        });
    }

    net::io_context ioc_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    mutable std::mutex mutex_;
    Strings asked_;
};

TEST(ProxyEnvironment, HttpsProxyFromTheEnvironmentCarriesTheExchange) {
    HttpsBackend backend;
    ConnectProxy tunnel;
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(tunnel.port());
    ::unsetenv("NO_PROXY");
    ::unsetenv("no_proxy");
    ::setenv("HTTPS_PROXY", proxy_url.c_str(), 1);
    ::setenv("https_proxy", proxy_url.c_str(), 1);
    ProxyRig rig(backend.origin());
    const auto response = rig.send(make_request("GET", "/api/me"));
    ::unsetenv("HTTPS_PROXY");
    ::unsetenv("https_proxy");

    // Exactly one CONNECT, naming the backend's own address and port. A direct connection would
    // leave the list empty, although the response would look the same.
    EXPECT_EQ(tunnel.asked(), Strings{"127.0.0.1:" + std::to_string(backend.port())});
    EXPECT_EQ(response.result_int(), 200u);
    EXPECT_EQ(response.body().substr(0, 12), "GET /api/me\n");
    EXPECT_TRUE(header_values(response, "x-tunnel").empty());  // the tunnel's head is not the answer's
    // Stops the test before received()[0] is used on an empty list.
    ASSERT_EQ(backend.received().size(), 1u);
    EXPECT_FALSE(backend.received()[0].has("proxy-authorization"));
}

}  // namespace
