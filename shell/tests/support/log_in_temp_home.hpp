#pragma once
// The log goes to a throwaway HOME for the whole test program: register it once per test file with
// `testing::AddGlobalTestEnvironment(new LogInTempHome)`; the helpers below read that log.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/log.hpp"
#include "temp_dir.hpp"

namespace zc::test {

class LogInTempHome : public testing::Environment {
public:
    void SetUp() override {
        home_ = std::make_unique<TempDir>();
        const std::string home = home_->path().string();
        zc::init_logging([home](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "HOME") return home;
            return std::nullopt;
        });
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TempDir> home_;
};

inline std::string log_text() { return read_file(zc::current_log_path().value()); }

// The log's lines after `before` (its text earlier), without their time prefix.
inline std::vector<std::string> new_log_lines(const std::string& before) {
    std::vector<std::string> lines;
    std::string rest = log_text().substr(before.size());
    for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1)) {
        const std::string line = rest.substr(0, end);
        const auto close = line.find("] ");
        lines.push_back(close == std::string::npos ? line : line.substr(close + 2));
    }
    return lines;
}

}  // namespace zc::test
