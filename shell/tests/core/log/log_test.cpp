/*
 * Checks the log from single lines up to the complete start: line format, encoding of unprintable
 * input, choice of directory, rotation by size and appending. The directory rules run on a made-up
 * environment and the file tests in temporary directories. The log path is shared by the whole
 * process and empty until init_logging, so one test alone covers what happens before and after it.
 */
#include "core/log/log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "temp_dir.hpp"

namespace fs = std::filesystem;
using zc::test::TempDir;

namespace {

// Stands in for the process environment. A value that is not UTF-8 is reported as unset, just like
// a missing one, while an empty value counts as set. The map is copied into the lambda, so the
// lookup stays valid after vars is gone.
zc::EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end() || !zc::is_valid_utf8(it->second)) return std::nullopt;
        return it->second;
    };
}

}  // namespace

TEST(LogLine, FormatsSecondsTextAndLineFeed) {
    EXPECT_EQ(zc::format_log_line(1700000000, "[app] привет"), "[1700000000] [app] привет\n");
    EXPECT_EQ(zc::format_log_line(-5, "x"), "[0] x\n");  // a clock before 1970
    EXPECT_EQ(zc::format_log_line(0, "a\nb"), "[0] a\nb\n");  // nothing escaped
}

// Each offending byte becomes a percent sign and two upper-case hex digits, so a cut sequence E2
// 82 gives %E2%82. Encoding CR and LF keeps a request target from starting a log line of its own.
// A percent sign already present is left alone, so the result cannot be decoded without doubt.
TEST(LogLine, SafeTextEncodesWhatIsNoUtf8AndEveryControl) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"/api/rooms?x=1", "/api/rooms?x=1"},
        {"/room/\xd1\x8f\xd1\x91", "/room/\xd1\x8f\xd1\x91"},  // яё stay
        {"/\xff\xfe", "/%FF%FE"},
        {"/\xe2\x82", "/%E2%82"},                               // cut short
        {"/\xed\xa0\x80", "/%ED%A0%80"},                         // a surrogate
        {"/a\r\nb\tc\x7f", "/a%0D%0Ab%09c%7F"},
        {"100%", "100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(zc::log_safe_text(c.in), c.out) << c.in;
}

// The line has 32 characters, but the six Cyrillic letters take two bytes each in UTF-8, which
// makes 38.
TEST(LogLine, StartLineIsThirtyEightBytes) {
    EXPECT_EQ(zc::start_line(), "=== запуск Zorvik Call 0.1.0 ===");
    EXPECT_EQ(zc::start_line().size(), 38u);
}

// An empty LOCALAPPDATA still wins over HOME and gives a relative path, whereas one that is not
// UTF-8 is passed over. Spaces in a value are kept.
TEST(LogDir, FollowsLocalAppDataThenHomeThenCurrentDirectory) {
    struct Case {
        const char* title;
        std::map<std::string, std::string> vars;
        fs::path expected;
    };
    const Case cases[] = {
        {"LOCALAPPDATA first", {{"LOCALAPPDATA", "/l"}, {"HOME", "/h"}}, "/l/Zorvik/Call/logs"},
        {"HOME without LOCALAPPDATA", {{"HOME", "/h"}}, "/h/.local/share/Zorvik/Call/logs"},
        {"nothing set", {}, "./.local/share/Zorvik/Call/logs"},
        {"empty LOCALAPPDATA is relative", {{"LOCALAPPDATA", ""}, {"HOME", "/h"}}, "Zorvik/Call/logs"},
        {"non-UTF-8 LOCALAPPDATA counts as unset", {{"LOCALAPPDATA", "/bad\xff"}, {"HOME", "/h"}},
         "/h/.local/share/Zorvik/Call/logs"},
        {"surrogate in LOCALAPPDATA counts as unset", {{"LOCALAPPDATA", "/x\xed\xa0\x80"}, {"HOME", "/h"}},
         "/h/.local/share/Zorvik/Call/logs"},
        {"non-UTF-8 HOME counts as unset", {{"HOME", "/h\xc3"}}, "./.local/share/Zorvik/Call/logs"},
        {"values unchanged", {{"HOME", " /h "}}, " /h /.local/share/Zorvik/Call/logs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(zc::resolve_log_dir(env_of(c.vars)), c.expected);
    }
}

// The limit is inclusive: 2 * 1024 * 1024 = 2,097,152 bytes rotate, one byte less does not.
TEST(LogRotation, RotatesAtTwoMebibytesReplacingTheOldBackup) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    };
    for (const Case c : {Case{2'097'151, false}, Case{2'097'152, true}, Case{3'000'000, true}}) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        const fs::path log = dir.path() / "zorvik-call.log";
        const fs::path backup = dir.path() / "zorvik-call.log.1";
        zc::test::write_file(backup, "older backup");
        zc::test::write_file(log, std::string(c.size, 'x'));
        zc::rotate_log(log);
        EXPECT_EQ(fs::exists(log), !c.rotated);
        // 12 is the length of "older backup". The size therefore tells whether the backup was left
        // alone or replaced by the log.
        EXPECT_EQ(fs::file_size(backup), c.rotated ? c.size : std::uintmax_t{12});
    }
}

// Neither a log nor a backup may appear as a side effect.
TEST(LogRotation, MissingFileIsLeftAlone) {
    TempDir dir;
    zc::rotate_log(dir.path() / "zorvik-call.log");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LogAppend, AppendsWholeLinesToTheEnd) {
    TempDir dir;
    const fs::path log = dir.path() / "zorvik-call.log";
    zc::append_log_line(log, "[1] a\n");
    zc::append_log_line(log, "[2] b\n");
    EXPECT_EQ(zc::test::read_file(log), "[1] a\n[2] b\n");
    // A failed write must not throw into the caller; reaching the end of the test is the check.
    zc::append_log_line(dir.path() / "missing-dir" / "x.log", "lost\n");  // swallowed
}

// One process-wide log path: the whole start is checked in one test.
TEST(LogInit, CreatesDirectoryRotatesAndWritesTheStartLineFirst) {
    TempDir home;
    const fs::path dir = home.path() / ".local/share/Zorvik/Call/logs";
    fs::create_directories(dir);
    // Exactly at the limit, so init_logging has to rotate before it writes its first line.
    zc::test::write_file(dir / "zorvik-call.log", std::string(2'097'152, 'o'));

    // No path is set yet, so the line has nowhere to go. It is not kept for later either, as the
    // search for "before init" confirms.
    zc::log_line("[app] before init is dropped");
    zc::init_logging(env_of({{"HOME", home.path().string()}}));
    ASSERT_EQ(zc::current_log_path(), dir / "zorvik-call.log");
    zc::report("[app] проверка");

    const std::string log = zc::test::read_file(dir / "zorvik-call.log");
    const auto first_end = log.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    const std::string first = log.substr(0, first_end);
    EXPECT_EQ(first.substr(0, 1), "[");
    // The time in the brackets varies from run to run, so only the text after "] " is compared.
    EXPECT_EQ(first.substr(first.find("] ") + 2), "=== запуск Zorvik Call 0.1.0 ===");
    EXPECT_NE(log.find("] [app] проверка\n"), std::string::npos);
    EXPECT_EQ(log.find("before init"), std::string::npos);
    // The full old size in the backup shows that rotation came before the start line; otherwise
    // that line would have been moved along with it.
    EXPECT_EQ(fs::file_size(dir / "zorvik-call.log.1"), 2'097'152u);
}
