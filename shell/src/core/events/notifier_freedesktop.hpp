#pragma once
// The toast's Linux counterpart: the freedesktop notification service on the session bus.
#include <chrono>
#include <string>
#include <string_view>

#include "core/events/notifier.hpp"

namespace zc {

inline constexpr std::string_view kNotificationAppName = "Zorvik Call";
inline constexpr std::string_view kNotificationIcon = "zorvik-call";
// The toast's "short" duration.
inline constexpr std::chrono::milliseconds kNotificationTimeout{5000};
// After the notification has been handed over, successful or not, the events thread rests this long.
inline constexpr std::chrono::milliseconds kAfterShowPause{10};

// The body is markup for many notification services: & < > become entities there.
std::string notification_body_markup(std::string_view text);

// Reads the document's title and line back (as the toast platform would) and sends them with
// org.freedesktop.Notifications.Notify over a session-bus connection made for the call.
class FreedesktopNotifier final : public Notifier {
protected:
    Result<void> show_impl(const ToastDocument& document) override;
};

}  // namespace zc
