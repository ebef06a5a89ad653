#pragma once
// Runs the event channel's client loop on an I/O context of its own, on a thread the test joins.
// The client trusts the test CA (SSL_CERT_FILE is set before its thread starts).
#include <boost/asio/io_context.hpp>

#include <thread>

#include "core/events/events_client.hpp"

namespace zc::test {

class EventsClientRun {
public:
    explicit EventsClientRun(EventsOptions options);
    ~EventsClientRun();  // stops the loop wherever it waits and joins the thread
    EventsClientRun(const EventsClientRun&) = delete;
    EventsClientRun& operator=(const EventsClientRun&) = delete;

private:
    boost::asio::io_context ioc_{1};
    std::thread thread_;
};

// Points OpenSSL's default verify paths at the test CA; call before any client thread runs.
void trust_test_ca();

}  // namespace zc::test
