#pragma once
// A programmable HTTPS backend on 127.0.0.1 for tests: each test says how it answers, and it records
// every request exactly as it arrived.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/proxy/forwarding_client.hpp"
#include "test_tls.hpp"

namespace zc::test {

struct ReceivedRequest {
    std::string method;
    std::string target;
    HeaderList headers;       // as sent: names in their case, in order, repeats kept
    std::string body;
    std::string alpn_offered;  // the client's ALPN protocols, comma-separated ("" if none)
    std::size_t connection = 0;  // which TLS connection, counted from 1

    // Every value of the header, any case of the name, in order.
    std::vector<std::string> values(std::string_view name) const;
    bool has(std::string_view name) const { return !values(name).empty(); }
};

struct BackendReply {
    enum class Drop {
        none,
        before_head,  // reset the connection instead of answering
        after_head,   // send the head (with the full length) and half the body, then reset
    };
    unsigned status = 200;
    std::string reason = "OK";
    HeaderList headers;  // written as given; "content-length" is added unless a length is given
    std::string body;
    std::chrono::milliseconds head_delay{0};  // before anything is written
    std::chrono::milliseconds body_delay{0};  // after the head, before the body
    std::size_t hold_until = 0;  // answer only once the backend has received this many requests in all
    Drop drop = Drop::none;
};

using BackendHandler = std::function<BackendReply(const ReceivedRequest&)>;

// Answers 200 with "METHOD target", the headers as "name: value" lines, a blank line and the body.
BackendReply echo_reply(const ReceivedRequest& request);
// A redirect to `location`, with the Set-Cookie values given.
BackendReply redirect_reply(std::string location, std::vector<std::string> set_cookies = {}, unsigned status = 302);

class HttpsBackend {
public:
    explicit HttpsBackend(BackendHandler handler = echo_reply, ServerCert cert = ServerCert::trusted);
    ~HttpsBackend();
    HttpsBackend(const HttpsBackend&) = delete;
    HttpsBackend& operator=(const HttpsBackend&) = delete;

    std::uint16_t port() const;
    std::string origin() const;  // "https://127.0.0.1:<port>"
    std::vector<ReceivedRequest> received() const;
    void forget_received();  // drops the record so far (the count that hold_until looks at too)
    std::size_t connections() const;         // TCP connections accepted
    std::size_t closed_by_client() const;    // connections the client closed while they were idle
    std::size_t failed_handshakes() const;   // TLS handshakes the client broke off

    // How a server ends a kept-alive connection at its keep-alive time-out.
    enum class IdleClose {
        close_notify,  // a TLS close_notify, then the TCP close (nginx and most TLS servers)
        fin,           // the TCP close alone
    };
    // Closes every connection that waits for its next request (one busy with a request is closed
    // once it has answered) and returns when all are closed, with how many there were.
    std::size_t close_idle_connections(IdleClose how);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zc::test
