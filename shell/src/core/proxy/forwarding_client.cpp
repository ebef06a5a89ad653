#include "core/proxy/forwarding_client.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <map>
#include <optional>

#include "core/server/connection_sockets.hpp"
#include "core/proxy/proxy_headers.hpp"

namespace zc {
namespace {

namespace net = boost::asio;

constexpr long kMaxRedirects = 10;
constexpr long kIdleConnectionSeconds = 90;
constexpr long kKeepAliveSeconds = 15;
constexpr int kKeepAliveProbes = 3;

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
    if (ascii_lower(name) == "location") head.has_location = true;
    head.headers.emplace_back(std::move(name), std::move(value));
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    ex->body.append(data, size * count);
    return size * count;
}

int on_socket_options(void* sockets, curl_socket_t fd, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        static_cast<ConnectionSockets*>(sockets)->opened(fd);
        // libcurl of this age sets idle time and interval itself but not the probe count.
        const int probes = kKeepAliveProbes;
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof(probes));
    }
    return CURL_SOCKOPT_OK;
}

int on_close_socket(void* sockets, curl_socket_t fd) {
    static_cast<ConnectionSockets*>(sockets)->closed(fd);
    return ::close(fd);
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

class CurlForwardingClient final : public ForwardingClient,
                                   public std::enable_shared_from_this<CurlForwardingClient> {
public:
    CurlForwardingClient(net::io_context& ioc, ForwardingClientOptions options, CertStore roots, CurlMulti multi)
        : ioc_(ioc), strand_(net::make_strand(ioc)), timer_(strand_), options_(std::move(options)),
          roots_(std::move(roots)), multi_(std::move(multi)) {
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &CurlForwardingClient::on_socket);
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &CurlForwardingClient::on_timer);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
        curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
        curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 256L);
    }

    ~CurlForwardingClient() override {
        closing_ = true;  // libcurl's callbacks during the clean-up arm nothing more
        for (auto& [easy, ex] : exchanges_) curl_multi_remove_handle(multi_.get(), easy);
        exchanges_.clear();
        multi_.reset();  // may still report sockets as removed
        for (auto& [fd, watch] : sockets_) release(*watch);
    }

    void exchange(ForwardRequest request, std::function<void(ForwardOutcome)> done) override {
        net::post(strand_, [self = shared_from_this(), request = std::move(request), done = std::move(done)]() mutable {
            self->start(std::move(request), std::move(done));
        });
    }

private:
    struct Watch {
        explicit Watch(net::any_io_executor ex, curl_socket_t fd) : descriptor(ex, fd) {}
        net::posix::stream_descriptor descriptor;  // does not own the descriptor: curl closes it
        int wanted = 0;                            // CURL_POLL_IN / OUT bits
        bool reading = false, writing = false;     // a wait is armed
        bool gone = false;
    };

    void start(ForwardRequest request, std::function<void(ForwardOutcome)> done) {
        auto ex = std::make_unique<Exchange>();
        ex->request = std::move(request);
        ex->done = std::move(done);
        ex->sockets = &connection_sockets_;
        ex->deadline = std::chrono::steady_clock::now() + options_.exchange_timeout;
        ex->easy.reset(curl_easy_init());
        if (!ex->easy || !configure(*ex)) {
            fail_soon(std::move(ex->done), "libcurl: не удалось подготовить запрос");
            return;
        }
        CURL* easy = ex->easy.get();
        exchanges_.emplace(easy, std::move(ex));
        if (const CURLMcode rc = curl_multi_add_handle(multi_.get(), easy); rc != CURLM_OK) {
            auto node = exchanges_.extract(easy);
            fail_soon(std::move(node.mapped()->done), curl_multi_strerror(rc));
        }
    }

    bool configure(Exchange& ex) {
        CURL* h = ex.easy.get();
        const ForwardRequest& r = ex.request;
        ex.url = url_for_curl(r.url);
        bool has_expect = false, has_content_type = false;
        curl_slist* list = nullptr;
        for (const auto& [name, value] : r.headers) {
            const std::string lower = ascii_lower(name);
            has_expect = has_expect || lower == "expect";
            has_content_type = has_content_type || lower == "content-type";
            // "name;" is how libcurl is told to send a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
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
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(options_.exchange_timeout.count()));
        set(CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
        set(CURLOPT_TCP_KEEPALIVE, 1L);
        set(CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
        set(CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
        set(CURLOPT_SOCKOPTFUNCTION, &on_socket_options);
        set(CURLOPT_SOCKOPTDATA, static_cast<void*>(ex.sockets));
        set(CURLOPT_CLOSESOCKETFUNCTION, &on_close_socket);
        set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(ex.sockets));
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
        net::post(ioc_, [done = std::move(done), text = std::move(text)]() mutable {
            done(ForwardFailure{ForwardFailure::Stage::send, std::move(text)});
        });
    }

    // --- libcurl's view of the sockets and the timer, all on the strand ---

    static int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
        static_cast<CurlForwardingClient*>(user)->update_socket(fd, what);
        return 0;
    }

    static int on_timer(CURLM*, long timeout_ms, void* user) {
        static_cast<CurlForwardingClient*>(user)->arm_timer(timeout_ms);
        return 0;
    }

    void update_socket(curl_socket_t fd, int what) {
        if (what == CURL_POLL_REMOVE) {
            if (auto it = sockets_.find(fd); it != sockets_.end()) {
                release(*it->second);
                sockets_.erase(it);
            }
            return;
        }
        if (closing_) return;
        auto& watch = sockets_[fd];
        if (!watch) watch = std::make_shared<Watch>(strand_, fd);
        watch->wanted = what;
        arm(watch);
    }

    static void release(Watch& watch) {
        watch.gone = true;
        boost::system::error_code ec;
        watch.descriptor.cancel(ec);
        (void)watch.descriptor.release();
    }

    void arm(const std::shared_ptr<Watch>& watch) {
        if ((watch->wanted & CURL_POLL_IN) && !watch->reading) {
            watch->reading = true;
            watch->descriptor.async_wait(net::posix::descriptor_base::wait_read,
                                         net::bind_executor(strand_, [self = shared_from_this(), watch](auto ec) {
                                             watch->reading = false;
                                             self->on_ready(watch, ec, CURL_CSELECT_IN);
                                         }));
        }
        if ((watch->wanted & CURL_POLL_OUT) && !watch->writing) {
            watch->writing = true;
            watch->descriptor.async_wait(net::posix::descriptor_base::wait_write,
                                         net::bind_executor(strand_, [self = shared_from_this(), watch](auto ec) {
                                             watch->writing = false;
                                             self->on_ready(watch, ec, CURL_CSELECT_OUT);
                                         }));
        }
    }

    void on_ready(const std::shared_ptr<Watch>& watch, boost::system::error_code ec, int direction) {
        if (watch->gone) return;
        const int wanted_bit = direction == CURL_CSELECT_IN ? CURL_POLL_IN : CURL_POLL_OUT;
        if (!(watch->wanted & wanted_bit)) return;  // no longer asked for; the other wait may be
        const curl_socket_t fd = watch->descriptor.native_handle();
        int running = 0;
        curl_multi_socket_action(multi_.get(), fd, ec ? CURL_CSELECT_ERR : direction, &running);
        collect_finished();
        if (!watch->gone) arm(watch);
    }

    // libcurl moves its deadline often; the timer is re-armed only when the deadline comes earlier,
    // and a wait that ends before the deadline simply waits on.
    void arm_timer(long timeout_ms) {
        if (timeout_ms < 0 || closing_) {
            deadline_.reset();  // a wait still armed finds no deadline and does nothing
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
            int running = 0;
            curl_multi_socket_action(self->multi_.get(), CURL_SOCKET_TIMEOUT, 0, &running);
            self->collect_finished();
        });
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
                for (const auto& [name, value] : ex->heads[i].headers) {
                    if (ascii_lower(name) == "set-cookie") response.redirect_set_cookies.push_back(value);
                }
            }
            response.status = ex->heads.back().status;
            response.headers = std::move(ex->heads.back().headers);
            response.body = std::move(ex->body);
            outcome = std::move(response);
        }
        net::post(ioc_, [done = std::move(ex->done), outcome = std::move(outcome)]() mutable {
            done(std::move(outcome));
        });
    }

    net::io_context& ioc_;
    net::strand<net::io_context::executor_type> strand_;
    net::steady_timer timer_;
    ForwardingClientOptions options_;
    CertStore roots_;
    ConnectionSockets connection_sockets_;  // before the multi handle, whose connections report to it
    CurlMulti multi_;
    std::map<CURL*, std::unique_ptr<Exchange>> exchanges_;
    std::map<curl_socket_t, std::shared_ptr<Watch>> sockets_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;  // libcurl's, if it has one
    bool timer_armed_ = false;
    bool closing_ = false;
    std::uint64_t timer_generation_ = 0;
};

}  // namespace

Result<std::shared_ptr<ForwardingClient>> make_forwarding_client(net::io_context& ioc,
                                                                ForwardingClientOptions options) {
    int certificates = 0;
    CertStore roots = parse_roots(options.trusted_roots_pem, certificates);
    if (!roots) return Error{"не удалось создать хранилище сертификатов"};
    if (certificates == 0) return Error{"в наборе корневых сертификатов нет ни одного сертификата"};
    if (!curl_ready()) return Error{"libcurl не инициализирован"};
    CurlMulti multi(curl_multi_init());
    if (!multi) return Error{"libcurl: curl_multi_init не удался"};
    return std::shared_ptr<ForwardingClient>(
        std::make_shared<CurlForwardingClient>(ioc, std::move(options), std::move(roots), std::move(multi)));
}

}  // namespace zc
