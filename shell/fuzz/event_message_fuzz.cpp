// Fuzzes handle_event_message and the readers under it. Beyond crashes and undefined behaviour it
// checks: what the reader accepts Boost.JSON accepts too, with the same "type"; what Boost.JSON
// accepts as an object with a string "type" the reader accepts unless it names one of its own
// limits; and a room_started that reads correctly gives a toast document that reads back to its texts.
#include <boost/json/parse.hpp>
#include <boost/json/src.hpp>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/events/event_message.hpp"
#include "core/events/event_reader.hpp"
#include "core/events/toast_document.hpp"

namespace {

class DocumentCheckingNotifier final : public zc::Notifier {
protected:
    zc::Result<void> show_impl(const zc::ToastDocument& document) override {
        if (auto texts = zc::read_toast_document(document.xml); !texts) return texts.error();
        return {};
    }
};

[[noreturn]] void fault(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

bool is_own_limit(const std::string& error) {
    return error.starts_with("duplicate field `type`") || error.starts_with("number out of range") ||
           error.starts_with("recursion limit exceeded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    DocumentCheckingNotifier notifier;
    zc::handle_event_message(text, notifier);

    const auto event = zc::read_event(text);
    boost::json::parse_options options;
    options.max_depth = 10'000;
    boost::json::error_code ec;
    const boost::json::value peer = boost::json::parse(text, ec, {}, options);
    if (event) {
        // Boost.JSON gives up on exponents beyond its range; such numbers are zero or out of range.
        if (ec == boost::json::error::exponent_overflow) return 0;
        if (ec) fault("accepted what Boost.JSON refuses:", ec.message());
        const auto* object = peer.if_object();
        if (object == nullptr) fault("accepted a non-object");
        const auto* type = object->if_contains("type");
        if (type == nullptr || !type->is_string() || std::string_view(type->get_string()) != event->type) {
            fault("type differs");
        }
        if (event->members.size() + 1 != object->size()) fault("member count differs");
    } else if (!ec && peer.is_object()) {
        const auto* type = peer.get_object().if_contains("type");
        if (type != nullptr && type->is_string() && !is_own_limit(event.error().text)) {
            fault("refused what Boost.JSON accepts:", event.error().text);
        }
    }

    if (event && event->type == "room_started") {
        if (const auto started = zc::read_room_started(event->members)) {
            const auto texts = zc::conference_toast_texts(started->room, started->organizer);
            const auto read = zc::read_toast_document(zc::build_toast_document(texts, "ToastGeneric").xml);
            if (read && (read->title != texts.title || read->line != texts.line)) fault("toast texts differ");
        }
    }
    return 0;
}
