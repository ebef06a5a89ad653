// How the loopback server starts, fails to start and stops: the messages, the value on ProxyReady,
// the port handed over on a restart, and a second copy waking the first through the real server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/instance/single_instance.hpp"
#include "core/log/log.hpp"
#include "log_in_temp_home.hpp"
#include "loopback_server_rig.hpp"
#include "temp_dir.hpp"
#include "test_tls.hpp"
#include "web_tree_fixture.hpp"

namespace {

using namespace zc::test;
using namespace std::chrono_literals;
namespace net = boost::asio;
using tcp = net::ip::tcp;

const auto* const kLogEnvironment = testing::AddGlobalTestEnvironment(new LogInTempHome);

zc::ServerOptions options_for(std::uint16_t port) {
    zc::ServerOptions options;
    options.port = port;
    options.backend_origin = "https://backend.test:8443";
    options.trusted_roots_pem = test_ca_pem();
    options.web_tree = &kFixtureTree;
    return options;
}

// A port that was free a moment ago (the server under test must bind a given port here).
std::uint16_t free_port() {
    net::io_context ioc;
    tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

bool can_bind(std::uint16_t port) {
    net::io_context ioc;
    tcp::acceptor acceptor(ioc);
    boost::system::error_code ec;
    acceptor.open(tcp::v4(), ec);
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor.bind(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
    if (!ec) acceptor.listen(16, ec);
    return !ec;
}

struct SocketOnPort {
    bool listening = false;
    bool close_on_exec = false;
    bool reuse_address = false;
    bool reuse_port = false;
    std::string address;
};

// This process's TCP sockets whose local port is `port`.
std::vector<SocketOnPort> sockets_on(std::uint16_t port) {
    std::vector<SocketOnPort> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) continue;
        if (ntohs(local.sin_port) != port) continue;
        auto option = [fd](int name) {
            int value = 0;
            socklen_t size = sizeof value;
            ::getsockopt(fd, SOL_SOCKET, name, &value, &size);
            return value != 0;
        };
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        found.push_back({option(SO_ACCEPTCONN), (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, option(SO_REUSEADDR),
                         option(SO_REUSEPORT), text});
    }
    return found;
}

}  // namespace

TEST(ServerStart, ReportsTheStartLineBeforeSendingTheState) {
    const std::string before = log_text();
    ServerRig rig(options_for(0));
    ASSERT_NE(rig.state(), nullptr);
    EXPECT_EQ(new_log_lines(before),
              std::vector<std::string>{"[proxy] http://127.0.0.1:" + std::to_string(rig.port()) +
                                       " → https://backend.test:8443"});
    EXPECT_EQ(rig.state()->backend, "https://backend.test:8443");
    EXPECT_NE(rig.state()->client, nullptr);
    EXPECT_EQ(rig.state()->app.get(), nullptr);
    ASSERT_TRUE(rig.state()->stop_listening);
}

TEST(ServerStart, ListensOnTheLoopbackOnlyWithSocketsNoChildInherits) {
    ServerRig rig(options_for(0));
    ASSERT_NE(rig.state(), nullptr);
    RawClient client(rig.port());
    EXPECT_EQ(client.exchange(http_request("GET", "/__health", "127.0.0.1")).body(), "ok");

    const auto sockets = sockets_on(rig.port());
    int listening = 0, accepted = 0;
    for (const auto& socket : sockets) {
        if (socket.listening) {
            ++listening;
            EXPECT_EQ(socket.address, "127.0.0.1");
            EXPECT_TRUE(socket.reuse_address);  // a quick restart is not refused by TIME_WAIT
            EXPECT_FALSE(socket.reuse_port);    // nor may a second copy listen beside it
            EXPECT_TRUE(socket.close_on_exec);
        } else if (socket.close_on_exec) {
            ++accepted;  // the server's end of the client's connection (the client's own has another port)
        }
    }
    EXPECT_EQ(listening, 1);
    EXPECT_EQ(accepted, 1);
}

TEST(ServerStart, PortHeldByAnotherProcessSendsNothingAtOnce) {
    net::io_context ioc;
    tcp::acceptor holder(ioc, tcp::endpoint(net::ip::address_v4::loopback(), 0));  // listening
    const std::uint16_t port = holder.local_endpoint().port();
    const std::string before = log_text();
    ServerRig rig(options_for(port));
    EXPECT_EQ(rig.state(), nullptr);
    EXPECT_LT(rig.waited(), 2s);
    EXPECT_EQ(new_log_lines(before),
              std::vector<std::string>{"[proxy] порт " + std::to_string(port) + " занят: Address already in use"});
}

TEST(ServerStart, ClientThatCannotBeBuiltSendsNothingAndFreesThePort) {
    const std::uint16_t port = free_port();
    auto options = options_for(port);
    options.trusted_roots_pem = "no certificate in here";
    const std::string before = log_text();
    ServerRig rig(std::move(options));
    EXPECT_EQ(rig.state(), nullptr);
    EXPECT_LT(rig.waited(), 2s);
    const auto lines = new_log_lines(before);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[proxy] клиент: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("[proxy] клиент: ").size());
    rig.stop();
    EXPECT_TRUE(can_bind(port));
}

// Runs the server with no descriptor left for its runtime's event queue; exits 7 when nothing came.
[[noreturn]] void start_without_descriptors() {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 32;
    setrlimit(RLIMIT_NOFILE, &limit);
    while (::dup(2) >= 0) {
    }
    auto [sender, receiver] = zc::make_proxy_ready();
    zc::proxy_thread_main(std::move(sender), options_for(0));
    std::_Exit(receiver.wait(0ms) == nullptr ? 7 : 8);
}

TEST(ServerStart, RuntimeThatCannotBeBuiltSendsNothing) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(start_without_descriptors(), ::testing::ExitedWithCode(7),
                "\\[proxy\\] рантайм: Too many open files\n");
}

TEST(ServerStart, StoppingFreesThePortForANewCopyAtOnce) {
    ServerRig first(options_for(0));
    ASSERT_NE(first.state(), nullptr);
    const std::uint16_t port = first.port();
    {
        // A connection the server closes itself stays in TIME_WAIT on the port.
        RawClient client(port);
        EXPECT_EQ(client.exchange("GET /__health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n").body(), "ok");
        EXPECT_TRUE(client.closed_by_server());
    }
    RawClient idle(port);  // a keep-alive connection left open does not keep the server
    first.state()->stop_listening();
    EXPECT_THROW(RawClient{port}, std::runtime_error);  // refused as soon as stop_listening returns
    EXPECT_EQ(zc::run_instance_check(port), zc::InstanceCheck::only_copy);
    first.stop();

    ServerRig second(options_for(port));
    ASSERT_NE(second.state(), nullptr);
    RawClient client(port);
    EXPECT_EQ(client.exchange(http_request("GET", "/__health", "127.0.0.1")).body(), "ok");
}

// A restart whose new copy did not start: the port is taken back and the server never stopped.
TEST(ServerStart, ListensAgainOnThePortItLetGo) {
    ServerRig rig(options_for(0));
    ASSERT_NE(rig.state(), nullptr);
    const std::uint16_t port = rig.port();
    RawClient kept(port);  // a keep-alive connection from before
    EXPECT_EQ(kept.exchange(http_request("GET", "/__health", "127.0.0.1")).body(), "ok");

    rig.state()->stop_listening();
    EXPECT_THROW(RawClient{port}, std::runtime_error);
    EXPECT_EQ(zc::run_instance_check(port), zc::InstanceCheck::only_copy);
    ASSERT_TRUE(rig.state()->listen_again);
    rig.state()->listen_again();

    RawClient fresh(port);
    EXPECT_EQ(fresh.exchange(http_request("GET", "/__health", "127.0.0.1")).body(), "ok");
    EXPECT_EQ(kept.exchange(http_request("GET", "/__health", "127.0.0.1")).body(), "ok");
    int listening = 0;
    for (const auto& socket : sockets_on(port)) listening += socket.listening;
    EXPECT_EQ(listening, 1);
    // Letting go again works as the first time.
    rig.state()->stop_listening();
    EXPECT_THROW(RawClient{port}, std::runtime_error);
}

TEST(ServerStart, SecondCopyFindsTheRunningOneAndWakesItsWindow) {
    ServerRig rig(options_for(0));
    ASSERT_NE(rig.state(), nullptr);
    auto app = std::make_shared<RecordingApp>();
    rig.state()->app.put(app);

    EXPECT_EQ(zc::run_instance_check(rig.port()), zc::InstanceCheck::woke_running);
    EXPECT_EQ(app->run_main_thread_tasks(), 1);
    EXPECT_EQ(app->shown(), 1);
}

TEST(ServerStart, TwoServersCannotListenOnOnePort) {
    ServerRig first(options_for(0));
    ASSERT_NE(first.state(), nullptr);
    ServerRig second(options_for(first.port()));
    EXPECT_EQ(second.state(), nullptr);
    EXPECT_EQ(zc::run_instance_check(first.port()), zc::InstanceCheck::woke_running);
}
