#include "core/proxy/forwarding_client.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <malloc.h>
#include <unistd.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/string.hpp>
#include <atomic>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/proxy/proxy_headers.hpp"
#include "core/server/connection_sockets.hpp"
#include "core/server/proxy_server.hpp"

namespace zc {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;

constexpr long kMaxRedirects = 10;
constexpr long kKeepAliveSeconds = 15;
constexpr int kKeepAliveProbes = 3;
// After a load, memory goes back once the lane has been idle this long; once it has been idle past
// the connections' idle time, the kept connections are closed too (libcurl prunes them only when it
// next has work).
constexpr auto kTrimAfterIdle = std::chrono::seconds(1);
constexpr int kAtOnceRounds = 4;  // libcurl's "again at once" done in place this often, then queued
constexpr std::size_t kSpareHandles = 64;  // per lane; more than that are made anew when needed
// An answer's body is reserved up to this size from its Content-Length, and grows past it as it comes.
constexpr curl_off_t kMaxReserved = 16 * 1024 * 1024;

struct CurlEasyFree {
    void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};
struct CurlMultiFree {
    void operator()(CURLM* h) const noexcept { curl_multi_cleanup(h); }
};
struct CurlSlistFree {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiFree>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistFree>;

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct StoreFree {
    void operator()(X509_STORE* s) const noexcept { X509_STORE_free(s); }
};
using CertStore = std::unique_ptr<X509_STORE, StoreFree>;

// The roots parsed once. Handing libcurl the PEM instead would have it parse the whole set again
// for every new connection (tens of milliseconds for the public web roots), on the strand.
CertStore parse_roots(std::string_view pem, int& count) {
    count = 0;
    CertStore store(X509_STORE_new());
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!store || bio == nullptr) {
        BIO_free(bio);
        return nullptr;
    }
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store.get(), cert) == 1) ++count;
        X509_free(cert);
    }
    ERR_clear_error();  // the end of the text reads as an error
    BIO_free(bio);
    return store;
}

// Every new TLS connection verifies against the client's roots and nothing else.
CURLcode use_roots(CURL*, void* ssl_ctx, void* store) {
    auto* roots = static_cast<X509_STORE*>(store);
    X509_STORE_up_ref(roots);
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), roots);
    return CURLE_OK;
}

// Bytes that are no part of a URL (controls, space, non-ASCII) percent-encoded; the rest as it is.
std::string url_for_curl(std::string_view url) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

// One answer's head as the header callback sees it; a redirect followed brings the next.
struct Head {
    unsigned status = 0;
    HeaderList headers;
    bool complete = false;  // its blank line came
    bool has_location = false;
};

unsigned parse_status(std::string_view line) {
    // "HTTP/1.1 200 OK"
    const std::size_t sp = line.find(' ');
    if (sp == line.npos) return 0;
    unsigned code = 0;
    std::size_t i = sp + 1, digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 4; ++i, ++digits) {
        code = code * 10 + static_cast<unsigned>(line[i] - '0');
    }
    return code;
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

struct Exchange {
    ConnectionSockets* sockets = nullptr;  // the client's
    std::chrono::steady_clock::time_point deadline;  // the end of the exchange's time
    bool on_reused_connection = false;  // the latest request went out on a kept connection
    bool resent = false;
    CurlEasy easy;
    CurlSlist header_list;
    ForwardRequest request;
    std::string url;  // as handed to curl
    std::function<void(ForwardOutcome)> done;
    std::vector<Head> heads;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};

    bool final_head_came() const {
        if (heads.empty() || !heads.back().complete) return false;
        const Head& h = heads.back();
        return !(h.status >= 300 && h.status < 400 && h.has_location);
    }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        ex->heads.push_back(Head{parse_status(line), {}, false, false});
        return n;
    }
    if (ex->heads.empty() || line.empty()) return n;
    Head& head = ex->heads.back();
    if (head.complete) return n;  // trailer fields after a chunked body are no part of the head
    if (line == "\r\n" || line == "\n") {
        head.complete = true;
        // An interim answer (100 Continue and the like) is no answer of its own.
        if (head.status >= 100 && head.status < 200 && head.status != 101) ex->heads.pop_back();
        return n;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !head.headers.empty()) {
        // An obsolete folded line continues the previous value.
        head.headers.back().second += ' ';
        head.headers.back().second += trim_ows(line);
        return n;
    }
    const std::size_t colon = line.find(':');
    if (colon == line.npos) return n;
    std::string name(line.substr(0, colon));
    std::string value(trim_ows(line.substr(colon + 1)));
    if (beast::iequals(name, "location")) head.has_location = true;
    head.headers.emplace_back(std::move(name), std::move(value));
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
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
    auto* ex = static_cast<Exchange*>(user);
    const auto request = ex->sockets->request_on({local_ip, local_port, remote_ip, remote_port});
    ex->on_reused_connection = request.reused;
    // Nothing goes out on a connection the backend has closed: shut, the send fails at once and
    // libcurl takes another connection for the request (and at worst this client a new one).
    if (request.closed_by_peer) ::shutdown(request.fd, SHUT_RDWR);
    return CURL_PREREQFUNC_OK;
}

// One multi handle with its own connections, on its own strand. The client has one per thread of
// the server's io_context, so that libcurl's work (TLS included) spreads over both.
class Lane final : public std::enable_shared_from_this<Lane> {
public:
    Lane(net::io_context& ioc, const ForwardingClientOptions& options, std::shared_ptr<X509_STORE> roots, CurlMulti multi)
        : strand_(net::make_strand(ioc)), timer_(strand_), idle_timer_(strand_), exchange_timeout_(options.exchange_timeout),
          idle_connection_time_(options.idle_connection_time), roots_(std::move(roots)), multi_(std::move(multi)) {
        set_up_multi();
    }

    ~Lane() {
        closing_ = true;  // libcurl's callbacks during the clean-up arm nothing more
        for (auto& [easy, ex] : exchanges_) curl_multi_remove_handle(multi_.get(), easy);
        exchanges_.clear();
        spare_.clear();
        multi_.reset();  // closes the kept connections, which reports them closed
        for (auto& [fd, watch] : sockets_) release(*watch);
    }

    // Exchanges taken and not yet answered: how the client picks the least busy lane.
    int busy() const { return busy_.load(std::memory_order_relaxed); }

    const net::strand<net::io_context::executor_type>& strand() const { return strand_; }
    bool runs_here() const { return strand_.running_in_this_thread(); }

    void exchange(ForwardRequest request, std::function<void(ForwardOutcome)> done) {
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

private:
    void set_up_multi() {
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &Lane::on_socket);
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &Lane::on_timer);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
        curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
        // No cap on the kept connections: with one, every exchange above it pays a new TLS handshake.
        curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 0L);
    }

    // --- an idle lane gives back what a load left ---

    void went_idle() {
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

    // Only when no exchange is under way: every kept connection was last used before the lane went
    // idle, so each is past its idle time and would never be used again.
    void close_kept_connections() {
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

    struct Watch {
        explicit Watch(net::any_io_executor ex, curl_socket_t fd) : descriptor(ex, fd) {}
        net::posix::stream_descriptor descriptor;  // does not own the descriptor: curl closes it
        int wanted = 0;                            // CURL_POLL_IN / OUT bits
        bool reading = false, writing = false;     // a wait is armed
        bool readable = false;                     // input came while libcurl asked for none
        bool gone = false;
    };

    void start(ForwardRequest request, std::function<void(ForwardOutcome)> done) {
        ++activity_;
        auto ex = std::make_unique<Exchange>();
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

    CurlEasy take_easy() {
        if (spare_.empty()) return CurlEasy(curl_easy_init());
        CurlEasy easy = std::move(spare_.back());
        spare_.pop_back();
        return easy;
    }

    // A finished exchange's handle goes back for the next one with nothing of this exchange left
    // on it: the reset drops every option (headers, method, body, callbacks). What the reset keeps
    // goes first: the cookies its redirects collected, and the list of cookie sources that each
    // exchange's enabling of cookies adds to (kept, it would grow by one entry per exchange).
    void give_back(CurlEasy easy) {
        if (!easy || closing_) return;
        curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
        curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
        curl_easy_reset(easy.get());
        if (spare_.size() < kSpareHandles) spare_.push_back(std::move(easy));
    }

    bool configure(Exchange& ex) {
        CURL* h = ex.easy.get();
        const ForwardRequest& r = ex.request;
        ex.url = url_for_curl(r.url);
        bool has_expect = false, has_content_type = false;
        curl_slist* list = nullptr;
        std::string line;
        for (const auto& [name, value] : r.headers) {
            has_expect = has_expect || beast::iequals(name, "expect");
            has_content_type = has_content_type || beast::iequals(name, "content-type");
            // "name;" is how libcurl is told to send a header with an empty value.
            line.assign(name);
            if (value.empty()) {
                line += ';';
            } else {
                line += ": ";
                line += value;
            }
            curl_slist* next = curl_slist_append(list, line.c_str());
            if (next == nullptr) {
                curl_slist_free_all(list);
                return false;
            }
            list = next;
        }
        // Headers libcurl would add on its own (a POST gets a form content type even without a
        // body); the proxy sends only the browser's.
        if (!has_expect) list = curl_slist_append(list, "Expect:");
        if (!has_content_type) list = curl_slist_append(list, "Content-Type:");
        ex.header_list.reset(list);

        bool ok = true;
        const auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK; };
        set(CURLOPT_PRIVATE, static_cast<void*>(&ex));
        set(CURLOPT_ERRORBUFFER, ex.error);
        set(CURLOPT_URL, ex.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        // The given roots only: no CA file or directory of the system's.
        set(CURLOPT_CAINFO, static_cast<char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<char*>(nullptr));
        set(CURLOPT_SSL_CTX_FUNCTION, &use_roots);
        set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(roots_.get()));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, kMaxRedirects);
        set(CURLOPT_COOKIEFILE, "");  // this exchange's own cookies, for the redirects it follows
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(exchange_timeout_.count()));
        set(CURLOPT_MAXAGE_CONN, static_cast<long>(idle_connection_time_.count()));
        set(CURLOPT_TCP_KEEPALIVE, 1L);
        set(CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
        set(CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
        set(CURLOPT_SOCKOPTFUNCTION, &Lane::on_socket_options);
        set(CURLOPT_SOCKOPTDATA, static_cast<void*>(this));
        set(CURLOPT_CLOSESOCKETFUNCTION, &Lane::on_close_socket);
        set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
        set(CURLOPT_PREREQFUNCTION, &on_prerequest);
        set(CURLOPT_PREREQDATA, static_cast<void*>(&ex));
        set(CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        set(CURLOPT_HTTPHEADER, ex.header_list.get());
        set(CURLOPT_HEADERFUNCTION, &on_header);
        set(CURLOPT_HEADERDATA, static_cast<void*>(&ex));
        set(CURLOPT_WRITEFUNCTION, &on_body);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&ex));

        const std::string& method = r.method;
        if (method == "HEAD") {
            set(CURLOPT_NOBODY, 1L);
        } else if (method == "POST") {
            set(CURLOPT_POST, 1L);
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            set(CURLOPT_POSTFIELDS, r.body.data());
        } else {
            // By name always: a body alone would make libcurl send a POST, even for a GET.
            set(CURLOPT_CUSTOMREQUEST, method.c_str());
            if (!r.body.empty()) {
                set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
                set(CURLOPT_POSTFIELDS, r.body.data());
                // A 301 or 302 keeps such a method and its body; only POST turns into GET there.
                set(CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
            }
        }
        return ok;
    }

    void fail_soon(std::function<void(ForwardOutcome)> done, std::string text) {
        net::post(strand_, [self = shared_from_this(), done = std::move(done), text = std::move(text)]() mutable {
            self->busy_.fetch_sub(1, std::memory_order_relaxed);
            done(ForwardFailure{ForwardFailure::Stage::send, std::move(text)});
            if (self->exchanges_.empty()) self->went_idle();
        });
    }

    // --- libcurl's view of the sockets and the timer, all on the strand ---

    static int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
        static_cast<Lane*>(user)->update_socket(fd, what);
        return 0;
    }

    static int on_timer(CURLM*, long timeout_ms, void* user) {
        static_cast<Lane*>(user)->arm_timer(timeout_ms);
        return 0;
    }

    static int on_socket_options(void* user, curl_socket_t fd, curlsocktype purpose) {
        if (purpose == CURLSOCKTYPE_IPCXN) {
            auto* lane = static_cast<Lane*>(user);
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

    // libcurl closes its connections through here, so the watch goes (out of epoll) before the
    // descriptor does.
    static int on_close_socket(void* user, curl_socket_t fd) {
        auto* lane = static_cast<Lane*>(user);
        lane->connection_sockets_.closed(fd);
        if (auto it = lane->sockets_.find(fd); it != lane->sockets_.end()) {
            release(*it->second);
            lane->sockets_.erase(it);
        }
        return ::close(fd);
    }

    void update_socket(curl_socket_t fd, int what) {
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

    static void release(Watch& watch) {
        watch.gone = true;
        boost::system::error_code ec;
        watch.descriptor.cancel(ec);
        (void)watch.descriptor.release();
    }

    // The read wait stays armed as long as the watch lives, and is armed again before libcurl reads:
    // input never arrives unwatched, which an edge-triggered wait would miss.
    void arm(const std::shared_ptr<Watch>& watch) {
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

    void on_readable(const std::shared_ptr<Watch>& watch, boost::system::error_code ec) {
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

    void on_writable(const std::shared_ptr<Watch>& watch, boost::system::error_code ec) {
        if (watch->gone || !(watch->wanted & CURL_POLL_OUT)) return;
        if (ec) return act(watch, CURL_CSELECT_ERR);
        arm(watch);  // before libcurl writes, like the read wait
        act(watch, CURL_CSELECT_OUT);
    }

    void act(const std::shared_ptr<Watch>& watch, int direction) {
        call_curl([&] {
            int running = 0;
            curl_multi_socket_action(multi_.get(), watch->descriptor.native_handle(), direction, &running);
        });
        collect_finished();
    }

    // A call into libcurl. When libcurl asks during it to be called again at once (its 0 ms timer:
    // every new exchange does), that is done right after the call returns, here on the strand,
    // instead of through the io_context's queue, which can mean a hand-off to the other thread.
    template <class Call>
    void call_curl(Call&& call) {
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

    void post_timeout() {
        if (now_posted_) return;
        now_posted_ = true;
        net::post(strand_, [self = shared_from_this()] {
            self->now_posted_ = false;
            self->on_timeout();
        });
    }

    // libcurl moves its deadline often; the timer is re-armed only when the deadline comes earlier,
    // and a wait that ends before the deadline simply waits on. "At once" needs no timer at all.
    void arm_timer(long timeout_ms) {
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

    void start_timer(std::chrono::steady_clock::time_point when) {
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

    void on_timeout() {
        call_curl([&] {
            int running = 0;
            curl_multi_socket_action(multi_.get(), CURL_SOCKET_TIMEOUT, 0, &running);
        });
        collect_finished();
    }

    void collect_finished() {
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

    // A request that failed on a kept connection before any byte of an answer came (the backend
    // closed it as the request went out, or libcurl's own tries met only closed ones) goes once
    // more, on a new connection, within what is left of the exchange's time.
    bool resend_on_new_connection(Exchange& ex, CURLcode result) {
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

    // The answer goes to `done` from here, on this strand: outside libcurl's calls, and no hop
    // through the io_context's queue first.
    void finish(std::unique_ptr<Exchange> ex, CURLcode result) {
        ForwardOutcome outcome;
        if (result != CURLE_OK) {
            std::string text = ex->error[0] != '\0' ? std::string(ex->error) : curl_easy_strerror(result);
            const auto stage = ex->final_head_came() ? ForwardFailure::Stage::body : ForwardFailure::Stage::send;
            outcome = ForwardFailure{stage, std::move(text)};
        } else if (ex->heads.empty()) {
            outcome = ForwardFailure{ForwardFailure::Stage::send, "ответ без заголовков"};
        } else {
            ForwardResponse response;
            for (std::size_t i = 0; i + 1 < ex->heads.size(); ++i) {
                for (auto& [name, value] : ex->heads[i].headers) {
                    if (beast::iequals(name, "set-cookie")) response.redirect_set_cookies.push_back(std::move(value));
                }
            }
            response.status = ex->heads.back().status;
            response.headers = std::move(ex->heads.back().headers);
            response.body = std::move(ex->body);
            outcome = std::move(response);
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

    net::strand<net::io_context::executor_type> strand_;
    net::steady_timer timer_;
    net::steady_timer idle_timer_;
    std::chrono::milliseconds exchange_timeout_;
    std::chrono::seconds idle_connection_time_;
    std::shared_ptr<X509_STORE> roots_;
    ConnectionSockets connection_sockets_;  // before the multi handle, whose connections report to it
    std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> sockets_;  // before the multi handle too
    std::vector<CurlEasy> spare_;            // finished exchanges' handles, reset, for the next ones
    CurlMulti multi_;
    std::map<CURL*, std::unique_ptr<Exchange>> exchanges_;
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

class CurlForwardingClient final : public ForwardingClient {
public:
    explicit CurlForwardingClient(std::vector<std::shared_ptr<Lane>> lanes) : lanes_(std::move(lanes)) {}

    void exchange(ForwardRequest request, std::function<void(ForwardOutcome)> done) override {
        // The lane whose strand the caller is on; from elsewhere the least busy one (when all are
        // idle, the first, so one exchange after another keeps using the same kept connection).
        Lane* pick = lanes_.front().get();
        for (const auto& lane : lanes_) {
            if (lane->runs_here()) return lane->exchange(std::move(request), std::move(done));
            if (lane->busy() < pick->busy()) pick = lane.get();
        }
        pick->exchange(std::move(request), std::move(done));
    }

    // Browser connections take turns over the lanes.
    net::strand<net::io_context::executor_type> connection_strand() override {
        return lanes_[next_lane_.fetch_add(1, std::memory_order_relaxed) % lanes_.size()]->strand();
    }

private:
    std::vector<std::shared_ptr<Lane>> lanes_;
    std::atomic<std::size_t> next_lane_{0};
};

}  // namespace

Result<std::shared_ptr<ForwardingClient>> make_forwarding_client(net::io_context& ioc,
                                                                ForwardingClientOptions options) {
    int certificates = 0;
    CertStore roots = parse_roots(options.trusted_roots_pem, certificates);
    if (!roots) return Error{"не удалось создать хранилище сертификатов"};
    if (certificates == 0) return Error{"в наборе корневых сертификатов нет ни одного сертификата"};
    if (!curl_ready()) return Error{"libcurl не инициализирован"};
    std::shared_ptr<X509_STORE> shared_roots(roots.release(), X509_STORE_free);
    std::vector<std::shared_ptr<Lane>> lanes;
    for (int i = 0; i < kServerWorkers; ++i) {
        CurlMulti multi(curl_multi_init());
        if (!multi) return Error{"libcurl: curl_multi_init не удался"};
        lanes.push_back(std::make_shared<Lane>(ioc, options, shared_roots, std::move(multi)));
    }
    return std::shared_ptr<ForwardingClient>(std::make_shared<CurlForwardingClient>(std::move(lanes)));
}

}  // namespace zc
