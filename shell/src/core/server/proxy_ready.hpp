#pragma once
// One-shot hand-over of the server's state from the server thread to the start-up code.
#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "core/server/app_state.hpp"

namespace zc {

class ProxyReadySender {
public:
    explicit ProxyReadySender(std::promise<AppStatePtr> promise) : promise_(std::move(promise)) {}
    ProxyReadySender(ProxyReadySender&&) noexcept = default;
    ProxyReadySender& operator=(ProxyReadySender&&) noexcept = default;

    // Sends the state, or nothing (nullptr) when the server cannot start. A second send is ignored,
    // and so is a receiver that has gone.
    void send(AppStatePtr state) noexcept {
        try {
            promise_.set_value(std::move(state));
        } catch (const std::future_error&) {
        }
    }

private:
    std::promise<AppStatePtr> promise_;
};

class ProxyReadyReceiver {
public:
    explicit ProxyReadyReceiver(std::future<AppStatePtr> future) : future_(std::move(future)) {}

    // The state, or nullptr when the value was empty, the sender went away or `limit` passed.
    AppStatePtr wait(std::chrono::milliseconds limit) {
        if (future_.wait_for(limit) != std::future_status::ready) return nullptr;
        try {
            return future_.get();
        } catch (const std::future_error&) {
            return nullptr;
        }
    }

private:
    std::future<AppStatePtr> future_;
};

inline std::pair<ProxyReadySender, ProxyReadyReceiver> make_proxy_ready() {
    std::promise<AppStatePtr> promise;
    auto future = promise.get_future();
    return {ProxyReadySender(std::move(promise)), ProxyReadyReceiver(std::move(future))};
}

}  // namespace zc
