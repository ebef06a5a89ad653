#pragma once
// Reading the event channel's JSON messages into records, with the reader's own error texts.
#include <boost/json/object.hpp>
#include <string>
#include <string_view>

#include "core/base/result.hpp"

namespace zc {

// One message: "type" and, kept together for the type's handler, every other member.
struct Event {
    std::string type;
    boost::json::object members;
};

// The payload of "room_started".
struct RoomStarted {
    std::string room;
    std::string organizer;
};

// The whole text must be one JSON object with a string "type" exactly once, white space around it
// allowed. Errors read like "missing field `type` at line 1 column 12".
Result<Event> read_event(std::string_view text);

// From the kept members of an Event; errors carry no position ("missing field `room`").
Result<RoomStarted> read_room_started(const boost::json::object& members);

}  // namespace zc
