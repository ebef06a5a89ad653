#pragma once
// What the events thread does with each text message of the event channel.
#include <string_view>

#include "core/base/result.hpp"
#include "core/events/notifier.hpp"

namespace zc {

// Reads the message, writes its line and, for "room_started", shows the notification. Every
// failure is one line; nothing is sent back and nothing is kept for the next message.
void handle_event_message(std::string_view text, Notifier& notifier);

// Builds the toast document for the conference and hands it to the notifier.
Result<void> show_conference_toast(Notifier& notifier, std::string_view room, std::string_view organizer);

}  // namespace zc
