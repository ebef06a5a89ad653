// The event channel's client against a local wss server: the opening request, TLS checks, the read
// loop's answers, the limits, the log lines and the pause between attempts.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "core/events/events_client.hpp"
#include "temp_dir.hpp"
#include "test_tls.hpp"
#include "wss_client_run.hpp"
#include "wss_log_watch.hpp"
#include "wss_server.hpp"

namespace {

using namespace std::chrono_literals;
using zc::test::EventsClientRun;
using zc::test::joined;
using zc::test::LogWatch;
using zc::test::ServerCert;
using zc::test::WssServer;
namespace op = zc::test::ws_op;
using Clock = std::chrono::steady_clock;

constexpr auto kDelay = 300ms;  // the tests' pause between attempts
constexpr std::string_view kClosedPrefix = "[events] соединение закрыто, переподключение через ";
// Spells out the 300 ms of kDelay by hand; change the two together, or waits for this line run
// into their time limit.
const std::string kClosedLine = std::string(kClosedPrefix) + "300ms";
constexpr std::string_view kFailedPrefix = "[events] не удалось подключиться: ";
constexpr std::string_view kReadErrorPrefix = "[events] ошибка соединения: ";
constexpr std::size_t kMiB = 1024 * 1024;

zc::EventsOptions options_for(const std::string& url, std::chrono::milliseconds delay = kDelay) {
    return zc::EventsOptions{url, delay};
}

std::string connected_line(const std::string& url) { return "[events] подключён к " + url; }

bool any_line_starts_with(const std::vector<std::string>& lines, std::string_view prefix) {
    for (const auto& l : lines) {
        if (l.starts_with(prefix)) return true;
    }
    return false;
}

// Two attempts logged as failed (for `reason`, when given), neither connected nor closed.
void expect_two_failed_attempts(LogWatch& log, std::string_view reason) {
    // A fatal failure returns from this helper only, before lines[0] and lines[1] are read; the
    // calling test carries on.
    ASSERT_TRUE(log.wait_for_count(2));
    const auto lines = log.lines();
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_TRUE(lines[k].starts_with(kFailedPrefix)) << joined(lines);
        // An empty reason is found at position 0 of any string, so a caller that knows no reason
        // passes "" and this check holds.
        EXPECT_NE(lines[k].find(reason), std::string::npos) << joined(lines);
    }
    EXPECT_FALSE(any_line_starts_with(lines, "[events] подключён")) << joined(lines);
    EXPECT_FALSE(any_line_starts_with(lines, kClosedPrefix)) << joined(lines);
}

// Counts the bytes behind padded base64. EVP_DecodeBlock counts whole groups of three bytes,
// padding included, so the padding is taken off again: 24 characters ending in "==" give 18 - 2 =
// 16. Text that does not decode, or is longer than 64 characters, gives 0.
std::size_t base64_decoded_size(const std::string& text) {
    unsigned char out[64];
    if (text.size() > 64) return 0;
    const int n = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return 0;
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    return static_cast<std::size_t>(n) - padding;
}

// A client connected to a fresh local server, the opening handshake answered.
class EventsConnected : public ::testing::Test {
protected:
    // The client member is constructed before SetUp runs, so its first attempt is what accept()
    // receives here.
    void SetUp() override {
        peer = server.accept();
        ASSERT_TRUE(peer && peer->handshake_ok());
        peer->upgrade();
    }

    // The order of these members matters: the client's options need the server's URL, and the log
    // watch has to exist before the client does. Destruction runs the other way, so the peer and
    // the client go before the log and the server.
    WssServer server;
    LogWatch log;
    EventsClientRun client{options_for(server.url())};
    std::unique_ptr<zc::test::WssPeer> peer;
};

// Pins the default pause and the spelling of pauses, which kClosedLine and the expected lines in
// other tests repeat as plain text.
TEST(EventsUrl, PauseIsTenSecondsAndPrintsAsWholeSeconds) {
    EXPECT_EQ(zc::EventsOptions{}.retry_delay, 10s);
    EXPECT_EQ(zc::retry_delay_text(10s), "10s");
    EXPECT_EQ(zc::retry_delay_text(2s), "2s");
    EXPECT_EQ(zc::retry_delay_text(300ms), "300ms");
}

// A child process that runs `body` with its standard error going to a pipe the test reads.
class ChildWithStderr {
public:
    // The fork gives the child its own copy of the test's memory, so a body may capture by
    // reference and its changes stay in the child. When the body returns, _exit(0) ends the child
    // without running the test program's exit handlers. After a failed pipe or fork, started() is
    // false.
    template <typename Body>
    explicit ChildWithStderr(Body body) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 2);
            ::close(out[0]);
            ::close(out[1]);
            body();
            ::_exit(0);
        }
        ::close(out[1]);
        // With the parent's write end closed, the child's standard error is the last one open, so
        // the end of the child shows up as end of file in read_lines.
        fd_ = out[0];
    }
    // Releases the read end only; ending and reaping the child is the part of wait().
    ~ChildWithStderr() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool started() const { return pid_ > 0 && fd_ >= 0; }

    // What the child wrote until it had written `lines` lines, closed its end, or `limit` passed.
    std::string read_lines(long lines, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        // err_ keeps what earlier calls read, so the count covers the child's whole output so far.
        // One read can bring up to 512 bytes, so more lines than asked for may come back.
        while (std::count(err_.begin(), err_.end(), '\n') < lines && Clock::now() < deadline) {
            // The wait is cut into slices of 100 ms so that the deadline is checked again even
            // while the child stays silent.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            err_.append(buf, static_cast<std::size_t>(n));
        }
        return err_;
    }
    // The child's wait status, once it has ended (killed first when `kill`).
    int wait(bool kill = false) {
        if (kill) ::kill(pid_, SIGKILL);
        int status = 0;
        // Blocks until the child has ended and reaps it, so it can succeed only once per child; -1
        // means that waitpid failed.
        return ::waitpid(pid_, &status, 0) == pid_ ? status : -1;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string err_;
};

TEST(EventsThread, WithoutARuntimeWritesOneLineAndEnds) {
    ChildWithStderr child([] {
        ::alarm(10);                      // a loop that ran on would be killed, and the test fail
        // The limit is one more than the highest descriptor number allowed: 3 leaves 0, 1 and 2 in
        // use and refuses any new descriptor that would be numbered 3 or above.
        const rlimit none_left{3, 3};     // standard input, output and error: no descriptor for epoll
        ::setrlimit(RLIMIT_NOFILE, &none_left);
        zc::events_thread_main(zc::EventsOptions{"wss://localhost:1/ws-events"});
    });
    ASSERT_TRUE(child.started());
    // One expected line cannot reach a count of 1000, so this reads until end of file. The 15 s
    // exceed the child's alarm of 10 s, so a child that hangs has been killed by then and fails
    // the WIFEXITED check.
    const std::string err = child.read_lines(1000, 15s);  // until the child ends
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(err.starts_with("[events] не удалось создать рантайм: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // This word stem occurs in the connected, the failed and the closed line alike, so its absence
    // shows that no attempt was logged.
    EXPECT_EQ(err.find("подключ"), std::string::npos) << err;
}

TEST(EventsThread, AnAttemptThatThrowsFailsLikeAnyOtherAndTheNextFollowsThePause) {
    const auto started = Clock::now();
    ChildWithStderr child([] {
        ::alarm(20);  // the loop runs on until the test ends it; this ends it should the test not
        // No thread may be started: the name lookup's own thread cannot be made, and the resolver
        // throws. Root is exempt from the limit, so the child gives up root first.
        const rlimit no_threads{0, 0};
        // The group is given up before the user, since a process that is no longer root may not
        // change its group. Exit code 3 marks a failed preparation, which the WIFSIGNALED check
        // below then reports together with the status.
        if (::setrlimit(RLIMIT_NPROC, &no_threads) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        zc::events_thread_main(zc::EventsOptions{"wss://localhost:1/ws-events", 200ms});
        // returning ends the child with 0: the loop ended, the channel would be gone for good
    });
    ASSERT_TRUE(child.started());
    const std::string err = child.read_lines(3, 10s);
    const auto third_line = Clock::now();
    // A loop that still runs is ended by this signal, which is what WIFSIGNALED looks for. Had the
    // loop returned, the child would already have exited with 0, and the signal would not change
    // that status.
    const int status = child.wait(/*kill=*/true);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the loop ended, status " << status << "\n" << err;
    // Three failure lines have two pauses between them, 400 ms in all. The clock started before
    // the fork, so the child's start-up can only lengthen the span.
    EXPECT_GE(third_line - started, 2 * 200ms);  // a pause after each failed attempt
    std::vector<std::string> lines;
    // Only text closed by a newline becomes a line; an unfinished tail at the end of the output is
    // left out.
    for (std::size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(err.substr(start, end - start));
    }
    ASSERT_GE(lines.size(), 3u) << err;
    for (const auto& line : lines) {
        EXPECT_TRUE(line.starts_with(kFailedPrefix)) << err;
        EXPECT_NE(line.find("thread"), std::string::npos) << err;
    }
}

TEST(EventsThread, TheSystemRootsAreReadAtTheFirstAttemptOnly) {
    // The system's roots as SSL_CERT_FILE names them, a file of its own whose every opening is seen.
    zc::test::TempDir dir;
    const auto roots = dir.path() / "roots.pem";
    zc::test::write_file(roots, zc::test::test_ca_pem());
    // An empty directory for SSL_CERT_DIR, so that no roots come from the system's own directory
    // and the watched file is the one source.
    std::filesystem::create_directory(dir.path() / "no-roots");
    // Non-blocking, so that the counting loop at the end stops once the queue is empty instead of
    // waiting for more. The watch is set after the file has been written, which keeps the test's
    // own opening out of the count.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The closes too: identical events in a row would be counted as one.
    ASSERT_GE(::inotify_add_watch(watch, roots.c_str(), IN_OPEN | IN_CLOSE), 0);
    std::string refused;
    {
        WssServer closed_soon;
        refused = closed_soon.url("127.0.0.1");
    }  // nothing listens on that port now
    ChildWithStderr child([&] {
        ::alarm(20);  // the loop runs on until the test ends it; this ends it should the test not
        ::setenv("SSL_CERT_FILE", roots.c_str(), 1);
        ::setenv("SSL_CERT_DIR", (dir.path() / "no-roots").c_str(), 1);
        zc::events_thread_main(zc::EventsOptions{refused, 100ms});
    });
    ASSERT_TRUE(child.started());
    const std::string err = child.read_lines(3, 10s);
    // The child is dead and reaped before the events are counted, so no further opening can arrive
    // during the count.
    child.wait(/*kill=*/true);
    ASSERT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
    int opened = 0;
    // The buffer is read through inotify_event pointers, hence that type's alignment.
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
        // One read may return several events, each a fixed header followed by len bytes of name,
        // so the step to the next one adds both.
        for (char* p = events; p < events + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
            if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opened;
        }
    }
    ::close(watch);
    EXPECT_EQ(opened, 1) << err;  // three attempts failed, the roots were read for the first
}

TEST(EventsClient, OpeningRequestHoldsExactlyFiveHeadersAndAFreshKey) {
    WssServer server;
    LogWatch log;
    EventsClientRun client(options_for(server.url()));
    std::string keys[2];
    for (auto& key : keys) {
        auto peer = server.accept();
        ASSERT_TRUE(peer && peer->handshake_ok());
        EXPECT_EQ(peer->server_name(), "localhost");
        const std::string request = peer->read_request();
        // regex_match has to consume the whole request, so an added, missing or reordered header
        // fails it. A key of 16 bytes takes 24 base64 characters, 22 that carry data and "==", and
        // the group captures it for the comparison of both rounds.
        const std::regex shape(
            "GET /ws-events HTTP/1\\.1\r\n"
            "Host: localhost:" + std::to_string(server.port()) + "\r\n"
            "Connection: Upgrade\r\n"
            "Upgrade: websocket\r\n"
            "Sec-WebSocket-Version: 13\r\n"
            "Sec-WebSocket-Key: ([A-Za-z0-9+/]{22}==)\r\n"
            "\r\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(request, m, shape)) << request;
        key = m[1];
        EXPECT_EQ(base64_decoded_size(key), 16u) << key;
        peer->accept_upgrade(request);
        // The second round passes 2 because the first has by then logged two lines, connected and
        // closed; its connected line reads the same and must not be taken for the new one.
        ASSERT_TRUE(log.wait_for(connected_line(server.url()), 5s, &key == &keys[0] ? 0 : 2)) << joined(log.lines());
        // The close frame ends this round and sends the client into its pause, after which the
        // next accept() gets a new attempt with a new key.
        peer->send_frame(op::close, "");
        ASSERT_TRUE(peer->wait_closed());
    }
    EXPECT_NE(keys[0], keys[1]);
}

TEST(EventsClient, AnAddressIsVerifiedAsSuchAndSentWithoutServerName) {
    WssServer server;
    LogWatch log;
    const std::string url = server.url("127.0.0.1");
    EventsClientRun client(options_for(url));
    auto peer = server.accept();
    ASSERT_TRUE(peer && peer->handshake_ok());
    // The TLS server name extension carries host names, not address literals, so none may arrive
    // here. The Host header still names the address and the port.
    EXPECT_EQ(peer->server_name(), "");
    const std::string request = peer->upgrade();
    EXPECT_EQ(zc::test::header_value(request, "Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_TRUE(log.wait_for(connected_line(url))) << joined(log.lines());
}

TEST(EventsClient, RefusesServersWhoseCertificateDoesNotVerify) {
    struct Case {
        const char* title;
        ServerCert cert;
        const char* reason;
    };
    const Case cases[] = {
        {"certificate for another host", ServerCert::wrong_host, "certificate verify failed"},
        {"certificate of no trusted authority", ServerCert::self_signed, "certificate verify failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        WssServer server(c.cert);
        LogWatch log;
        EventsClientRun client(options_for(server.url()));
        for (int attempt = 0; attempt < 2; ++attempt) {  // and tries again
            auto peer = server.accept();
            ASSERT_TRUE(peer);
            // The client breaks off the TLS handshake over the certificate, so the handshake fails
            // on the server's side too and no request is read.
            EXPECT_FALSE(peer->handshake_ok());
        }
        expect_two_failed_attempts(log, c.reason);
    }
}

TEST(EventsClient, AnyAnswerButTheUpgradeFailsTheAttempt) {
    struct Case {
        const char* title;
        std::string answer;
    };
    // The last two answers do carry status 101, so they fail on their headers and not on the
    // status.
    const Case cases[] = {
        {"401", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"},
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"},
        {"200", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
        {"101 with a wrong accept value",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"},
        {"101 without the upgrade headers", "HTTP/1.1 101 Switching Protocols\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        WssServer server;
        LogWatch log;
        EventsClientRun client(options_for(server.url()));
        Clock::time_point answered;
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto peer = server.accept();
            ASSERT_TRUE(peer && peer->handshake_ok());
            if (attempt == 1) {  // the pause is counted from the failure, which follows the answer
                EXPECT_GE(Clock::now() - answered, kDelay);
                // The second attempt has to come between 0.3 s and 2.3 s after the answer; the two
                // seconds are room for a slow machine.
                EXPECT_LT(Clock::now() - answered, kDelay + 2s);
            }
            ASSERT_FALSE(peer->read_request().empty());
            peer->write(c.answer);
            answered = Clock::now();
            peer->close();
        }
        expect_two_failed_attempts(log, "");
    }
}

TEST(EventsClient, AnUpgradeWithAnExtensionOrSubprotocolNotAskedForFailsTheAttempt) {
    struct Case {
        const char* title;
        std::string headers;  // besides the upgrade's own
        std::string reason;   // in the failure line
    };
    // The last case sends the header name in lower case with nothing behind it: the name must be
    // matched whatever its case, even an empty value fails the attempt, and the failure line still
    // uses the usual spelling.
    const Case cases[] = {
        {"an extension", "Sec-WebSocket-Extensions: permessage-deflate\r\n", "Sec-WebSocket-Extensions"},
        {"a subprotocol", "Sec-WebSocket-Protocol: chat\r\n", "Sec-WebSocket-Protocol"},
        {"an empty extension list", "sec-websocket-extensions: \r\n", "Sec-WebSocket-Extensions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        WssServer server;
        LogWatch log;
        EventsClientRun client(options_for(server.url()));
        Clock::time_point answered;
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto peer = server.accept(kDelay + 3s);
            ASSERT_TRUE(peer && peer->handshake_ok());
            if (attempt == 1) EXPECT_GE(Clock::now() - answered, kDelay);  // the pause came first
            const std::string request = peer->read_request();
            ASSERT_FALSE(request.empty());
            // The accept value is computed from the key of this very request, so the upgrade is
            // correct but for the added header, and only that header can be the reason for the
            // failure.
            peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: " +
                        zc::test::websocket_accept_for(zc::test::header_value(request, "Sec-WebSocket-Key")) +
                        "\r\n" + c.headers + "\r\n");
            answered = Clock::now();
            // The server has not closed its side, so the end awaited here is the client's doing.
            ASSERT_TRUE(peer->wait_closed());
            EXPECT_EQ(peer->bytes_seen_before_close(), 0u);  // dropped, not a word sent
        }
        expect_two_failed_attempts(log, c.reason);
    }
}

TEST(EventsClient, AHostThatCannotBeFoundOrReachedIsTriedAgainAndAgain) {
    // The first label is longer than DNS allows, so the resolver refuses the name without asking a
    // server: the test sends nothing off this machine.
    const std::string unresolvable = "wss://" + std::string(64, 'z') + ".invalid/ws-events";
    std::string refused;
    {
        WssServer closed_soon;
        refused = closed_soon.url("127.0.0.1");
    }  // nothing listens on that port now
    for (const std::string& url : {unresolvable, refused}) {
        SCOPED_TRACE(url);
        LogWatch log;
        EventsClientRun client(options_for(url, 200ms));
        Clock::time_point seen[3];
        for (std::size_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(log.wait_for_count(k + 1)) << joined(log.lines());
            seen[k] = Clock::now();
        }
        const auto lines = log.lines();
        for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(lines[k].starts_with(kFailedPrefix)) << joined(lines);
        EXPECT_FALSE(any_line_starts_with(lines, kClosedPrefix)) << joined(lines);
        // Two pauses lie between three lines. If the first line is noticed late and the third at
        // once, the measured span shrinks, so 380 ms is enough for 400.
        EXPECT_GE(seen[2] - seen[0], 2 * 200ms - 20ms);  // lines are seen up to a poll late
        EXPECT_LT(seen[2] - seen[0], 2 * 200ms + 3s);
    }
}

TEST_F(EventsConnected, PingsAreAnsweredWithTheirPayloadBeforeTheNextMessage) {
    ASSERT_TRUE(log.wait_for(connected_line(server.url())));
    // An ordinary payload, an empty one, and one of 125 bytes, the most a control frame may hold.
    for (const std::string& payload : {std::string("abc"), std::string(), std::string(125, 'x')}) {
        SCOPED_TRACE(payload.size());
        // Both frames go out in one write, so the message may already be waiting behind the ping
        // when the client handles it.
        peer->write(zc::test::server_frame(op::ping, payload) + zc::test::server_frame(op::text, R"({"type":"hello"})"));
        auto pong = peer->read_frame();
        ASSERT_TRUE(pong);
        EXPECT_EQ(pong->opcode, op::pong);
        EXPECT_TRUE(pong->fin);
        // Frames from a client to a server must be masked, pongs included.
        EXPECT_TRUE(pong->masked);
        EXPECT_EQ(pong->payload, payload);
    }
    ASSERT_TRUE(log.wait_for_count(4));
    // The comparison is exact: one line for the connection and one for each hello, while the three
    // pings leave no line.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{connected_line(server.url()), "[events] канал жив",
                                                     "[events] канал жив", "[events] канал жив"}));
}

TEST_F(EventsConnected, BinaryMessagesAndPongsPassUnseenAndFragmentsJoin) {
    using zc::test::server_frame;
    // The whole sequence goes out in one write. The binary hello, the unasked pong and the binary
    // message in two fragments must leave no trace. The text hello comes in three fragments, the
    // middle one empty, with a ping between the first two. So exactly one pong and one line for a
    // live channel are expected before the close frame, whose bytes 0x03E8 are code 1000, a normal
    // closure.
    peer->write(server_frame(op::binary, R"({"type":"hello"})") + server_frame(op::pong, "unasked") +
                server_frame(op::binary, "ab", false) + server_frame(op::continuation, "cd") +
                server_frame(op::text, R"({"type":)", false) + server_frame(op::ping, "p") +
                server_frame(op::continuation, "", false) + server_frame(op::continuation, R"("hello"})") +
                server_frame(op::close, "\x03\xe8"));
    auto pong = peer->read_frame();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, op::pong);
    EXPECT_EQ(pong->payload, "p");
    ASSERT_TRUE(log.wait_for(kClosedLine)) << joined(log.lines());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{connected_line(server.url()), "[events] канал жив", kClosedLine}));
}

TEST_F(EventsConnected, ACloseFrameEndsTheConnectionWithoutOneOfOursAndThePauseFollows) {
    // The literal is split because a hex escape takes every hex digit that follows, and the b of
    // "bye" would be read as part of \xe8. The two bytes are close code 1000, the rest is the
    // reason text.
    peer->send_frame(op::close, "\x03\xe8" "bye");  // and the server keeps its side open
    ASSERT_TRUE(peer->wait_closed());
    const auto dropped = Clock::now();
    EXPECT_EQ(peer->bytes_seen_before_close(), 0u);  // no close frame came back, only the end
    auto next = server.accept(kDelay + 3s);
    ASSERT_TRUE(next);
    // The client may have begun its pause a little before the test noticed the end of the
    // connection, so the measured gap can fall short of kDelay; 20 ms allow for that.
    EXPECT_GE(Clock::now() - dropped, kDelay - 20ms);
    // An orderly close leaves two lines; the line for a read error belongs only to a connection
    // that breaks off.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{connected_line(server.url()), kClosedLine}));
}

TEST(EventsClient, TheDefaultPauseIsTenSeconds) {
    WssServer server;
    LogWatch log;
    EventsClientRun client(zc::EventsOptions{server.url()});  // the program's own settings
    auto peer = server.accept(2s);  // no pause before the first attempt
    ASSERT_TRUE(peer && peer->handshake_ok());
    peer->upgrade();
    peer->send_frame(op::close, "");
    ASSERT_TRUE(log.wait_for(std::string(kClosedPrefix) + "10s")) << joined(log.lines());
    // A second and a half without an attempt tells the default from a short pause such as kDelay,
    // without waiting out all ten seconds.
    EXPECT_FALSE(server.accept(1500ms));  // and no new attempt soon after
}

TEST(EventsClient, AConnectionThatEndsWithoutACloseFrameIsAReadError) {
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        WssServer server;
        LogWatch log;
        EventsClientRun client(options_for(server.url()));
        auto peer = server.accept();
        ASSERT_TRUE(peer && peer->handshake_ok());
        peer->upgrade();
        ASSERT_TRUE(log.wait_for(connected_line(server.url())));
        reset ? peer->reset() : peer->close();
        ASSERT_TRUE(log.wait_for(kClosedLine)) << joined(log.lines());
        const auto lines = log.lines();
        // Connected, read error, closed, in this order: the error is logged on its own at index 1,
        // and the closed line with the pause still follows it.
        ASSERT_EQ(lines.size(), 3u) << joined(lines);
        EXPECT_TRUE(lines[1].starts_with(kReadErrorPrefix)) << joined(lines);
        EXPECT_GT(lines[1].size(), kReadErrorPrefix.size());
        // Only the reset has a wording to rely on, that of the system's error text; for the plain
        // close it is enough that some cause follows the prefix.
        if (reset) {
            EXPECT_NE(lines[1].find("reset"), std::string::npos) << lines[1];
        }
        // A broken connection leads to a new attempt after the pause, just as an orderly one does.
        EXPECT_TRUE(server.accept(kDelay + 3s));
    }
}

TEST(EventsClient, ProtocolViolationsEndTheConnectionWithAReadError) {
    struct Case {
        const char* title;
        std::string bytes;
    };
    using zc::test::server_frame;
    // Several cases are raw bytes. 0x82 is the mask bit with a length of 2. 0xC1 is a final text
    // frame, 0x81, with the reserved bit 0x40 added. 0x7e announces a 16-bit length, which then
    // holds 5 and would have fitted the short field. The explicit sizes matter where a string
    // holds a zero byte, which would otherwise end it.
    const Case cases[] = {
        {"a masked frame from the server", std::string("\x81\x82\x01\x02\x03\x04\x7a\x6b", 8)},
        {"reserved bits", std::string("\xC1\x02{}", 4)},
        {"an unknown opcode", server_frame(0x3, "x")},
        {"a fragmented ping", server_frame(op::ping, "x", false)},
        {"a continuation without a start", server_frame(op::continuation, "x")},
        {"text that is not UTF-8", server_frame(op::text, "\xC3\x28")},
        {"a length in more bytes than needed", std::string("\x81\x7e\x00\x05hello", 9)},
        {"a frame over 16 MiB, refused on its header alone", zc::test::server_frame_header(op::text, 16 * kMiB + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        WssServer server;
        LogWatch log;
        EventsClientRun client(options_for(server.url()));
        auto peer = server.accept();
        ASSERT_TRUE(peer && peer->handshake_ok());
        peer->upgrade();
        peer->write(c.bytes);
        // The server only waits here, so the client has to end the connection itself, even for the
        // last case, where the announced payload never comes.
        ASSERT_TRUE(peer->wait_closed());
        EXPECT_EQ(peer->bytes_seen_before_close(), 0u);  // the connection is dropped, no close frame sent
        ASSERT_TRUE(log.wait_for(kClosedLine)) << joined(log.lines());
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 3u) << joined(lines);
        EXPECT_TRUE(lines[1].starts_with(kReadErrorPrefix)) << joined(lines);
    }
}

TEST_F(EventsConnected, AMessageMayHoldSixtyFourMebibytesAndNotOneByteMore) {
    // Exactly 64 MiB in four frames of exactly 16 MiB: read and handled.
    const std::string head = R"({"type":"hello","pad":")";
    const std::string tail = R"("})";
    // The head counts towards the first frame's 16 MiB and the tail towards the last one's, so the
    // filler beside them is shorter by their sizes and the sum stays at 4 * 16 = 64 MiB.
    peer->write(zc::test::server_frame_header(op::text, 16 * kMiB, false) + head);
    peer->write_filler(16 * kMiB - head.size(), 'a');
    for (int k = 0; k < 2; ++k) {
        peer->write(zc::test::server_frame_header(op::continuation, 16 * kMiB, false));
        peer->write_filler(16 * kMiB, 'a');
    }
    peer->write(zc::test::server_frame_header(op::continuation, 16 * kMiB, true));
    peer->write_filler(16 * kMiB - tail.size(), 'a');
    peer->write(tail);
    // This line comes only if the four frames were joined and read as one hello message, so it
    // shows that the limit itself is still allowed.
    ASSERT_TRUE(log.wait_for("[events] канал жив", 20s)) << joined(log.lines());
    // The same again, and one frame of one byte more.
    for (int k = 0; k < 4; ++k) {
        // None of the four frames is marked final, so at 64 MiB the message is still open, and the
        // single byte of the next frame takes it over the limit.
        peer->write(zc::test::server_frame_header(k == 0 ? op::text : op::continuation, 16 * kMiB, false));
        peer->write_filler(16 * kMiB, ' ');
    }
    peer->write(zc::test::server_frame_header(op::continuation, 1, true) + "}");
    ASSERT_TRUE(peer->wait_closed(20s));
    ASSERT_TRUE(log.wait_for(kClosedLine)) << joined(log.lines());
    const auto lines = log.lines();
    // Connected, live channel, read error, closed: the oversized message added no second line for
    // a live channel.
    ASSERT_EQ(lines.size(), 4u) << joined(lines);
    EXPECT_TRUE(lines[2].starts_with(kReadErrorPrefix)) << joined(lines);
}

}  // namespace
