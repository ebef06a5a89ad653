#pragma once
// libcurl's multi interface on Asio: a lane is one multi handle with its own connections, whose
// sockets and timer libcurl watches through the lane's strand, and the exchanges it runs there.
#include <curl/curl.h>
#include <openssl/x509.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/curl_handles.hpp"
#include "core/proxy/forwarding_client.hpp"
#include "core/server/connection_sockets.hpp"

namespace zc {

struct LaneExchange;  // one exchange under way, with its handle, request, heads and body

// One multi handle with its own connections, on its own strand. The client has one per thread of
// the server (each thread runs an io_context of its own), so that libcurl's work (TLS included)
// spreads over both.
class CurlLane final : public std::enable_shared_from_this<CurlLane> {
public:
    CurlLane(boost::asio::io_context& ioc, const ForwardingClientOptions& options, std::shared_ptr<X509_STORE> roots, CurlMulti multi);

    ~CurlLane();

    // Exchanges taken and not yet answered: how the client picks the least busy lane.
    int busy() const { return busy_.load(std::memory_order_relaxed); }

    const boost::asio::strand<boost::asio::io_context::executor_type>& strand() const { return strand_; }
    bool runs_here() const { return strand_.running_in_this_thread(); }

    void exchange(ForwardRequest request, std::function<void(ForwardOutcome)> done);

private:
    void set_up_multi();

    // --- an idle lane gives back what a load left ---

    void went_idle();

    // Only when no exchange is under way: every kept connection was last used before the lane went
    // idle, so each is past its idle time and would never be used again.
    void close_kept_connections();

    struct Watch {
        explicit Watch(boost::asio::any_io_executor ex, curl_socket_t fd) : descriptor(ex, fd) {}
        boost::asio::posix::stream_descriptor descriptor;  // does not own the descriptor: curl closes it
        int wanted = 0;                            // CURL_POLL_IN / OUT bits
        bool reading = false, writing = false;     // a wait is armed
        bool readable = false;                     // input came while libcurl asked for none
        bool gone = false;
    };

    void start(ForwardRequest request, std::function<void(ForwardOutcome)> done);

    CurlEasy take_easy();

    // A finished exchange's handle goes back for the next one with nothing of this exchange left
    // on it: the reset drops every option (headers, method, body, callbacks). What the reset keeps
    // goes first: the cookies its redirects collected, and the list of cookie sources that each
    // exchange's enabling of cookies adds to (kept, it would grow by one entry per exchange).
    void give_back(CurlEasy easy);

    bool configure(LaneExchange& ex);

    void fail_soon(std::function<void(ForwardOutcome)> done, std::string text);

    // --- libcurl's view of the sockets and the timer, all on the strand ---

    static int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*);

    static int on_timer(CURLM*, long timeout_ms, void* user);

    static int on_socket_options(void* user, curl_socket_t fd, curlsocktype purpose);

    // libcurl closes its connections through here, so the watch goes (out of epoll) before the
    // descriptor does.
    static int on_close_socket(void* user, curl_socket_t fd);

    void update_socket(curl_socket_t fd, int what);

    static void release(Watch& watch);

    // The read wait stays armed as long as the watch lives, and is armed again before libcurl reads:
    // input never arrives unwatched, which an edge-triggered wait would miss.
    void arm(const std::shared_ptr<Watch>& watch);

    void on_readable(const std::shared_ptr<Watch>& watch, boost::system::error_code ec);

    void on_writable(const std::shared_ptr<Watch>& watch, boost::system::error_code ec);

    void act(const std::shared_ptr<Watch>& watch, int direction);

    // A call into libcurl. When libcurl asks during it to be called again at once (its 0 ms timer:
    // every new exchange does), that is done right after the call returns, here on the strand,
    // instead of through the io_context's queue, which can mean a hand-off to the other thread.
    template <class Call>
    void call_curl(Call&& call);

    void post_timeout();

    // libcurl moves its deadline often; the timer is re-armed only when the deadline comes earlier,
    // and a wait that ends before the deadline simply waits on. "At once" needs no timer at all.
    void arm_timer(long timeout_ms);

    void start_timer(std::chrono::steady_clock::time_point when);

    void on_timeout();

    void collect_finished();

    // A request that failed on a kept connection before any byte of an answer came (the backend
    // closed it as the request went out, or libcurl's own tries met only closed ones) goes once
    // more, on a new connection, within what is left of the exchange's time.
    bool resend_on_new_connection(LaneExchange& ex, CURLcode result);

    // The answer goes to `done` from here, on this strand: outside libcurl's calls, and no hop
    // through the io_context's queue first.
    void finish(std::unique_ptr<LaneExchange> ex, CURLcode result);

    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    boost::asio::steady_timer timer_;
    boost::asio::steady_timer idle_timer_;
    std::chrono::milliseconds exchange_timeout_;
    std::chrono::seconds idle_connection_time_;
    std::shared_ptr<X509_STORE> roots_;
    ConnectionSockets connection_sockets_;  // before the multi handle, whose connections report to it
    std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> sockets_;  // before the multi handle too
    std::vector<CurlEasy> spare_;            // finished exchanges' handles, reset, for the next ones
    CurlMulti multi_;
    std::map<CURL*, std::unique_ptr<LaneExchange>> exchanges_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;  // libcurl's, if it has one
    std::atomic<int> busy_{0};
    bool timer_armed_ = false;
    bool now_posted_ = false;
    bool now_wanted_ = false;  // libcurl asked for its 0 ms timer during a call into it
    int in_curl_ = 0;          // calls into libcurl under way on this strand
    int in_exchange_call_ = 0;  // exchange() called on this strand is under way
    bool closing_ = false;
    std::uint64_t timer_generation_ = 0;
    std::uint64_t activity_ = 0;  // exchanges started: an idle wait that sees it change does nothing
};

}  // namespace zc
