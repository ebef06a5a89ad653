/*
 * Checks how the events address is derived from the backend origin and how such an address is
 * taken apart for a connection.
 */
#include "core/events/events_url.hpp"

#include <gtest/gtest.h>

#include <string>

// The scheme changes from https to wss and an explicit port is kept. A trailing slash on the
// origin must not lead to "//ws-events".
TEST(EventsUrl, FollowsTheBackendOrigin) {
    EXPECT_EQ(zc::events_url_for("https://call.zorvik.ru"), "wss://call.zorvik.ru/ws-events");
    EXPECT_EQ(zc::events_url_for("https://localhost:8443"), "wss://localhost:8443/ws-events");
    EXPECT_EQ(zc::events_url_for("https://call.zorvik.ru/"), "wss://call.zorvik.ru/ws-events");
}

TEST(EventsUrl, SplitsIntoWhatAConnectionUses) {
    struct Case {
        const char* url;
        std::string expected;  // host|port|Host header|target|address, or "error"
    };
    // Without a port 443 is used, and the Host header names the port only when it differs from
    // 443. IPv6 brackets are removed from the host to connect to but stay in the header. A missing
    // path becomes "/".
    const Case cases[] = {
        {"wss://call.zorvik.ru/ws-events", "call.zorvik.ru|443|call.zorvik.ru|/ws-events|name"},
        {"wss://call.zorvik.ru:443/ws-events", "call.zorvik.ru|443|call.zorvik.ru|/ws-events|name"},
        {"wss://localhost:8443/ws-events", "localhost|8443|localhost:8443|/ws-events|name"},
        {"wss://127.0.0.1:9/ws-events", "127.0.0.1|9|127.0.0.1:9|/ws-events|address"},
        {"wss://[::1]:9/ws-events", "::1|9|[::1]:9|/ws-events|address"},
        {"wss://h", "h|443|h|/|name"},
        {"https://h/ws-events", "error"},
        {"wss://user@h/ws-events", "error"},
        {"wss://:5/ws-events", "error"},
        {"wss://h:0/ws-events", "error"},
        {"wss://h:99999/ws-events", "error"},
        {"wss://h:8x/ws-events", "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = zc::parse_events_url(c.url);
        // All parts are joined into one string, so a failing row shows the whole split at once.
        const std::string got = url ? url->host + "|" + url->port + "|" + url->host_header + "|" + url->target + "|" +
                                          (url->host_is_address ? "address" : "name")
                                    : "error";
        EXPECT_EQ(got, c.expected);
    }
}
