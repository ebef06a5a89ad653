// Event messages on a real D-Bus session: the lines of each kind of message and the notification
// that "room_started" raises through the freedesktop service, also when it comes over the channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "core/events/event_message.hpp"
#include "core/events/notifier.hpp"
#include "core/events/notifier_freedesktop.hpp"
#include "dbus_notification_service.hpp"
#include "dbus_session.hpp"
#include "wss_client_run.hpp"
#include "wss_log_watch.hpp"
#include "wss_server.hpp"

namespace {

using namespace std::chrono_literals;
using zc::test::DbusNotificationService;
using zc::test::DbusSession;
using zc::test::joined;
using zc::test::LogWatch;
using Lines = std::vector<std::string>;

// Start of the log line for a notification that could not be shown; the error's text follows it
// directly.
constexpr std::string_view kShowFailedPrefix = "[events] не удалось показать уведомление: ";

// Gives each test its own session bus and notifier. Members are built in order of declaration, so
// the bus exists before the notifier and is destroyed after it. The constructor body runs last,
// which means make_notifier() is called before the bus is made current; the notifier must not need
// the session bus while it is being made.
class EventsNotify : public testing::Test {
protected:
    EventsNotify() { bus_.make_current(); }

    DbusSession bus_;
    std::unique_ptr<zc::Notifier> notifier_ = zc::make_notifier();
};

// Follows one good message through to the D-Bus call and checks every argument the service
// receives.
TEST_F(EventsNotify, RoomStartedShowsTheConferenceAndItsOrganizer) {
    DbusNotificationService service(bus_.address());
    LogWatch log;
    zc::handle_event_message(R"({"type":"room_started","room":"R&D <1>","organizer":"Иван \"Ваня\""})", *notifier_);
    // The call is recorded on the service's side, so wait for it before taking the first entry.
    ASSERT_TRUE(service.wait_for_calls(1));
    const auto call = service.calls().at(0);
    EXPECT_EQ(call.app_name, "Zorvik Call");
    // In the freedesktop protocol zero asks for a new notification instead of replacing an earlier
    // one.
    EXPECT_EQ(call.replaces_id, 0u);
    EXPECT_EQ(call.app_icon, "zorvik-call");
    // The summary is plain text to the service, so & and < arrive as they were sent; only the body
    // is escaped, as the next test shows.
    EXPECT_EQ(call.summary, "Конференция «R&D <1>» началась");
    EXPECT_EQ(call.body, "Организатор: Иван \"Ваня\"");  // nothing here for the markup to take
    EXPECT_TRUE(call.actions.empty());
    EXPECT_TRUE(call.hint_names.empty());
    // In milliseconds, so five seconds.
    EXPECT_EQ(call.expire_timeout, 5000);
    // Comparing the whole list also proves that a successful notification adds no second line.
    EXPECT_EQ(log.lines(), Lines{"[events] конференция «R&D <1>» началась, организатор: Иван \"Ваня\""});
}

// Each special character is escaped exactly once: <b> arrives as &lt;b&gt; and & as &amp;.
// Escaping & after the brackets would turn &lt; into &amp;lt; and fail here.
TEST_F(EventsNotify, TheBodyIsEscapedForTheServiceMarkup) {
    DbusNotificationService service(bus_.address());
    ASSERT_TRUE(zc::show_conference_toast(*notifier_, "r", "<b>A&B</b>"));
    ASSERT_TRUE(service.wait_for_calls(1));
    EXPECT_EQ(service.calls().at(0).body, "Организатор: &lt;b&gt;A&amp;B&lt;/b&gt;");
}

// Runs all messages against one service, so the totals build up: 0 for the hellos, then 1, 2 and 3
// for the good room starts, and still 3 after every rejected or unknown message. Sending the same
// conference again notifies again; nothing is filtered as a repeat. The order of the rows matters,
// and a new good one shifts every total after it.
TEST_F(EventsNotify, EachMessageWritesItsLineAndOnlyGoodRoomStartsNotify) {
    DbusNotificationService service(bus_.address());
    struct Case {
        const char* title;
        std::string text;
        std::string line;
        std::size_t notifications;  // in total, after this message
    };
    const Case cases[] = {
        {"hello", R"({"type":"hello"})", "[events] канал жив", 0},
        {"hello with members", R"({"type":"hello","room":"R","organizer":"O","n":[1]})", "[events] канал жив", 0},
        {"room_started", R"({"type":"room_started","room":"Планёрка","organizer":"Иван"})",
         "[events] конференция «Планёрка» началась, организатор: Иван", 1},
        {"the same again", R"({"organizer":"Иван","room":"Планёрка","type":"room_started","ts":1})",
         "[events] конференция «Планёрка» началась, организатор: Иван", 2},
        {"empty names", R"({"type":"room_started","room":"","organizer":""})",
         "[events] конференция «» началась, организатор: ", 3},
        {"organizer missing", R"({"type":"room_started","room":"R"})",
         "[events] некорректное room_started: missing field `organizer`", 3},
        {"both missing", R"({"type":"room_started"})", "[events] некорректное room_started: missing field `room`", 3},
        {"room a number", R"({"type":"room_started","room":5,"organizer":"O"})",
         "[events] некорректное room_started: invalid type: integer `5`, expected a string", 3},
        {"room null", R"({"type":"room_started","room":null,"organizer":"O"})",
         "[events] некорректное room_started: invalid type: null, expected a string", 3},
        {"unknown type", R"({"type":"room_ended","room":"R"})", "[events] неизвестное событие: room_ended", 3},
        {"type in other letter case", R"({"type":"Room_Started","room":"R","organizer":"O"})",
         "[events] неизвестное событие: Room_Started", 3},
        {"HELLO", R"({"type":"HELLO"})", "[events] неизвестное событие: HELLO", 3},
        {"type missing", R"({"room":"R"})", "[events] не разобрать событие: missing field `type` at line 1 column 12", 3},
        {"type twice", R"({"type":"hello","type":"hello"})",
         "[events] не разобрать событие: duplicate field `type` at line 1 column 22", 3},
        {"an array", R"([{"type":"hello"}])",
         "[events] не разобрать событие: invalid type: sequence, expected struct Event at line 1 column 0", 3},
        {"a word", "hello", "[events] не разобрать событие: expected value at line 1 column 1", 3},
        {"empty", "", "[events] не разобрать событие: EOF while parsing a value at line 1 column 0", 3},
        {"text after the object", R"({"type":"hello"}x)",
         "[events] не разобрать событие: trailing characters at line 1 column 17", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A new watch for each case, so the comparison sees only that message's line.
        LogWatch log;
        zc::handle_event_message(c.text, *notifier_);
        EXPECT_EQ(log.lines(), Lines{c.line});
        // Waiting makes sense only once a call is expected; the exact count below then catches one
        // too many.
        if (c.notifications > 0) {
            EXPECT_TRUE(service.wait_for_calls(c.notifications));
        }
        EXPECT_EQ(service.calls().size(), c.notifications);
    }
    const auto calls = service.calls();
    // Index 2 is the third notification, raised by the case with empty names: the fixed wording
    // stays and the names are simply blank.
    EXPECT_EQ(calls.at(2).summary, "Конференция «» началась");
    EXPECT_EQ(calls.at(2).body, "Организатор: ");
}

// A failed notification must neither stop the handling of later messages nor swallow the line
// about the conference. The hello sent afterwards proves that the handler still works.
TEST_F(EventsNotify, AFailedNotificationIsOneLineAndTheNextMessageIsHandled) {
    struct Case {
        const char* title;
        // A function rather than a ready service, so that each one exists only during its own
        // case. Built together with the table, the refusing service would already be on the bus
        // when the first case needs it to have none.
        std::function<std::unique_ptr<DbusNotificationService>()> start_service;
        std::string reason;  // in the failure line
    };
    const Case cases[] = {
        {"no notification service on the bus", [] { return nullptr; }, "org.freedesktop.Notifications"},
        {"the service refuses", [&] { return std::make_unique<DbusNotificationService>(
                                          bus_.address(), DbusNotificationService::Answer::error); },
         DbusNotificationService::kRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto service = c.start_service();
        LogWatch log;
        zc::handle_event_message(R"({"type":"room_started","room":"R","organizer":"O"})", *notifier_);
        zc::handle_event_message(R"({"type":"hello"})", *notifier_);
        const auto lines = log.lines();
        // Must stop the test on a wrong count, since the lines are indexed below; joined() puts
        // what was logged into the failure.
        ASSERT_EQ(lines.size(), 3u) << joined(lines);
        // The conference line comes first, so it is written even though the notification then
        // fails.
        EXPECT_EQ(lines[0], "[events] конференция «R» началась, организатор: O");
        EXPECT_TRUE(lines[1].starts_with(kShowFailedPrefix)) << lines[1];
        // Only the telling part is looked for, which leaves the wording around it free.
        EXPECT_NE(lines[1].find(c.reason), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2], "[events] канал жив");
    }
}

TEST_F(EventsNotify, WithoutASessionBusTheNotificationFails) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorvik-test-bus", 1);
    // By now the address points to a socket that does not exist. It had to be changed after the
    // fixture's constructor, which makes the test bus current.
    LogWatch log;
    auto shown = zc::show_conference_toast(*notifier_, "R", "O");
    ASSERT_FALSE(shown);
    EXPECT_FALSE(shown.error().text.empty());
    zc::handle_event_message(R"({"type":"room_started","room":"R","organizer":"O"})", *notifier_);
    const auto lines = log.lines();
    // Both lines come from handle_event_message(). The direct call above returns its error without
    // logging it, or there would be more.
    ASSERT_EQ(lines.size(), 2u) << joined(lines);
    EXPECT_EQ(lines[1], std::string(kShowFailedPrefix) + shown.error().text);
}

// JSON allows U+0001 when written as an escape, so the message is read and its conference line
// logged. XML 1.0 cannot hold that character in any form, so the notification fails while its
// document is checked, and the service gets no call at all.
TEST_F(EventsNotify, ANameXmlCannotHoldFailsLikeARejectedDocument) {
    DbusNotificationService service(bus_.address());
    LogWatch log;
    zc::handle_event_message(R"({"type":"room_started","room":"a\u0001b","organizer":"O"})", *notifier_);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u) << joined(lines);
    EXPECT_TRUE(lines[1].starts_with(std::string(kShowFailedPrefix) + "invalid notification document: ")) << lines[1];
    EXPECT_TRUE(service.calls().empty());
}

TEST_F(EventsNotify, NoncharactersInNamesBecomeReplacementCharactersAndStillNotify) {
    DbusNotificationService service(bus_.address());
    struct Case {
        const char* title;
        std::string message;
        std::string line;  // the log keeps the names as received
        std::string summary;
        std::string body;
    };
    const Case cases[] = {
        {"U+FDD0 in the room", R"({"type":"room_started","room":"a\ufdd0b","organizer":"O"})",
         "[events] конференция «a\uFDD0b» началась, организатор: O", "Конференция «a\uFFFDb» началась",
         "Организатор: O"},
        {"U+FFFE in the organizer", R"({"type":"room_started","room":"R","organizer":"x\ufffe"})",
         "[events] конференция «R» началась, организатор: x\uFFFE", "Конференция «R» началась",
         "Организатор: x\uFFFD"},
        {"U+1FFFF and U+FDEF in both", R"({"type":"room_started","room":"\ud83f\udfff","organizer":"\ufdef<"})",
         "[events] конференция «\U0001FFFF» началась, организатор: \uFDEF<", "Конференция «\uFFFD» началась",
         "Организатор: \uFFFD&lt;"},
    };
    // Running total for the one service shared by all cases. Waiting for it to be reached makes
    // back() the call of the current case and not of the one before.
    std::size_t shown = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        LogWatch log;
        zc::handle_event_message(c.message, *notifier_);
        EXPECT_EQ(log.lines(), Lines{c.line});
        ASSERT_TRUE(service.wait_for_calls(++shown));
        const auto call = service.calls().back();
        EXPECT_EQ(call.summary, c.summary);
        EXPECT_EQ(call.body, c.body);
    }
}

// Takes the full path: a frame from the server, the client, the message handler and the D-Bus
// call.
TEST_F(EventsNotify, ARoomStartedOverTheChannelBecomesANotification) {
    DbusNotificationService service(bus_.address());
    zc::test::WssServer server;
    LogWatch log;
    // Declared last and so destroyed first, while the server and the log watch it works with still
    // exist.
    zc::test::EventsClientRun client(zc::EventsOptions{server.url(), 300ms});
    auto peer = server.accept();
    ASSERT_TRUE(peer && peer->handshake_ok());
    peer->upgrade();
    namespace op = zc::test::ws_op;
    const std::string event = R"({"type":"room_started","room":"Планёрка","organizer":"Иван","ts":1})";
    // Both frames go out in one write, so the client may receive them together and must still
    // handle each as a message of its own.
    peer->write(zc::test::server_frame(op::text, event) + zc::test::server_frame(op::text, event));
    ASSERT_TRUE(service.wait_for_calls(2));
    for (const auto& call : service.calls()) {
        EXPECT_EQ(call.summary, "Конференция «Планёрка» началась");
        EXPECT_EQ(call.body, "Организатор: Иван");
    }
    // Three lines: one logged ahead of the events, which is not checked here, and one for each
    // event. The client writes them on its own time, hence the wait before indexing.
    ASSERT_TRUE(log.wait_for_count(3));
    const auto lines = log.lines();
    EXPECT_EQ(lines[1], "[events] конференция «Планёрка» началась, организатор: Иван");
    EXPECT_EQ(lines[2], lines[1]);
}

}  // namespace
