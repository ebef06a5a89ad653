/*
 * Lets a test wait for log output by polling the log file. A watch remembers the file's size at
 * construction, and lines() rereads the file and splits what follows that offset; the waits repeat
 * this every 5 ms until they succeed or time out. All watches share one file, so a watch must be
 * made before the action whose lines it should see.
 */
#include "wss_log_watch.hpp"

#include <filesystem>
#include <mutex>
#include <thread>

#include "core/log/log.hpp"
#include "temp_dir.hpp"

namespace zc::test {
namespace {

// The lookup answers only LOCALAPPDATA, which steers the log into the temporary directory. The
// path is asked for after init_logging has run, then kept for later calls.
const std::filesystem::path& test_log_file() {
    static TempDir dir;
    static std::once_flag once;
    std::call_once(once, [] {
        init_logging([](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "LOCALAPPDATA") return dir.path().string();
            return std::nullopt;
        });
    });
    static const std::filesystem::path file = *current_log_path();
    return file;
}

}  // namespace

LogWatch::LogWatch() : start_(read_file(test_log_file()).size()) {}

std::vector<std::string> LogWatch::lines() const {
    const std::string all = read_file(test_log_file());
    std::vector<std::string> out;
    // If the file is now shorter than the recorded offset, the result is empty.
    std::size_t pos = std::min(start_, all.size());
    while (pos < all.size()) {
        std::size_t end = all.find('\n', pos);
        if (end == std::string::npos) break;  // a line still being written
        std::string_view line(all.data() + pos, end - pos);
        // "[12.345] ready" has "] " at index 7, so 9 characters go and "ready" remains; a line
        // without such a prefix is kept whole.
        if (const auto prefix_end = line.find("] "); !line.empty() && line[0] == '[' && prefix_end != std::string_view::npos) {
            line.remove_prefix(prefix_end + 2);
        }
        out.emplace_back(line);
        pos = end + 1;
    }
    return out;
}

template <class Match>
std::optional<std::size_t> LogWatch::wait_until(Match match, std::chrono::milliseconds timeout,
                                                std::size_t from) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto all = lines();
        for (std::size_t k = from; k < all.size(); ++k) {
            if (match(all[k])) return k;
        }
        // Tested after the scan, so even a zero timeout looks at the file once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

std::optional<std::size_t> LogWatch::wait_for(std::string_view text, std::chrono::milliseconds timeout,
                                              std::size_t from) const {
    return wait_until([&](const std::string& line) { return line == text; }, timeout, from);
}

std::optional<std::size_t> LogWatch::wait_for_prefix(std::string_view prefix, std::chrono::milliseconds timeout,
                                                     std::size_t from) const {
    return wait_until([&](const std::string& line) { return line.starts_with(prefix); }, timeout, from);
}

bool LogWatch::wait_for_count(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (lines().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "  " + l + "\n";
    return out;
}

}  // namespace zc::test
