#include "core/server/proxy_server.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/system_error.hpp>
#include <cerrno>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/background_thread.hpp"
#include "core/base/result.hpp"
#include "core/log/log.hpp"
#include "core/proxy/forwarding_client.hpp"
#include "core/server/http_connection.hpp"

namespace zc {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Strand = net::strand<net::io_context::executor_type>;

constexpr auto kAcceptRetryPause = std::chrono::seconds(1);  // after a failed accept (say, no descriptors)
constexpr auto kStopWait = std::chrono::seconds(1);

// IPv4 127.0.0.1 only, not inherited by programs the shell starts. SO_REUSEADDR lets a restarted
// copy bind while old connections sit in TIME_WAIT; on Linux it never lets two sockets listen on
// one port (that would be SO_REUSEPORT, which is never set).
Result<tcp::acceptor> open_listening_socket(const Strand& strand, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error{std::system_category().message(errno)};
    tcp::acceptor acceptor(strand);
    boost::system::error_code ec;
    acceptor.assign(tcp::v4(), fd, ec);
    if (ec) {
        ::close(fd);
        return Error{ec.message()};
    }
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
    if (!ec) acceptor.listen(kListenBacklog, ec);
    if (ec) return Error{ec.message()};
    return acceptor;
}

class Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(net::io_context& ioc, Strand strand, tcp::acceptor acceptor, std::uint16_t port,
             std::shared_ptr<const ServerContext> context, std::function<void()> serving_ended)
        : ioc_(ioc),
          strand_(std::move(strand)),
          acceptor_(std::move(acceptor)),
          port_(port),
          retry_(strand_),
          context_(std::move(context)),
          serving_ended_(std::move(serving_ended)) {}

    void run() { net::dispatch(strand_, [self = shared_from_this()] { self->accept(); }); }

    // Each of these runs on the strand from any thread and waits (briefly) until it is done, so the
    // port is free (or taken again) when it returns.
    // While it does not listen, nothing else holds the listener: it holds itself until it listens
    // again or serving ends.
    void stop() {
        on_strand_and_wait([](Listener& l) {
            l.close_socket();
            l.paused_self_ = l.shared_from_this();
        });
    }
    void listen_again() {
        on_strand_and_wait([](Listener& l) {
            l.reopen();
            l.paused_self_.reset();
        });
    }
    void stop_serving() {
        on_strand_and_wait([](Listener& l) {
            l.close_socket();
            l.end_serving();
            l.paused_self_.reset();
        });
    }

private:
    template <class Action>
    void on_strand_and_wait(Action action) {
        if (strand_.running_in_this_thread()) return action(*this);
        if (ioc_.stopped()) return;
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        net::post(strand_, [self = shared_from_this(), done, action] {
            action(*self);
            done->set_value();
        });
        finished.wait_for(kStopWait);
    }

    // Each socket has its own accept loop; an answer for a socket closed since is dropped.
    void accept() {
        acceptor_.async_accept(connection_strand(), [self = shared_from_this(), socket_number = socket_number_](
                                                           boost::system::error_code ec, tcp::socket socket) {
            if (socket_number == self->socket_number_) self->on_accept(ec, std::move(socket));
        });
    }

    // A connection runs on the strand of the forwarding client's part that does its exchanges.
    Strand connection_strand() {
        if (AppStatePtr state = context_->state.lock(); state && state->client) return state->client->connection_strand();
        return net::make_strand(ioc_);
    }

    void on_accept(boost::system::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec == net::error::connection_aborted || ec == net::error::connection_reset) return accept();
        if (ec) {
            // Out of descriptors or memory for a moment: wait instead of spinning, then go on.
            retry_.expires_after(kAcceptRetryPause);
            retry_.async_wait([self = shared_from_this()](boost::system::error_code waited) {
                if (!waited && self->acceptor_.is_open()) self->accept();
            });
            return;
        }
        ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
        // An answer's last segment goes out at once, not after the browser's acknowledgement.
        boost::system::error_code nodelay;
        socket.set_option(tcp::no_delay(true), nodelay);
        start_http_connection(std::move(socket), context_);
        accept();
    }

    void close_socket() {
        ++socket_number_;
        boost::system::error_code ec;
        acceptor_.close(ec);
        retry_.cancel();
    }

    void reopen() {
        if (acceptor_.is_open()) return;
        auto acceptor = open_listening_socket(strand_, port_);
        if (!acceptor) {
            report("[proxy] порт " + std::to_string(port_) + " занят: " + acceptor.error().text);
            return;
        }
        acceptor_ = std::move(*acceptor);
        ++socket_number_;
        accept();
    }

    void end_serving() {
        if (auto ended = std::exchange(serving_ended_, nullptr)) ended();
    }

    net::io_context& ioc_;
    Strand strand_;
    tcp::acceptor acceptor_;
    std::uint16_t port_;
    unsigned socket_number_ = 0;
    net::steady_timer retry_;
    std::shared_ptr<const ServerContext> context_;
    std::function<void()> serving_ended_;
    std::shared_ptr<Listener> paused_self_;
};

// The forwarding client runs on the server's io_context, so whoever holds the client (through
// AppState) keeps that io_context too; the client goes first.
std::shared_ptr<ForwardingClient> client_keeping(std::shared_ptr<ForwardingClient> client, std::shared_ptr<void> owner) {
    struct Holder {
        std::shared_ptr<void> owner;
        std::shared_ptr<ForwardingClient> client;
    };
    auto holder = std::make_shared<Holder>(Holder{std::move(owner), std::move(client)});
    ForwardingClient* raw = holder->client.get();
    return {std::move(holder), raw};
}

// One io_context per thread, each run by that thread alone: a browser connection, its forwarding
// lane and the lane's backend connections live on one loop, so their steps never wait for or wake
// the other thread. The I/O driver and the timers are made now (Asio makes them on first use), so a
// runtime that cannot have them fails to build here rather than later.
struct ServerRuntime {
    std::vector<std::unique_ptr<net::io_context>> loops;
    ServerRuntime() {
        for (int i = 0; i < kServerWorkers; ++i) {
            loops.push_back(std::make_unique<net::io_context>(1));
            net::steady_timer timers(*loops.back());
        }
    }
    std::vector<net::io_context*> contexts() const {
        std::vector<net::io_context*> all;
        for (const auto& loop : loops) all.push_back(loop.get());
        return all;
    }
};

std::string exception_text(const std::exception& e) {
    if (auto* s = dynamic_cast<const boost::system::system_error*>(&e)) return s->code().message();
    if (auto* s = dynamic_cast<const std::system_error*>(&e)) return s->code().message();
    return e.what();
}

// A handler that throws must not end the thread (and with it the process): what it was doing is
// lost, the report says why, and the loop goes on. Asio lets run() be called again after a throw.
void run_guarded(net::io_context& ioc) {
    for (;;) {
        try {
            ioc.run();
            return;
        } catch (const std::exception& e) {
            report("[proxy] сбой обработчика: " + exception_text(e));
        } catch (...) {
            report("[proxy] сбой обработчика");
        }
    }
}

}  // namespace

AppStatePtr run_proxy_server(ProxyReadySender ready, const ServerOptions& options, const std::vector<net::io_context*>& loops,
                             std::shared_ptr<void> keep_alive, std::function<void()> serving_ended) {
    net::io_context& ioc = *loops.front();
    Strand strand = net::make_strand(ioc);
    auto acceptor = open_listening_socket(strand, options.port);
    if (!acceptor) {
        report("[proxy] порт " + std::to_string(options.port) + " занят: " + acceptor.error().text);
        ready.send(nullptr);
        return nullptr;
    }
    boost::system::error_code ec;
    const std::uint16_t port = acceptor->local_endpoint(ec).port();

    auto client = make_forwarding_client(loops, {options.trusted_roots_pem, options.request_timeout});
    if (!client) {
        report("[proxy] клиент: " + client.error().text);
        ready.send(nullptr);
        return nullptr;  // the listening socket closes here: the port is free again
    }

    auto state = std::make_shared<AppState>();
    state->backend = options.backend_origin;
    state->client = client_keeping(std::move(*client), std::move(keep_alive));

    auto context = std::make_shared<ServerContext>();
    context->tree = options.web_tree != nullptr ? options.web_tree : &compiled_web_tree();
    context->port = port;
    context->state = state;
    auto listener = std::make_shared<Listener>(ioc, strand, std::move(*acceptor), port, std::move(context),
                                               std::move(serving_ended));
    const std::weak_ptr<Listener> weak = listener;
    state->stop_listening = [weak] {
        if (auto listening = weak.lock()) listening->stop();
    };
    state->listen_again = [weak] {
        if (auto listening = weak.lock()) listening->listen_again();
    };
    state->stop_serving = [weak] {
        if (auto listening = weak.lock()) listening->stop_serving();
    };

    if (options.on_listening) options.on_listening(port);
    report("[proxy] http://127.0.0.1:" + std::to_string(port) + " → " + options.backend_origin);
    ready.send(state);
    listener->run();
    return state;
}

void proxy_thread_main(ProxyReadySender ready, ServerOptions options) {
    std::shared_ptr<ServerRuntime> runtime;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
    std::vector<JoinableThread> workers;  // the loops after the first; this thread runs the first
    auto stop_all = [&runtime] {
        for (const auto& loop : runtime->loops) loop->stop();
    };
    try {
        runtime = std::make_shared<ServerRuntime>();
        // A loop with nothing to do yet (no connection) waits for work rather than returning.
        for (const auto& loop : runtime->loops) work.emplace_back(loop->get_executor());
    } catch (const std::exception& e) {
        report("[proxy] рантайм: " + exception_text(e));
        ready.send(nullptr);
        return;
    }
    for (std::size_t i = 1; i < runtime->loops.size(); ++i) {
        auto worker = start_joinable_thread([&ioc = *runtime->loops[i]] { run_guarded(ioc); });
        if (!worker) {
            report("[proxy] рантайм: " + worker.error().text);
            stop_all();
            workers.clear();  // joins the loops already started
            ready.send(nullptr);
            return;
        }
        workers.push_back(std::move(*worker));
    }
    const std::vector<net::io_context*> loops = runtime->contexts();

    AppStatePtr state = run_proxy_server(std::move(ready), options, loops, runtime, [loops] {
        for (net::io_context* loop : loops) loop->stop();
    });
    if (!state) stop_all();
    run_guarded(*loops.front());
    workers.clear();  // joins them
    work.clear();
    // Connections still open when serving ended are dropped with the loops, after the client (if
    // this was the last reference to the state).
    state.reset();
    runtime.reset();
}

}  // namespace zc
