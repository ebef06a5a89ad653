#pragma once
// The proxy as the loopback server runs it: a forwarding client on an io_context run by two
// threads, an AppState pointing at a test backend, and a blocking way to proxy one request.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/proxy/forwarding_client.hpp"
#include "core/proxy/proxy.hpp"
#include "test_tls.hpp"

namespace zc::test {

class ProxyRig {
public:
    explicit ProxyRig(std::string backend_origin, std::chrono::milliseconds timeout = std::chrono::seconds(30),
                      std::string roots_pem = test_ca_pem(), std::chrono::seconds idle_connection_time = std::chrono::seconds(90))
        : work_(ioc_.get_executor()) {
        auto client = make_forwarding_client(ioc_, {std::move(roots_pem), timeout, idle_connection_time});
        if (!client) throw std::runtime_error(client.error().text);
        state_ = std::make_shared<AppState>();
        state_->backend = std::move(backend_origin);
        state_->client = *client;
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { ioc_.run(); });
    }

    ~ProxyRig() {
        work_.reset();
        ioc_.stop();
        for (auto& t : threads_) t.join();
    }

    std::future<HttpResponse> start(HttpRequest request) {
        auto promise = std::make_shared<std::promise<HttpResponse>>();
        auto future = promise->get_future();
        proxy_to_backend(state_, std::move(request), [promise](HttpResponse r) { promise->set_value(std::move(r)); });
        return future;
    }

    HttpResponse send(HttpRequest request, std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto future = start(std::move(request));
        if (future.wait_for(limit) != std::future_status::ready) throw std::runtime_error("no answer in time");
        return future.get();
    }

    const AppStatePtr& state() const { return state_; }

private:
    boost::asio::io_context ioc_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    AppStatePtr state_;
    std::vector<std::thread> threads_;
};

// A request as the loopback server hands it over: method by name, target, headers, body.
inline HttpRequest make_request(std::string_view method, std::string_view target, const HeaderList& headers = {},
                                std::string body = {}) {
    HttpRequest request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    request.set(boost::beast::http::field::host, "127.0.0.1:47821");
    for (const auto& [name, value] : headers) request.insert(name, value);
    request.body() = std::move(body);
    return request;
}

// Every value of `name` in the answer, in order.
inline std::vector<std::string> header_values(const HttpResponse& response, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& field : response) {
        if (boost::beast::iequals(field.name_string(), name)) out.emplace_back(field.value());
    }
    return out;
}

// The answer's header names in order.
inline std::vector<std::string> header_names(const HttpResponse& response) {
    std::vector<std::string> out;
    for (const auto& field : response) out.emplace_back(field.name_string());
    return out;
}

}  // namespace zc::test
