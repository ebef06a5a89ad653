/*
 * Shows a toast document as a desktop notification through one blocking sd-bus call. The document
 * is parsed first, so a malformed one returns its error before a bus is opened. The small owner
 * types release the bus, reply and error on each way out, in reverse order of declaration: the
 * connection goes last.
 */
#include "core/events/notifier_freedesktop.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <thread>

#include "core/base/errno_text.hpp"

namespace zc {
namespace {

struct BusClose {
    void operator()(sd_bus* bus) const noexcept { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;

struct MessageUnref {
    void operator()(sd_bus_message* m) const noexcept { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// Starts empty, as sd-bus requires of an error it is to fill, and frees whatever the call put
// there.
struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&error); }
};

}  // namespace

std::string notification_body_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

Result<void> FreedesktopNotifier::show_impl(const ToastDocument& document) {
    auto texts = read_toast_document(document.xml);
    if (!texts) return texts.error();

    // A connection of this call only: notifications are rare, and a bus that comes or goes between
    // them is simply found or missed the next time.
    sd_bus* raw_bus = nullptr;
    if (const int r = sd_bus_open_user(&raw_bus); r < 0) return Error{errno_text(-r)};
    const Bus bus(raw_bus);

    // Copied into strings because the C call needs terminated text, which a string_view does not
    // promise.
    const std::string app_name(kNotificationAppName);
    const std::string icon(kNotificationIcon);
    const std::string body = notification_body_markup(texts->line);
    BusError error;
    sd_bus_message* raw_reply = nullptr;
    // The arguments are variadic, so their widths must match the signature by hand: "u" takes the
    // 32-bit 0 (replace no earlier notification), "as" and "a{sv}" take a count of 0 each, and "i"
    // takes 5000 ms. The title goes out unescaped; only the body is markup.
    const int r = sd_bus_call_method(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                     "org.freedesktop.Notifications", "Notify", &error.error, &raw_reply,
                                     "susssasa{sv}i", app_name.c_str(), std::uint32_t{0}, icon.c_str(),
                                     texts->title.c_str(), body.c_str(), 0, 0,
                                     static_cast<std::int32_t>(kNotificationTimeout.count()));
    const Message reply(raw_reply);
    std::this_thread::sleep_for(kAfterShowPause);
    if (r < 0) {
        if (error.error.message != nullptr) return Error{error.error.message};
        return Error{errno_text(-r)};
    }
    return {};
}

}  // namespace zc
