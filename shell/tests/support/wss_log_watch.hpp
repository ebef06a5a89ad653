#pragma once
// The event channel's lines as the log file holds them. The test process logs to a temporary
// directory of its own (set up on first use); a watch sees only the lines written after it was made.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zc::test {

using namespace std::chrono_literals;

class LogWatch {
public:
    LogWatch();

    // The texts of the new lines, without the "[seconds] " prefix.
    std::vector<std::string> lines() const;
    // Waits for a new line, from index `from` on, that equals `text` / starts with `prefix`;
    // returns its index.
    std::optional<std::size_t> wait_for(std::string_view text, std::chrono::milliseconds timeout = 5s,
                                        std::size_t from = 0) const;
    std::optional<std::size_t> wait_for_prefix(std::string_view prefix, std::chrono::milliseconds timeout = 5s,
                                               std::size_t from = 0) const;
    // Waits until there are at least `count` new lines.
    bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout = 5s) const;

private:
    template <class Match>
    std::optional<std::size_t> wait_until(Match match, std::chrono::milliseconds timeout, std::size_t from) const;
    std::size_t start_;  // byte offset of the log when the watch was made
};

// Prints the lines for a failed expectation.
std::string joined(const std::vector<std::string>& lines);

}  // namespace zc::test
