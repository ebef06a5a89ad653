#pragma once
// The log goes to a throwaway HOME for the whole test program: register it once per test file with
// `testing::AddGlobalTestEnvironment(new LogInTempHome)`.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/log.hpp"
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

}  // namespace zc::test
