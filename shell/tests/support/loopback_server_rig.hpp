#pragma once
// The loopback server as the shell runs it (its own thread, ProxyReady), a window layer that
// records what it is asked, and a raw HTTP/1.1 client that controls every byte it sends.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/app_handle.hpp"
#include "core/proxy/proxy.hpp"
#include "core/server/proxy_ready.hpp"
#include "core/server/proxy_server.hpp"

namespace zc::test {

// The window layer's handle: tasks for the main thread wait in a queue until the test runs them.
class RecordingApp : public AppHandle {
public:
    bool run_on_main_thread(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        ++handed_over_;
        if (!accepting_) return false;
        queue_.push_back(std::move(task));
        return true;
    }
    void show_main_window() override { ++shown_; }
    void exit(int) override {}
    Result<void> restart() override { return {}; }
    UpdaterSettings updater_settings() const override { return {}; }

    void refuse_tasks() {
        std::lock_guard lock(mutex_);
        accepting_ = false;
    }
    // Runs the queued tasks as the main thread would; how many ran.
    int run_main_thread_tasks() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(queue_);
        }
        for (auto& task : tasks) task();
        return static_cast<int>(tasks.size());
    }
    int handed_over() const {
        std::lock_guard lock(mutex_);
        return handed_over_;
    }
    int shown() const { return shown_; }

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
    int handed_over_ = 0;
    bool accepting_ = true;
    std::atomic<int> shown_{0};
};

// proxy_thread_main on a thread of its own; stop() ends serving and joins it.
class ServerRig {
public:
    explicit ServerRig(ServerOptions options, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        auto [sender, receiver] = make_proxy_ready();
        options.on_listening = [this](std::uint16_t port) { port_ = port; };
        thread_ = std::thread(proxy_thread_main, std::move(sender), std::move(options));
        const auto start = std::chrono::steady_clock::now();
        state_ = receiver.wait(wait);
        waited_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
    ~ServerRig() { stop(); }
    ServerRig(const ServerRig&) = delete;
    ServerRig& operator=(const ServerRig&) = delete;

    void stop() {
        if (state_ && state_->stop_serving) state_->stop_serving();
        if (thread_.joinable()) thread_.join();
        state_.reset();
    }

    const AppStatePtr& state() const { return state_; }
    std::uint16_t port() const { return port_; }
    std::chrono::milliseconds waited() const { return waited_; }
    std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    std::thread thread_;
    AppStatePtr state_;
    std::uint16_t port_ = 0;
    std::chrono::milliseconds waited_{0};
};

// One TCP connection to the server; every step has a deadline, so a silent server fails the test.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) : stream_(ioc_) {
        namespace net = boost::asio;
        stream_.expires_after(std::chrono::seconds(5));
        boost::system::error_code result;
        stream_.async_connect(net::ip::tcp::endpoint(net::ip::address_v4::loopback(), port),
                              [&](boost::system::error_code ec) { result = ec; });
        run();
        if (result) throw std::runtime_error("connect: " + result.message());
    }

    void send(std::string_view bytes) {
        boost::system::error_code result;
        stream_.expires_after(std::chrono::seconds(20));
        boost::asio::async_write(stream_, boost::asio::buffer(bytes),
                                 [&](boost::system::error_code ec, std::size_t) { result = ec; });
        run();
        if (result) throw std::runtime_error("send: " + result.message());
    }

    // One answer; `to_head` reads no body (the answer to a HEAD request).
    HttpResponse read(bool to_head = false) {
        namespace http = boost::beast::http;
        http::response_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        parser.header_limit(1024 * 1024);  // relayed backend heads may be large
        parser.skip(to_head);
        boost::system::error_code result;
        stream_.expires_after(std::chrono::seconds(20));
        http::async_read(stream_, buffer_, parser, [&](boost::system::error_code ec, std::size_t) { result = ec; });
        run();
        if (result) throw std::runtime_error("read: " + result.message());
        return parser.release();
    }

    HttpResponse exchange(std::string_view request, bool to_head = false) {
        send(request);
        return read(to_head);
    }

    // True when the server closes the connection (rather than sending anything or staying silent).
    bool closed_by_server() {
        char byte;
        boost::system::error_code result;
        if (buffer_.size() > 0) return false;
        stream_.expires_after(std::chrono::seconds(5));
        stream_.async_read_some(boost::asio::buffer(&byte, 1), [&](boost::system::error_code ec, std::size_t) { result = ec; });
        run();
        return result == boost::asio::error::eof || result == boost::asio::error::connection_reset;
    }

private:
    void run() {
        ioc_.restart();
        ioc_.run();
    }

    boost::asio::io_context ioc_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
};

// A request as bytes: the request line, the header lines as given, and the body with its length
// when there is one (give "Content-Length" yourself to send another).
inline std::string http_request(std::string_view method, std::string_view target, std::string_view host,
                                const std::vector<std::string>& header_lines = {}, std::string_view body = {}) {
    std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    if (!host.empty()) text += "Host: " + std::string(host) + "\r\n";
    bool has_length = false;
    for (const auto& line : header_lines) {
        text += line + "\r\n";
        has_length = has_length || line.rfind("Content-Length:", 0) == 0 || line.rfind("Transfer-Encoding:", 0) == 0;
    }
    if (!body.empty() && !has_length) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n";
    text += body;
    return text;
}

}  // namespace zc::test
