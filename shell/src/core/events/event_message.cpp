/*
 * Turns one text message into log lines and, for a started conference, a toast.
 * handle_event_message parses the text and chooses by `type`; on_room_started then reads the
 * members it needs and calls show_conference_toast. That last function logs nothing itself: it
 * returns the notifier's result, and the caller decides what to do with a failure.
 */
#include "core/events/event_message.hpp"

#include <string>

#include "core/events/event_reader.hpp"
#include "core/events/toast_document.hpp"
#include "core/log/log.hpp"

namespace zc {
namespace {

void on_room_started(const Event& event, Notifier& notifier) {
    auto started = read_room_started(event.members);
    if (!started) {
        report("[events] некорректное room_started: " + started.error().text);
        return;
    }
    // Written before the toast is tried, so the log names the conference even when showing it
    // fails.
    report("[events] конференция «" + started->room + "» началась, организатор: " + started->organizer);
    if (auto shown = show_conference_toast(notifier, started->room, started->organizer); !shown) {
        report("[events] не удалось показать уведомление: " + shown.error().text);
    }
}

}  // namespace

void handle_event_message(std::string_view text, Notifier& notifier) {
    auto event = read_event(text);
    if (!event) {
        report("[events] не разобрать событие: " + event.error().text);
        return;
    }
    if (event->type == "hello") {
        report("[events] канал жив");
    } else if (event->type == "room_started") {
        on_room_started(*event, notifier);
    } else {
        report("[events] неизвестное событие: " + event->type);
    }
}

Result<void> show_conference_toast(Notifier& notifier, std::string_view room, std::string_view organizer) {
    const ToastDocument document = build_toast_document(conference_toast_texts(room, organizer),
                                                        toast_template_for(running_windows_major()));
    return notifier.show(document);
}

}  // namespace zc
