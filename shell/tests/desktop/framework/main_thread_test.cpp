// The hand-over to the main thread: queued tasks run there while the loop runs, and are refused after.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include "desktop/framework/main_thread.hpp"

using zc::desktop::MainThreadGate;

TEST(MainThreadGate, TasksFromOtherThreadsRunOnTheMainThreadUntilTheGateCloses) {
    int argc = 1;
    char name[] = "desktop_main_thread_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QObject target;
    auto gate = std::make_shared<MainThreadGate>();
    EXPECT_FALSE(gate->post([] {}));  // not open yet

    gate->open(&target, nullptr);
    std::atomic<int> ran{0};
    std::atomic<bool> on_main{true};
    const auto main_thread = QThread::currentThread();
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            EXPECT_TRUE(gate->post([&] {
                if (QThread::currentThread() != main_thread) on_main = false;
                if (++ran == 100) QCoreApplication::exit(0);
            }));
        }
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(app.exec(), 0);
    worker.join();
    EXPECT_EQ(ran, 100);
    EXPECT_TRUE(on_main);

    // Queued before the close, run after: dropped. Posted after the close: refused.
    bool late = false;
    EXPECT_TRUE(gate->post([&] { late = true; }));
    gate->close();
    EXPECT_FALSE(gate->post([&] { late = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}
