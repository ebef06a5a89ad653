/*
 * Makes a ForwardingClient whose exchange ignores the request and answers with a send-stage
 * failure, which proxy_to_backend turns into a 502.
 */
#include "core/forwarding_client.hpp"

#include <boost/asio/post.hpp>

namespace zc {
namespace {

class PendingClient final : public ForwardingClient {
public:
    explicit PendingClient(boost::asio::io_context& ioc) : ioc_(ioc) {}
    void exchange(ForwardRequest, std::function<void(ForwardOutcome)> done) override {
        // Posted, not called in place, so done runs later from the io_context and never inside
        // exchange itself.
        boost::asio::post(ioc_, [done = std::move(done)] {
            done(ForwardFailure{ForwardFailure::Stage::send, "not implemented yet"});
        });
    }

private:
    boost::asio::io_context& ioc_;
};

}  // namespace

Result<std::shared_ptr<ForwardingClient>> make_forwarding_client(boost::asio::io_context& ioc,
                                                                ForwardingClientOptions) {
    return std::shared_ptr<ForwardingClient>(std::make_shared<PendingClient>(ioc));
}

}  // namespace zc
