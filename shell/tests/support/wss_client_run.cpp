/*
 * Runs the events client coroutine on its own thread: the environment is set and the coroutine
 * queued before run() starts, and stop() precedes join() so that teardown can't wait forever.
 */
#include "wss_client_run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <cstdlib>

#include "test_tls.hpp"

namespace zc::test {

void trust_test_ca() { ::setenv("SSL_CERT_FILE", test_ca_file().c_str(), 1); }

EventsClientRun::EventsClientRun(EventsOptions options) {
    trust_test_ca();
    boost::asio::co_spawn(ioc_, run_events_client(std::move(options)), boost::asio::detached);
    thread_ = std::thread([this] { ioc_.run(); });
}

EventsClientRun::~EventsClientRun() {
    ioc_.stop();
    thread_.join();
}

}  // namespace zc::test
