/*
 * Runs replace_program against real files in a temporary directory and checks what is on disk
 * afterwards, both when it succeeds and when it refuses. A refusal has to leave the old program
 * readable under its name, and neither outcome may leave an extra file beside it. The last test
 * needs no directory: it asks installed_program_path for the running test binary.
 */
#include "core/update/update_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include "temp_dir.hpp"

namespace fs = std::filesystem;
using zc::test::read_file;
using zc::test::TempDir;
using zc::test::write_file;

namespace {

// Sorted because directory_iterator gives entries in no set order, so callers can compare the
// whole listing with an exact vector.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UpdateInstall, ReplacesTheProgramByRenameKeepingItsMode) {
    TempDir dir;
    const fs::path target = dir.path() / "zorvik-call";
    write_file(target, "old program");
    // 0750 differs from the modes a new file commonly gets (0644 or 0755), so a replacement that
    // failed to carry the mode over would show up below.
    ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    // A reader of the old file (the running program) keeps seeing the old bytes.
    const int old_fd = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(old_fd, 0);

    const auto r = zc::replace_program(target, "new program, longer than the old one");
    ASSERT_TRUE(r) << r.error().text;

    EXPECT_EQ(read_file(target), "new program, longer than the old one");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // old_fd still holds the old inode, so its number cannot have been reused and a differing
    // st_ino really means another file.
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file put in place, not the old one rewritten
    // The mask drops the file type bits and keeps setuid, setgid and sticky, so those must be
    // clear too.
    EXPECT_EQ(after.st_mode & 07777, 0750u);
    char buf[32] = {};
    // "old program" is 11 bytes; had the same file been rewritten with the 36 new bytes, this read
    // would fill the buffer and return 32.
    EXPECT_EQ(::pread(old_fd, buf, sizeof buf, 0), 11);
    EXPECT_EQ(std::string(buf), "old program");
    ::close(old_fd);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"zorvik-call"});  // no temporary file left
}

TEST(UpdateInstall, RefusesADirectoryItMayNotChangeAndLeavesTheProgram) {
    struct Case {
        const char* title;
        std::function<void(const fs::path& dir)> prepare;
        std::string_view reason;  // after "нельзя заменить <target>: "
    };
    const Case cases[] = {
        {"read-only directory", [](const fs::path& d) { ::chmod(d.c_str(), 0555); }, "нет права записи в каталог "},
        {"directory of another user", [](const fs::path& d) { ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0); },
         "принадлежит другому пользователю"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        const fs::path sub = dir.path() / "bin";
        fs::create_directories(sub);
        const fs::path target = sub / "zorvik-call";
        write_file(target, "old program");
        if (::geteuid() != 0 && std::string_view(c.title) == "directory of another user") continue;  // needs root
        // Runs after write_file, since a 0555 directory would not let an ordinary user create the
        // target.
        c.prepare(sub);

        const auto r = zc::replace_program(target, "new program");
        ::chmod(sub.c_str(), 0755);
        // The mode is restored before this first ASSERT, because a failing ASSERT leaves the test
        // at once and entries cannot be removed from a directory without write permission.
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().text.starts_with("нельзя заменить " + target.string() + ": ")) << r.error().text;
        EXPECT_NE(r.error().text.find(c.reason), std::string::npos) << r.error().text;
        EXPECT_EQ(read_file(target), "old program");
        EXPECT_EQ(names_in(sub), std::vector<std::string>{"zorvik-call"});
        ASSERT_EQ(::chown(sub.c_str(), ::geteuid(), ::getegid()), 0);  // so the temp dir can go
    }
}

TEST(UpdateInstall, RefusesATargetThatIsNotAFile) {
    TempDir dir;
    fs::create_directories(dir.path() / "zorvik-call");
    const auto as_dir = zc::replace_program(dir.path() / "zorvik-call", "x");
    ASSERT_FALSE(as_dir);
    EXPECT_EQ(as_dir.error().text, "нельзя заменить " + (dir.path() / "zorvik-call").string() + ": это не обычный файл");

    const auto missing = zc::replace_program(dir.path() / "gone", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "нельзя заменить " + (dir.path() / "gone").string() + ": No such file or directory");
    // A missing target is an error and is not created: there has to be a program to replace.
    EXPECT_FALSE(fs::exists(dir.path() / "gone"));
}

TEST(UpdateInstall, FindsTheRunningProgram) {
    const auto exe = zc::installed_program_path();
    ASSERT_TRUE(exe) << exe.error().text;
    // Tied to the name of the test executable; renaming that build target means changing this
    // string.
    EXPECT_EQ(exe->filename(), "update_install_test");
}

}  // namespace
