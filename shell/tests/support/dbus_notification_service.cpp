/*
 * Answers desktop notifications on a test bus and keeps what was sent. The constructor connects,
 * registers on_notify, claims the name and then starts a thread, which alone drives the bus until
 * the destructor has joined it. on_notify runs on that thread and appends to calls_ under mutex_,
 * while calls and wait_for_calls read the list from the test's threads. A call is recorded before
 * its reply is made, so a client that has its answer can count on finding the call in the list.
 */
#include "dbus_notification_service.hpp"

#include <cstdlib>
#include <stdexcept>

namespace zc::test {
namespace {

// sd-bus reports failure as a negative number; zero and positive results pass.
void check(int r, const char* what) {
    if (r < 0) throw std::runtime_error(std::string("notification service: ") + what);
}

}  // namespace

DbusNotificationService::DbusNotificationService(const std::string& address, Answer answer) : answer_(answer) {
    check(sd_bus_new(&bus_), "sd_bus_new");
    check(sd_bus_set_address(bus_, address.c_str()), "address");
    check(sd_bus_set_bus_client(bus_, 1), "bus client");
    check(sd_bus_start(bus_), "connect");
    // Every call to the object comes to on_notify, which takes Notify and leaves the rest to sd-bus.
    check(sd_bus_add_object(bus_, &slot_, "/org/freedesktop/Notifications", &DbusNotificationService::on_notify, this),
          "object");
    // With flags 0 the request neither queues nor replaces an owner, so a name already taken makes
    // the constructor throw. The object is registered by now, so whoever finds the name also finds
    // a handler.
    check(sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0), "name");
    thread_ = std::thread([this] { serve(); });
}

DbusNotificationService::~DbusNotificationService() {
    stop_ = true;
    // serve uses the bus until it returns, so the slot and the connection may be released only
    // after the join.
    thread_.join();
    sd_bus_slot_unref(slot_);
    sd_bus_flush_close_unref(bus_);
}

void DbusNotificationService::serve() {
    while (!stop_) {
        // A positive result means something was handled and more may be queued, so the loop waits
        // only on 0, and for at most 20 ms, to notice stop_ soon.
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) return;
        if (r == 0) sd_bus_wait(bus_, 20'000);  // microseconds
    }
}

int DbusNotificationService::on_notify(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<DbusNotificationService*>(userdata);
    if (!sd_bus_message_is_method_call(m, "org.freedesktop.Notifications", "Notify")) return 0;
    if (std::string(sd_bus_message_get_signature(m, 1)) != "susssasa{sv}i") {
        return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_INVALID_ARGS, "wrong signature");
    }
    NotifyCall call;
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    // Arguments have to be read in signature order. The strings belong to the message, hence the
    // copies into call.
    int r = sd_bus_message_read(m, "susss", &app, &call.replaces_id, &icon, &summary, &body);
    if (r < 0) return r;
    call.app_name = app;
    call.app_icon = icon;
    call.summary = summary;
    call.body = body;
    char** actions = nullptr;
    if ((r = sd_bus_message_read_strv(m, &actions)) < 0) return r;
    // sd_bus_message_read_strv hands over both the array and its strings, so each one is freed
    // here. An empty list may come back as null.
    for (char** a = actions; a != nullptr && *a != nullptr; ++a) {
        call.actions.emplace_back(*a);
        std::free(*a);
    }
    std::free(actions);
    if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
    // Entering yields 0 at the end of the array and a negative number on error. Only the hint's
    // name is kept, but its value must be skipped before the entry can be left.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        call.hint_names.emplace_back(key);
        if ((r = sd_bus_message_skip(m, "v")) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    if ((r = sd_bus_message_read(m, "i", &call.expire_timeout)) < 0) return r;
    std::uint32_t id = 0;
    {
        std::lock_guard lock(self->mutex_);
        self->calls_.push_back(std::move(call));
        // The size after the append serves as id: 1 for the first call, 2 for the second, never 0.
        // Refused calls count as well.
        id = static_cast<std::uint32_t>(self->calls_.size());
    }
    self->changed_.notify_all();
    if (self->answer_ == Answer::error) {
        return sd_bus_reply_method_errorf(m, "org.freedesktop.Notifications.Error.Refused", "%s", kRefusal);
    }
    return sd_bus_reply_method_return(m, "u", id);
}

std::vector<NotifyCall> DbusNotificationService::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool DbusNotificationService::wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Returns at once when enough calls are already there, and false if the time runs out first.
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

}  // namespace zc::test
