#pragma once
// The hand-over to the main thread: tasks queued on a QObject that lives there, refused once the
// event loop has ended. Shared by every copy of the application handle.
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace zc::desktop {

class App;

class MainThreadGate : public std::enable_shared_from_this<MainThreadGate> {
public:
    // `target` lives on the main thread for as long as the gate is open.
    void open(QObject* target, App* app);
    void close();

    // Safe from any thread; false when the loop has ended (or never started) and the task was dropped.
    bool post(std::function<void()> task);
    // The application while the loop runs; main thread only.
    App* app() const;
    bool is_open() const;

private:
    mutable std::mutex mutex_;
    QObject* target_ = nullptr;
    App* app_ = nullptr;
};

}  // namespace zc::desktop
