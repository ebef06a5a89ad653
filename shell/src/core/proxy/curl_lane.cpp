#include "core/proxy/curl_lane.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <malloc.h>
#include <unistd.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

#include "core/proxy/answer_head.hpp"
#include "core/proxy/request_setup.hpp"

namespace zc {

namespace net = boost::asio;

namespace {

constexpr int kKeepAliveProbes = 3;
// After a load, memory goes back once the lane has been idle this long; once it has been idle past
// the connections' idle time, the kept connections are closed too (libcurl prunes them only when it
// next has work).
constexpr auto kTrimAfterIdle = std::chrono::seconds(1);
constexpr int kAtOnceRounds = 4;  // libcurl's "again at once" done in place this often, then queued
constexpr std::size_t kSpareHandles = 64;  // per lane; more than that are made anew when needed
// An answer's body is reserved up to this size from its Content-Length, and grows past it as it comes.
constexpr curl_off_t kMaxReserved = 16 * 1024 * 1024;

}  // namespace

struct LaneExchange {
    ConnectionSockets* sockets = nullptr;  // the client's
    std::chrono::steady_clock::time_point deadline;  // the end of the exchange's time
    bool on_reused_connection = false;  // the latest request went out on a kept connection
    bool resent = false;
    CurlEasy easy;
    CurlSlist header_list;
    ForwardRequest request;
    std::string url;  // as handed to curl
    std::function<void(ForwardOutcome)> done;
    std::vector<AnswerHead> heads;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

size_t on_header(char* data, size_t size, size_t count, void* user) {
    take_head_line(static_cast<LaneExchange*>(user)->heads, std::string_view(data, size * count));
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<LaneExchange*>(user);
    if (ex->body.empty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(ex->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
            ex->body.reserve(static_cast<std::size_t>(std::min(length, kMaxReserved)));
        }
    }
    ex->body.append(data, size * count);
    return size * count;
}

// Just before each request goes out (the first, a redirect's, libcurl's own retry).
int on_prerequest(void* user, char* remote_ip, char* local_ip, int remote_port, int local_port) {
    auto* ex = static_cast<LaneExchange*>(user);
    const auto request = ex->sockets->request_on({local_ip, local_port, remote_ip, remote_port});
    ex->on_reused_connection = request.reused;
    // Nothing goes out on a connection the backend has closed: shut, the send fails at once and
    // libcurl takes another connection for the request (and at worst this client a new one).
    if (request.closed_by_peer) ::shutdown(request.fd, SHUT_RDWR);
    return CURL_PREREQFUNC_OK;
}

}  // namespace

CurlLane::CurlLane(net::io_context& ioc, const ForwardingClientOptions& options, std::shared_ptr<X509_STORE> roots, CurlMulti multi)
    : strand_(net::make_strand(ioc)), timer_(strand_), idle_timer_(strand_), exchange_timeout_(options.exchange_timeout),
      idle_connection_time_(options.idle_connection_time), roots_(std::move(roots)), multi_(std::move(multi)) {
    set_up_multi();
}

CurlLane::~CurlLane() {
    closing_ = true;  // libcurl's callbacks during the clean-up arm nothing more
    for (auto& [easy, ex] : exchanges_) curl_multi_remove_handle(multi_.get(), easy);
    exchanges_.clear();
    spare_.clear();
    multi_.reset();  // closes the kept connections, which reports them closed
    for (auto& [fd, watch] : sockets_) release(*watch);
}

void CurlLane::exchange(ForwardRequest request, std::function<void(ForwardOutcome)> done) {
    busy_.fetch_add(1, std::memory_order_relaxed);
    if (runs_here()) {
        // Started in place; an answer ready before this call returns is posted (`done` never
        // runs inside the caller's call).
        ++in_exchange_call_;
        start(std::move(request), std::move(done));
        --in_exchange_call_;
        return;
    }
    net::post(strand_, [self = shared_from_this(), request = std::move(request), done = std::move(done)]() mutable {
        self->start(std::move(request), std::move(done));
    });
}

void CurlLane::set_up_multi() {
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &CurlLane::on_socket);
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &CurlLane::on_timer);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
    // No cap on the kept connections: with one, every exchange above it pays a new TLS handshake.
    curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 0L);
}

void CurlLane::went_idle() {
    if (closing_ || !exchanges_.empty()) return;
    const auto generation = activity_;
    idle_timer_.expires_after(kTrimAfterIdle);
    idle_timer_.async_wait([self = shared_from_this(), generation](boost::system::error_code ec) {
        if (ec || generation != self->activity_) return;
        ::malloc_trim(0);  // freed heap back to the system, not kept for a load that may not come
        self->idle_timer_.expires_after(self->idle_connection_time_);
        self->idle_timer_.async_wait([self, generation](boost::system::error_code ec) {
            if (ec || generation != self->activity_) return;
            self->close_kept_connections();
            ::malloc_trim(0);
        });
    });
}

void CurlLane::close_kept_connections() {
    if (!exchanges_.empty() || connection_sockets_.empty()) return;
    closing_ = true;
    multi_.reset();  // closes the connections, which reports each closed
    for (auto& [fd, watch] : sockets_) release(*watch);
    sockets_.clear();
    closing_ = false;
    deadline_.reset();
    multi_.reset(curl_multi_init());
    if (multi_) set_up_multi();
    spare_.clear();
    spare_.shrink_to_fit();
}

void CurlLane::start(ForwardRequest request, std::function<void(ForwardOutcome)> done) {
    ++activity_;
    auto ex = std::make_unique<LaneExchange>();
    ex->request = std::move(request);
    ex->done = std::move(done);
    ex->sockets = &connection_sockets_;
    ex->deadline = std::chrono::steady_clock::now() + exchange_timeout_;
    ex->easy = take_easy();
    if (!multi_ || !ex->easy || !configure(*ex)) {
        fail_soon(std::move(ex->done), "libcurl: не удалось подготовить запрос");
        return;
    }
    CURL* easy = ex->easy.get();
    exchanges_.emplace(easy, std::move(ex));
    CURLMcode rc = CURLM_OK;
    call_curl([&] { rc = curl_multi_add_handle(multi_.get(), easy); });
    if (rc != CURLM_OK) {
        auto node = exchanges_.extract(easy);
        fail_soon(std::move(node.mapped()->done), curl_multi_strerror(rc));
        return;
    }
    collect_finished();
}

CurlEasy CurlLane::take_easy() {
    if (spare_.empty()) return CurlEasy(curl_easy_init());
    CurlEasy easy = std::move(spare_.back());
    spare_.pop_back();
    return easy;
}

void CurlLane::give_back(CurlEasy easy) {
    if (!easy || closing_) return;
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
    curl_easy_reset(easy.get());
    if (spare_.size() < kSpareHandles) spare_.push_back(std::move(easy));
}

bool CurlLane::configure(LaneExchange& ex) {
    CURL* h = ex.easy.get();
    ex.url = url_for_curl(ex.request.url);
    auto headers = request_header_list(ex.request.headers);
    if (!headers) return false;
    ex.header_list = std::move(*headers);
    bool ok = set_up_request(h, ex.request, ex.url, ex.header_list.get(),
                             RequestSettings{roots_.get(), exchange_timeout_, idle_connection_time_});
    const auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK; };
    set(CURLOPT_PRIVATE, static_cast<void*>(&ex));
    set(CURLOPT_ERRORBUFFER, ex.error);
    set(CURLOPT_SOCKOPTFUNCTION, &CurlLane::on_socket_options);
    set(CURLOPT_SOCKOPTDATA, static_cast<void*>(this));
    set(CURLOPT_CLOSESOCKETFUNCTION, &CurlLane::on_close_socket);
    set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
    set(CURLOPT_PREREQFUNCTION, &on_prerequest);
    set(CURLOPT_PREREQDATA, static_cast<void*>(&ex));
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&ex));
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&ex));
    return ok;
}

void CurlLane::fail_soon(std::function<void(ForwardOutcome)> done, std::string text) {
    net::post(strand_, [self = shared_from_this(), done = std::move(done), text = std::move(text)]() mutable {
        self->busy_.fetch_sub(1, std::memory_order_relaxed);
        done(ForwardFailure{ForwardFailure::Stage::send, std::move(text)});
        if (self->exchanges_.empty()) self->went_idle();
    });
}

int CurlLane::on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
    static_cast<CurlLane*>(user)->update_socket(fd, what);
    return 0;
}

int CurlLane::on_timer(CURLM*, long timeout_ms, void* user) {
    static_cast<CurlLane*>(user)->arm_timer(timeout_ms);
    return 0;
}

int CurlLane::on_socket_options(void* user, curl_socket_t fd, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        auto* lane = static_cast<CurlLane*>(user);
        lane->connection_sockets_.opened(fd);
        // A watch left on this number belonged to a descriptor closed without our knowing.
        if (auto it = lane->sockets_.find(fd); it != lane->sockets_.end()) {
            release(*it->second);
            lane->sockets_.erase(it);
        }
        // libcurl of this age sets idle time and interval itself but not the probe count.
        const int probes = kKeepAliveProbes;
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof(probes));
    }
    return CURL_SOCKOPT_OK;
}

int CurlLane::on_close_socket(void* user, curl_socket_t fd) {
    auto* lane = static_cast<CurlLane*>(user);
    lane->connection_sockets_.closed(fd);
    if (auto it = lane->sockets_.find(fd); it != lane->sockets_.end()) {
        release(*it->second);
        lane->sockets_.erase(it);
    }
    return ::close(fd);
}

void CurlLane::update_socket(curl_socket_t fd, int what) {
    if (what == CURL_POLL_REMOVE) {
        auto it = sockets_.find(fd);
        if (it == sockets_.end()) return;
        // A connection kept for the next exchange keeps its watch: it goes when the connection
        // is closed. Any other descriptor (a resolver's) is closed without telling us.
        if (connection_sockets_.holds(fd)) {
            it->second->wanted = 0;
        } else {
            release(*it->second);
            sockets_.erase(it);
        }
        return;
    }
    if (closing_) return;
    auto& watch = sockets_[fd];
    if (!watch) watch = std::make_shared<Watch>(strand_, fd);
    watch->wanted = what;
    if ((what & CURL_POLL_IN) && watch->readable) {
        // What came while nobody asked is not announced again (the waits are edge-triggered).
        watch->readable = false;
        net::post(strand_, [self = shared_from_this(), watch] {
            if (!watch->gone && (watch->wanted & CURL_POLL_IN)) self->act(watch, CURL_CSELECT_IN);
        });
    }
    arm(watch);
}

void CurlLane::release(Watch& watch) {
    watch.gone = true;
    boost::system::error_code ec;
    watch.descriptor.cancel(ec);
    (void)watch.descriptor.release();
}

void CurlLane::arm(const std::shared_ptr<Watch>& watch) {
    if (!watch->reading && !watch->gone) {
        watch->reading = true;
        watch->descriptor.async_wait(net::posix::descriptor_base::wait_read,
                                     net::bind_executor(strand_, [self = shared_from_this(), watch](auto ec) {
                                         watch->reading = false;
                                         self->on_readable(watch, ec);
                                     }));
    }
    if ((watch->wanted & CURL_POLL_OUT) && !watch->writing && !watch->gone) {
        watch->writing = true;
        watch->descriptor.async_wait(net::posix::descriptor_base::wait_write,
                                     net::bind_executor(strand_, [self = shared_from_this(), watch](auto ec) {
                                         watch->writing = false;
                                         self->on_writable(watch, ec);
                                     }));
    }
}

void CurlLane::on_readable(const std::shared_ptr<Watch>& watch, boost::system::error_code ec) {
    if (watch->gone) return;
    if (ec) {
        if (watch->wanted != 0) act(watch, CURL_CSELECT_ERR);
        return;
    }
    if (!(watch->wanted & CURL_POLL_IN)) {
        watch->readable = true;
        return;  // armed again when libcurl next asks for this socket
    }
    arm(watch);
    act(watch, CURL_CSELECT_IN);
}

void CurlLane::on_writable(const std::shared_ptr<Watch>& watch, boost::system::error_code ec) {
    if (watch->gone || !(watch->wanted & CURL_POLL_OUT)) return;
    if (ec) return act(watch, CURL_CSELECT_ERR);
    arm(watch);  // before libcurl writes, like the read wait
    act(watch, CURL_CSELECT_OUT);
}

void CurlLane::act(const std::shared_ptr<Watch>& watch, int direction) {
    call_curl([&] {
        int running = 0;
        curl_multi_socket_action(multi_.get(), watch->descriptor.native_handle(), direction, &running);
    });
    collect_finished();
}

template <class Call>
void CurlLane::call_curl(Call&& call) {
    ++in_curl_;
    call();
    --in_curl_;
    for (int round = 0; now_wanted_ && in_curl_ == 0 && round < kAtOnceRounds; ++round) {
        now_wanted_ = false;
        ++in_curl_;
        int running = 0;
        curl_multi_socket_action(multi_.get(), CURL_SOCKET_TIMEOUT, 0, &running);
        --in_curl_;
    }
    if (now_wanted_ && in_curl_ == 0) {
        now_wanted_ = false;
        post_timeout();  // asked again and again: the queue lets other work in between
    }
}

void CurlLane::post_timeout() {
    if (now_posted_) return;
    now_posted_ = true;
    net::post(strand_, [self = shared_from_this()] {
        self->now_posted_ = false;
        self->on_timeout();
    });
}

void CurlLane::arm_timer(long timeout_ms) {
    if (timeout_ms < 0 || closing_) {
        deadline_.reset();  // a wait still armed finds no deadline and does nothing
        return;
    }
    if (timeout_ms == 0) {
        deadline_.reset();
        if (in_curl_ > 0) {
            now_wanted_ = true;  // done as soon as the call libcurl is in returns
        } else {
            post_timeout();
        }
        return;
    }
    const auto when = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    deadline_ = when;
    if (timer_armed_ && timer_.expiry() <= when) return;
    start_timer(when);
}

void CurlLane::start_timer(std::chrono::steady_clock::time_point when) {
    timer_.expires_at(when);
    timer_armed_ = true;
    const auto generation = ++timer_generation_;
    timer_.async_wait([self = shared_from_this(), generation](boost::system::error_code ec) {
        if (generation != self->timer_generation_) return;  // replaced by an earlier deadline
        self->timer_armed_ = false;
        if (ec || !self->deadline_) return;
        if (std::chrono::steady_clock::now() < *self->deadline_) return self->start_timer(*self->deadline_);
        self->deadline_.reset();
        self->on_timeout();
    });
}

void CurlLane::on_timeout() {
    call_curl([&] {
        int running = 0;
        curl_multi_socket_action(multi_.get(), CURL_SOCKET_TIMEOUT, 0, &running);
    });
    collect_finished();
}

void CurlLane::collect_finished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        const CURLcode result = msg->data.result;
        curl_multi_remove_handle(multi_.get(), easy);
        auto node = exchanges_.extract(easy);
        if (node.empty()) continue;
        if (resend_on_new_connection(*node.mapped(), result)) {
            exchanges_.insert(std::move(node));
            continue;
        }
        finish(std::move(node.mapped()), result);
    }
}

bool CurlLane::resend_on_new_connection(LaneExchange& ex, CURLcode result) {
    const bool connection_died =
        result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING;
    if (!connection_died || !ex.on_reused_connection || ex.resent || !ex.heads.empty() || !ex.body.empty()) {
        return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ex.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    ex.resent = true;
    ex.error[0] = '\0';
    CURL* h = ex.easy.get();
    return curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
           curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())) == CURLE_OK &&
           curl_multi_add_handle(multi_.get(), h) == CURLM_OK;
}

void CurlLane::finish(std::unique_ptr<LaneExchange> ex, CURLcode result) {
    ForwardOutcome outcome;
    if (result != CURLE_OK) {
        std::string text = ex->error[0] != '\0' ? std::string(ex->error) : curl_easy_strerror(result);
        const auto stage = final_head_came(ex->heads) ? ForwardFailure::Stage::body : ForwardFailure::Stage::send;
        outcome = ForwardFailure{stage, std::move(text)};
    } else if (ex->heads.empty()) {
        outcome = ForwardFailure{ForwardFailure::Stage::send, "ответ без заголовков"};
    } else {
        outcome = final_answer(ex->heads, std::move(ex->body));
    }
    auto done = std::move(ex->done);
    give_back(std::move(ex->easy));
    ex.reset();
    busy_.fetch_sub(1, std::memory_order_relaxed);
    if (in_exchange_call_ > 0) {
        net::post(strand_, [done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
    } else {
        done(std::move(outcome));
    }
    if (exchanges_.empty()) went_idle();
}

}  // namespace zc
