// A backend that closes its idle kept-alive connections, as servers do at their keep-alive time-out
// (often well before the client's 90 s): the requests after such a close are all answered.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/server/connection_sockets.hpp"
#include "https_backend.hpp"
#include "proxy_rig.hpp"

namespace {

using namespace zc::test;
using namespace std::chrono_literals;
using IdleClose = HttpsBackend::IdleClose;

constexpr std::size_t kPooled = 30;     // connections open when the backend closes them
constexpr std::size_t kAfterwards = 200;

// "/api/warm" is answered once all of them have come, so each needs a connection of its own.
BackendReply warm_or_quick(const ReceivedRequest& request) {
    BackendReply reply;
    reply.body = request.target;
    if (request.target == "/api/warm") reply.hold_until = kPooled;
    return reply;
}

void fill_the_pool(ProxyRig& rig, const HttpsBackend& backend) {
    std::vector<std::future<zc::HttpResponse>> warming;
    for (std::size_t i = 0; i < kPooled; ++i) warming.push_back(rig.start(make_request("GET", "/api/warm")));
    for (auto& answer : warming) {
        ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
        ASSERT_EQ(answer.get().result_int(), 200u);
    }
    ASSERT_EQ(backend.connections(), kPooled);
}

}  // namespace

TEST(ProxyIdleClose, RequestsAfterTheBackendClosedIdleConnectionsAllSucceed) {
    for (const IdleClose how : {IdleClose::close_notify, IdleClose::fin}) {
        SCOPED_TRACE(how == IdleClose::close_notify ? "close_notify" : "FIN");
        HttpsBackend backend(warm_or_quick);
        ProxyRig rig(backend.origin());
        fill_the_pool(rig, backend);
        ASSERT_EQ(backend.close_idle_connections(how), kPooled);

        std::size_t failed = 0;
        for (std::size_t i = 0; i < kAfterwards; ++i) {
            const std::string target = "/api/after/" + std::to_string(i);
            const auto response = rig.send(make_request("GET", target));
            if (response.result_int() != 200u || response.body() != target) {
                ++failed;
                ADD_FAILURE() << target << ": " << response.result_int() << " " << response.body();
            }
        }
        EXPECT_EQ(failed, 0u);
        EXPECT_EQ(backend.received().size(), kPooled + kAfterwards);
    }
}

TEST(ProxyIdleClose, RequestLostOnAKeptConnectionGoesOnceMoreOnANewOne) {
    // The close comes just as the request does (the keep-alive time-out ran out meanwhile): every
    // connection is reset, without an answer, when its second request arrives.
    std::mutex mutex;
    std::map<std::size_t, int> requests_on;  // connection -> requests seen
    HttpsBackend backend([&](const ReceivedRequest& request) {
        BackendReply reply = warm_or_quick(request);
        std::lock_guard lock(mutex);
        if (++requests_on[request.connection] > 1) reply.drop = BackendReply::Drop::before_head;
        return reply;
    });
    ProxyRig rig(backend.origin());
    fill_the_pool(rig, backend);

    for (std::size_t i = 0; i < 10; ++i) {
        const std::string target = "/api/after/" + std::to_string(i);
        const std::string method = i % 2 == 0 ? "GET" : "POST";
        const std::string body = method == "POST" ? "{\"n\":" + std::to_string(i) + "}" : "";
        const auto response = rig.send(make_request(method, target, {}, body));
        EXPECT_EQ(response.result_int(), 200u) << target << ": " << response.body();
        // Answered on a connection opened for it, the body sent once more with it.
        const auto received = backend.received();
        EXPECT_EQ(received.back().method, method);
        EXPECT_EQ(received.back().target, target);
        EXPECT_EQ(received.back().body, body);
        EXPECT_GT(received.back().connection, kPooled);
    }
}

TEST(ProxyIdleClose, KeptConnectionIsSeenClosedBeforeTheNextRequest) {
    namespace net = boost::asio;
    using tcp = net::ip::tcp;
    net::io_context ioc;
    tcp::acceptor acceptor(ioc, {net::ip::make_address_v4("127.0.0.1"), 0});
    for (const bool peer_says_something : {false, true}) {
        SCOPED_TRACE(peer_says_something ? "closed by the peer" : "still open");
        tcp::socket client(ioc);
        client.connect(acceptor.local_endpoint());
        tcp::socket server = acceptor.accept();
        const int fd = client.native_handle();
        const zc::SocketEnds ends{"127.0.0.1", client.local_endpoint().port(), "127.0.0.1",
                                  acceptor.local_endpoint().port()};

        zc::ConnectionSockets sockets;
        sockets.opened(fd);
        EXPECT_EQ(sockets.request_on({"127.0.0.1", 1, "127.0.0.1", 2}).fd, -1);  // no such connection
        const auto first = sockets.request_on(ends);
        EXPECT_EQ(first.fd, fd);
        EXPECT_FALSE(first.reused);
        EXPECT_FALSE(first.closed_by_peer);

        if (peer_says_something) {
            net::write(server, net::buffer(std::string("\x15\x03\x03", 3)));  // what a close_notify begins with
            server.close();
            char byte = 0;
            client.receive(net::buffer(&byte, 1), tcp::socket::message_peek);  // it has arrived
        }
        const auto second = sockets.request_on(ends);
        EXPECT_EQ(second.fd, fd);
        EXPECT_TRUE(second.reused);
        EXPECT_EQ(second.closed_by_peer, peer_says_something);

        sockets.closed(fd);
        EXPECT_EQ(sockets.request_on(ends).fd, -1);
    }
}
