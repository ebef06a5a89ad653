/*
 * Runs the single-instance check against real loopback sockets: a free port, a port that is bound
 * but silent, and a port served by a scripted holder on its own thread. The holder stores each
 * request before answering it, so the tests can compare both the verdict and the exact bytes sent.
 * The check first probes the holder's health and sends the wake only after a good answer. The last
 * tests run the variant that ends the process, each of its exits in a child process.
 */
#include "core/instance/single_instance.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using zc::InstanceCheck;

namespace {

// Port and address are stored in network byte order, hence htons and htonl.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Returns a socket that is bound but not yet listening; the caller closes it. Port 0 lets the
// kernel choose a free port, which port_of then reads. A failed bind throws, so a test can use
// this call to prove that a port is free.
int bound_socket(std::uint16_t port = 0, bool reuse = false) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Has to be set before bind, which is when the option is consulted.
    if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

std::uint16_t port_of(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Holds a port the way another program could: listens on 127.0.0.1 port 0, records each request
// it receives and answers it with the given pieces (a pause before each one but the first).
class FakeHolder {
public:
    struct Script {
        std::vector<std::string> pieces;  // empty: never answers
        std::chrono::milliseconds pause{150};
        // The connection that reaches the limit is still answered; the listener is closed just
        // before that.
        std::size_t accept_limit = 100;  // after this many connections it stops listening
    };

    // The socket listens before the constructor returns, so a client may connect at once, even if
    // the thread is not yet in accept. The thread starts last, when the members it uses are ready.
    explicit FakeHolder(Script script) : script_(std::move(script)), fd_(bound_socket()) {
        ::listen(fd_, 16);
        port_ = port_of(fd_);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is joined before fd_ is looked at, since serve may close it and set it to -1.
    // After a scripted silence the join can take up to about 1.5 s.
    ~FakeHolder() {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

    std::uint16_t port() const { return port_; }
    // Hands out a copy made under the lock, as the serving thread may still be adding to the list.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        std::size_t accepted = 0;
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            // The short time-out brings the loop back to stop_ every 20 ms; a blocking accept
            // would keep the destructor waiting for ever.
            if (::poll(&waiting, 1, 20) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            // Counted before the test, so a limit of 1 closes the listener on the first
            // connection. This happens before the answer goes out: once the client has its answer,
            // a new connection is already refused.
            if (++accepted >= script_.accept_limit) {
                ::close(fd_);
                // Marks the descriptor as closed for the loop below and for the destructor, which
                // would otherwise close it twice.
                fd_ = -1;
            }
            answer(client);
            ::close(client);
            if (fd_ < 0) break;
        }
    }

    // Serves one request per connection: reads up to the blank line, records what came, then plays
    // the script. A client that stops sending is given up after 2 s, and its partial request is
    // recorded too.
    void answer(int client) {
        std::string request;
        char buffer[512];
        const auto give_up = std::chrono::steady_clock::now() + 2s;
        while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
            pollfd waiting{client, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) continue;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        {
            // Recorded before the first answer byte is sent, so a client that has its answer can
            // rely on the request being listed.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        if (script_.pieces.empty()) {
            std::this_thread::sleep_for(1500ms);  // silence past the client's read time-out
            return;
        }
        for (std::size_t i = 0; i < script_.pieces.size(); ++i) {
            // The pause makes the pieces arrive as separate reads on the client's side.
            if (i > 0) std::this_thread::sleep_for(script_.pause);
            ::send(client, script_.pieces[i].data(), script_.pieces[i].size(), MSG_NOSIGNAL);
        }
        std::this_thread::sleep_for(50ms);
    }

    Script script_;
    int fd_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// The requests are written out again here instead of reusing the constants under test, so an
// accidental edit of those constants is noticed.
constexpr std::string_view kHealthBytes = "GET /__health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
constexpr std::string_view kWakeBytes =
    "POST /__wake HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace

TEST(SingleInstance, RequestsAreExactlyTheProtocolsBytes) {
    EXPECT_EQ(zc::kHealthRequest, kHealthBytes);
    EXPECT_EQ(zc::kHealthRequest.size(), 62u);
    EXPECT_EQ(zc::kWakeRequest, kWakeBytes);
    EXPECT_EQ(zc::kWakeRequest.size(), 80u);
}

// "HTTP/1.1 200" is exactly 12 bytes, and nothing after them counts: "HTTP/1.1 2000" passes, while
// the 11 bytes of "HTTP/1.1 20" do not. Case and leading spaces matter.
TEST(SingleInstance, AcceptsOnlyA200OfHttp11Or10InTheFirstTwelveBytes) {
    struct Case {
        std::string_view answer;
        bool accepted;
    };
    constexpr Case cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\nok", true}, {"HTTP/1.0 200", true}, {"HTTP/1.1 2000", true},
        {"HTTP/1.1 404 Not Found", false}, {"http/1.1 200 OK", false}, {"HTTP/2 200", false},
        {"HTTP/1.1 20", false}, {"", false}, {" HTTP/1.1 200", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(zc::is_health_answer(c.answer), c.accepted);
    }
}

// The kernel's choice is bound and closed again to get a port that is free. The final bind, made
// without SO_REUSEADDR, throws if the check still holds the port.
TEST(SingleInstance, FreePortLetsThisCopyGoOnAndStaysFree) {
    const int fd = bound_socket();
    const std::uint16_t port = port_of(fd);
    ::close(fd);
    EXPECT_EQ(zc::run_instance_check(port), InstanceCheck::only_copy);
    ::close(bound_socket(port));  // released at once
}

// On Linux a bind passes over TIME_WAIT only if both the old and the new socket set SO_REUSEADDR,
// so the listener here sets it as well. Without that the check would take a port left by a
// finished copy for an occupied one.
TEST(SingleInstance, OldConnectionsInTimeWaitDoNotHoldThePort) {
    // A copy that just quit leaves its accepted connections in TIME_WAIT on the port.
    const int listener = bound_socket(0, true);
    ::listen(listener, 4);
    const std::uint16_t port = port_of(listener);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ::close(accepted);  // the server side closes first and waits in TIME_WAIT
    ::close(listener);
    // Lets the server's close reach the client first; the side that closes first is the one left
    // in TIME_WAIT.
    std::this_thread::sleep_for(50ms);
    ::close(client);
    EXPECT_EQ(zc::run_instance_check(port), InstanceCheck::only_copy);
}

// The probe and the wake travel on two connections, since the holder closes each one after a
// single answer.
TEST(SingleInstance, HealthyHolderIsWokenWithTheExactRequests) {
    FakeHolder holder(FakeHolder::Script{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    EXPECT_EQ(zc::run_instance_check(holder.port()), InstanceCheck::woke_running);
    const auto requests = holder.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], kHealthBytes);
    EXPECT_EQ(requests[1], kWakeBytes);
}

TEST(SingleInstance, AnswersOtherThanAHealthy200MeanTheHolderIsAnotherProgram) {
    struct Case {
        const char* title;
        std::vector<std::string> pieces;
        InstanceCheck expected;
    };
    // The last row sends the 8 bytes "HTTP/1.1" and the rest 150 ms later. The check judges its
    // first read alone, so a correct but split answer still counts as another program.
    const Case cases[] = {
        {"HTTP/1.0 200", {"HTTP/1.0 200\r\n\r\n"}, InstanceCheck::woke_running},
        {"404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, InstanceCheck::port_held},
        {"lower-case protocol", {"http/1.1 200 OK\r\n\r\n"}, InstanceCheck::port_held},
        {"first read shorter than 12 bytes", {"HTTP/1.1", " 200 OK\r\n\r\n"}, InstanceCheck::port_held},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        FakeHolder holder(FakeHolder::Script{c.pieces});
        EXPECT_EQ(zc::run_instance_check(holder.port()), c.expected);
        const auto requests = holder.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0], kHealthBytes);
        // Only a copy that answered the health probe is sent the wake.
        EXPECT_EQ(requests.size(), c.expected == InstanceCheck::woke_running ? 2u : 1u);
    }
}

// An empty script accepts the connection and stays silent for 1.5 s. The lower bound shows that
// the check really waits for an answer before it gives up.
TEST(SingleInstance, SilentHolderIsGivenUpAfterTheReadTimeOut) {
    FakeHolder holder(FakeHolder::Script{});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zc::run_instance_check(holder.port()), InstanceCheck::port_held);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 850ms);
    EXPECT_LT(waited, 2500ms);
}

// The kernel refuses connections to a port that is bound but not listening, so the verdict must
// come without the read time-out. The port cannot be taken either, hence port_held.
TEST(SingleInstance, BoundButNotListeningIsRefusedAtOnce) {
    const int fd = bound_socket();
    const std::uint16_t port = port_of(fd);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zc::run_instance_check(port), InstanceCheck::port_held);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    ::close(fd);
}

TEST(SingleInstance, AWakeThatCannotConnectStillCountsAsWoken) {
    FakeHolder holder(FakeHolder::Script{{"HTTP/1.1 200 OK\r\n\r\nok"}, 0ms, 1});  // stops listening after the probe
    EXPECT_EQ(zc::run_instance_check(holder.port()), InstanceCheck::woke_running);
    // Only the probe was recorded: the wake met a closed listener, and the verdict stands on the
    // health answer alone.
    EXPECT_EQ(holder.requests().size(), 1u);
}

using SingleInstanceExit = ::testing::Test;

// The threadsafe style runs the test anew in a fresh process instead of only forking, which suits
// code with threads. The holder is created inside the statement so that its thread lives in the
// child, where the check needs an answer. The expected message is a pattern, hence the escaped
// brackets.
TEST(SingleInstanceExit, WokenCopyEndsWithCodeZeroAndItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FakeHolder holder(FakeHolder::Script{{"HTTP/1.1 200 OK\r\n\r\nok"}});
            zc::check_single_instance(holder.port());
        },
        ::testing::ExitedWithCode(0), "\\[app\\] Zorvik Call уже запущен — окно разбужено\n");
}

// The fast style forks, so the child keeps the port bound above. Under the threadsafe style the
// child would run the test from the top and bind a port of its own, and its message would not
// match the number expected here.
TEST(SingleInstanceExit, PortOfAnotherProgramEndsWithCodeOneAndThePort) {
    GTEST_FLAG_SET(death_test_style, "fast");  // no thread here; the child sees the same port
    const int fd = bound_socket();
    const std::uint16_t port = port_of(fd);
    EXPECT_EXIT(zc::check_single_instance(port), ::testing::ExitedWithCode(1),
                "\\[app\\] порт " + std::to_string(port) + " занят другим процессом\n");
    ::close(fd);
}

TEST(SingleInstanceExit, FreePortReturns) {
    const int fd = bound_socket();
    const std::uint16_t port = port_of(fd);
    ::close(fd);
    zc::check_single_instance(port);  // returning is the result
    SUCCEED();
}
