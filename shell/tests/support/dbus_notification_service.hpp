#pragma once
// A freedesktop notification service of the test's own: owns org.freedesktop.Notifications on a
// given bus, records every Notify call and answers it (or refuses it with a D-Bus error).
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zc::test {

struct NotifyCall {
    std::string app_name;
    std::uint32_t replaces_id = 0;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::vector<std::string> hint_names;
    std::int32_t expire_timeout = 0;
};

class DbusNotificationService {
public:
    enum class Answer { id, error };
    inline static const char* const kRefusal = "the test service refuses this notification";

    // Connects to `address` and owns the name before returning; throws when it cannot.
    explicit DbusNotificationService(const std::string& address, Answer answer = Answer::id);
    ~DbusNotificationService();
    DbusNotificationService(const DbusNotificationService&) = delete;
    DbusNotificationService& operator=(const DbusNotificationService&) = delete;

    std::vector<NotifyCall> calls() const;
    bool wait_for_calls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    static int on_notify(sd_bus_message* m, void* self, sd_bus_error* error);
    void serve();

    Answer answer_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<NotifyCall> calls_;
    std::thread thread_;
};

}  // namespace zc::test
