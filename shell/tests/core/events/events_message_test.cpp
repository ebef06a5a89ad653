// Reading event messages: the records and the reader's exact error texts.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <string>

#include "core/events/event_reader.hpp"

namespace {

// One row of the table below: text goes through zc::read_event(), outcome() turns the result into
// a single string, and that string must equal expected. Good and faulty messages can therefore
// share one table and one loop.
struct EventCase {
    const char* title;
    // Owns its characters, because the nesting case joins its text at run time from a temporary
    // string, which a plain pointer would outlive.
    std::string text;
    std::string expected;  // "type=<type> members=<json>" or the error text
};

std::string outcome(const zc::Result<zc::Event>& r) {
    if (!r) return r.error().text;
    return "type=" + r->type + " members=" + boost::json::serialize(r->members);
}

// Pins the error wording and position to the character, so any change in the reader's texts has to
// be matched here. It also fixes that `type` is taken out of the members, that the other members
// keep their order, and that a repeated `type` is an error while any other repeated name is
// settled by its last value.
TEST(EventReader, ReadsEventsAndNamesEachFaultWithItsPosition) {
    // Columns count from 1 and mostly name the last character read. In {"type":"a","type":"b"} the
    // second key ends at column 18, so the duplicate is reported before its value is read. Arrays
    // and objects of the wrong type are reported one column before their bracket: 8 inside the
    // object, 0 at the start of the text. In the nesting case the brackets begin at column 17, so
    // column 143 is the 127th of them, the 128th open container counting the outer object; reading
    // must stop there, not go through all 100,000.
    const EventCase cases[] = {
        {"hello", R"({"type":"hello"})", "type=hello members={}"},
        {"room_started keeps the other members", R"({"type":"room_started","room":"A","organizer":"B"})",
         R"(type=room_started members={"room":"A","organizer":"B"})"},
        {"hello with further members", R"({"ts":17,"type":"hello","x":[true,null,{"y":-1.5}]})",
         R"(type=hello members={"ts":17,"x":[true,null,{"y":-1.5E0}]})"},
        {"white space around", " \n\t{ \"type\" : \"hello\" }\r\n ", "type=hello members={}"},
        {"escapes in strings", R"({"type":"h\u0065llo\n\/\"","r":"\ud83d\ude00"})",
         "type=hello\n/\" members={\"r\":\"\xF0\x9F\x98\x80\"}"},
        {"a later member of the same name wins", R"({"type":"t","a":1,"a":2})", R"(type=t members={"a":2})"},
        {"case is kept", R"({"type":"Room_Started"})", "type=Room_Started members={}"},

        {"type missing", R"({"room":"x"})", "missing field `type` at line 1 column 12"},
        {"empty object", "{}", "missing field `type` at line 1 column 2"},
        {"type missing, several lines", "{\n  \"room\": \"x\"\n}", "missing field `type` at line 3 column 1"},
        {"type twice", R"({"type":"a","type":"b"})", "duplicate field `type` at line 1 column 18"},
        {"type twice, the same value", R"({"type":"a", "type":"a"})", "duplicate field `type` at line 1 column 19"},
        {"type a number", R"({"type":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        {"type negative", R"({"type":-7})", "invalid type: integer `-7`, expected a string at line 1 column 10"},
        {"type a fraction", R"({"type":-1.5})",
         "invalid type: floating point `-1.5`, expected a string at line 1 column 12"},
        {"type null", R"({"type":null})", "invalid type: null, expected a string at line 1 column 12"},
        {"type true", R"({"type":true})", "invalid type: boolean `true`, expected a string at line 1 column 12"},
        {"type an array", R"({"type":["hello"]})", "invalid type: sequence, expected a string at line 1 column 8"},
        {"type an object", R"({"type":{}})", "invalid type: map, expected a string at line 1 column 8"},

        {"an array", R"(["hello"])", "invalid type: sequence, expected struct Event at line 1 column 0"},
        {"a string", R"("hello")", "invalid type: string \"hello\", expected struct Event at line 1 column 7"},
        {"a number", "42", "invalid type: integer `42`, expected struct Event at line 1 column 2"},
        {"null", "null", "invalid type: null, expected struct Event at line 1 column 4"},
        {"a plain word", "hello", "expected value at line 1 column 1"},
        {"a misspelt literal", "nul!", "expected ident at line 1 column 4"},
        {"empty message", "", "EOF while parsing a value at line 1 column 0"},
        {"only white space", "   ", "EOF while parsing a value at line 1 column 3"},
        {"text after the object", R"({"type":"hello"} x)", "trailing characters at line 1 column 18"},
        {"a second object", R"({"type":"hello"}{})", "trailing characters at line 1 column 17"},

        {"unclosed object", R"({"type":"hello")", "EOF while parsing an object at line 1 column 15"},
        {"no colon", R"({"type" "hello"})", "expected `:` at line 1 column 9"},
        {"bare key", R"({type:"hello"})", "key must be a string at line 1 column 2"},
        {"trailing comma", R"({"type":"hello",})", "trailing comma at line 1 column 17"},
        {"no comma", R"({"type":"hello" "a":1})", "expected `,` or `}` at line 1 column 17"},
        {"unclosed array", R"({"type":"x","a":[1)", "EOF while parsing a list at line 1 column 18"},
        {"unclosed string", R"({"type":"hel)", "EOF while parsing a string at line 1 column 12"},
        {"control character", "{\"type\":\"he\x01llo\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
        {"bad escape", R"({"type":"\q"})", "invalid escape at line 1 column 11"},
        {"lone surrogate", R"({"type":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 15"},
        {"invalid UTF-8", "{\"type\":\"\xC3\x28\"}", "invalid unicode code point at line 1 column 10"},
        {"leading zero", R"({"type":"x","n":01})", "invalid number at line 1 column 18"},
        {"number too large", R"({"type":"x","n":1e400})", "number out of range at line 1 column 21"},
        {"nesting beyond the limit", R"({"type":"x","a":)" + std::string(100'000, '['),
         "recursion limit exceeded at line 1 column 143"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // EXPECT rather than ASSERT, so one wrong case does not hide the ones after it; the trace
        // adds the case's title to the failure.
        EXPECT_EQ(outcome(zc::read_event(c.text)), c.expected);
    }
}

// Covers the edges of the number types. The as_ accessors throw when the value is of another kind,
// so each line checks the stored kind along with the value.
TEST(EventReader, TakesLargeNumbersAndTinyOnesLikeItsPeers) {
    // The value of u is 2^64-1, which fits only an unsigned 64-bit integer, and i is the smallest
    // signed one. 1e-400 is below the smallest double and becomes zero, whereas 1e400 in the table
    // above is an error.
    auto big = zc::read_event(R"({"type":"x","u":18446744073709551615,"i":-9223372036854775808,"f":1e30,"z":1e-400})");
    ASSERT_TRUE(big) << big.error().text;
    EXPECT_EQ(big->members.at("u").as_uint64(), 18446744073709551615ULL);
    EXPECT_EQ(big->members.at("i").as_int64(), INT64_MIN);
    EXPECT_EQ(big->members.at("f").as_double(), 1e30);
    EXPECT_EQ(big->members.at("z").as_double(), 0.0);
    // The exponent itself overflows a 64-bit integer, yet its sign still has to decide the
    // outcome: zero here, out of range for the positive one below. The comparison with 0.0 also
    // accepts -0.0, so the sign of the zero is not checked.
    auto tiny = zc::read_event(R"({"type":"x","z":-0.5e-71700000000333333333333333})");  // found by fuzzing
    ASSERT_TRUE(tiny) << tiny.error().text;
    EXPECT_EQ(tiny->members.at("z").as_double(), 0.0);
    // The 5 stands at column 17, the e at 18 and the 26 exponent digits at 19 to 44, so the error
    // is reported at the last digit, after the whole number has been read.
    EXPECT_EQ(zc::read_event(R"({"type":"x","z":5e71700000000333333333333333})").error().text,
              "number out of range at line 1 column 44");
    // About 1.2e29, more than an unsigned 64-bit integer can hold (about 1.8e19), so the value
    // falls back to a double and loses precision instead of being refused.
    auto wider = zc::read_event(R"({"type":"x","w":123456789012345678901234567890})");
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->members.at("w").as_double(), 123456789012345678901234567890.0);
}

// Covers the second reading step, which works on the members that read_event() has already parsed.
// Its errors therefore carry no line or column, unlike those above. Room is checked before
// organizer, which shows when both are missing, and empty strings are accepted.
TEST(RoomStartedReader, NeedsRoomAndOrganizerAsStrings) {
    struct Case {
        const char* title;
        std::string text;
        std::string expected;  // "room|organizer" or the error text
    };
    const Case cases[] = {
        {"both strings", R"({"type":"room_started","room":"Планёрка","organizer":"Иван"})", "Планёрка|Иван"},
        {"further members in any order", R"({"organizer":"O","ts":1,"type":"room_started","id":[1],"room":"R"})",
         "R|O"},
        {"empty strings", R"({"type":"room_started","room":"","organizer":""})", "|"},
        {"< and & kept", R"({"type":"room_started","room":"a<b&c","organizer":"\"q\""})", "a<b&c|\"q\""},
        {"organizer missing", R"({"type":"room_started","room":"R"})", "missing field `organizer`"},
        {"both missing: room first", R"({"type":"room_started"})", "missing field `room`"},
        {"room a number", R"({"type":"room_started","room":5,"organizer":"O"})",
         "invalid type: integer `5`, expected a string"},
        {"room null", R"({"type":"room_started","room":null,"organizer":"O"})", "invalid type: null, expected a string"},
        {"organizer an array", R"({"type":"room_started","room":"R","organizer":["O"]})",
         "invalid type: sequence, expected a string"},
        {"organizer an object", R"({"type":"room_started","room":"R","organizer":{}})",
         "invalid type: map, expected a string"},
        {"organizer false", R"({"type":"room_started","room":"R","organizer":false})",
         "invalid type: boolean `false`, expected a string"},
        {"room a whole float", R"({"type":"room_started","room":1.0,"organizer":"O"})",
         "invalid type: floating point `1.0`, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto event = zc::read_event(c.text);
        // Every text here must pass the first step, as the next line dereferences the event. A
        // failure ends the whole test, not just this case.
        ASSERT_TRUE(event) << event.error().text;
        auto started = zc::read_room_started(event->members);
        EXPECT_EQ(started ? started->room + "|" + started->organizer : started.error().text, c.expected);
    }
}

}  // namespace
