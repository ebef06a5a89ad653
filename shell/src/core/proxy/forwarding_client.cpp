#include "core/proxy/forwarding_client.hpp"

#include <curl/curl.h>

#include <atomic>

#include "core/base/curl_handles.hpp"
#include "core/proxy/curl_lane.hpp"
#include "core/proxy/root_store.hpp"
#include "core/server/proxy_server.hpp"

namespace zc {
namespace {

namespace net = boost::asio;

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

class CurlForwardingClient final : public ForwardingClient {
public:
    explicit CurlForwardingClient(std::vector<std::shared_ptr<CurlLane>> lanes) : lanes_(std::move(lanes)) {}

    void exchange(ForwardRequest request, std::function<void(ForwardOutcome)> done) override {
        // The lane whose strand the caller is on; from elsewhere the least busy one (when all are
        // idle, the first, so one exchange after another keeps using the same kept connection).
        CurlLane* pick = lanes_.front().get();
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
    std::vector<std::shared_ptr<CurlLane>> lanes_;
    std::atomic<std::size_t> next_lane_{0};
};

}  // namespace

Result<std::shared_ptr<ForwardingClient>> make_forwarding_client(const std::vector<net::io_context*>& lane_contexts,
                                                                ForwardingClientOptions options) {
    int certificates = 0;
    CertStore roots = parse_roots(options.trusted_roots_pem, certificates);
    if (!roots) return Error{"не удалось создать хранилище сертификатов"};
    if (certificates == 0) return Error{"в наборе корневых сертификатов нет ни одного сертификата"};
    if (!curl_ready()) return Error{"libcurl не инициализирован"};
    if (lane_contexts.empty()) return Error{"libcurl: нет ни одного потока для обмена"};
    std::shared_ptr<X509_STORE> shared_roots(roots.release(), X509_STORE_free);
    std::vector<std::shared_ptr<CurlLane>> lanes;
    for (net::io_context* ioc : lane_contexts) {
        CurlMulti multi(curl_multi_init());
        if (!multi) return Error{"libcurl: curl_multi_init не удался"};
        lanes.push_back(std::make_shared<CurlLane>(*ioc, options, shared_roots, std::move(multi)));
    }
    return std::shared_ptr<ForwardingClient>(std::make_shared<CurlForwardingClient>(std::move(lanes)));
}

Result<std::shared_ptr<ForwardingClient>> make_forwarding_client(net::io_context& ioc,
                                                                ForwardingClientOptions options) {
    return make_forwarding_client(std::vector<net::io_context*>(kServerWorkers, &ioc), std::move(options));
}

}  // namespace zc
