#include "core/webtree/windows_path.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(EmbeddedPaths, CompareComponentsByWindowsRules) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    constexpr Case cases[] = {
        {"assets/x.js", "assets/x.js", true},
        {"assets/x.js", "assets\\x.js", true},  // both separators
        {"assets/x.js", "assets//x.js", true},  // empty components drop out
        {"assets/x.js", "assets/x.js/", true},
        {"assets/x.js", "assets/./x.js", true},  // an inner "." drops out
        {"assets", "assets/.", true},
        {"assets/x.js", "./assets/x.js", false},  // a leading "." stays
        {"./assets/x.js", ".\\assets\\x.js", true},
        {".", "./", true},
        {"index.html", "assets/../index.html", false},  // ".." is never resolved
        {"a/../b", "a/../b/", true},
        {"index.html", "/index.html", false},  // rooted
        {"index.html", "\\index.html", false},
        {"index.html", "C:index.html", false},  // a drive prefix
        {"C:index.html", "c:index.html", true},  // the drive letter in either case
        {"C:index.html", "C:./index.html", true},  // "." after a drive is no leading "."
        {"C:\\index.html", "C:index.html", false},
        {"\\\\server\\share\\x", "//server/share/x", true},  // UNC with either separator
        {"\\\\server\\share\\x", "\\\\server\\other\\x", false},
        {"\\\\server\\share", "\\\\server\\share\\", true},
        {"\\\\?\\a\\b", "\\\\?\\a\\b", true},
        {"\\\\?\\a\\b", "\\\\?\\a/b", false},  // verbatim: only "\" separates
        {"\\\\?\\a\\.\\b", "\\\\?\\a\\b", false},  // verbatim: "." stays
        {"\\\\?\\C:\\x", "\\\\?\\c:\\x", true},
        {"\\\\.\\COM1", "//./COM1", true},
        {"Index.html", "index.html", false},  // bytes, case-sensitive
        {"a%20b.js", "a b.js", false},  // no percent-decoding
        {"", "", true},
        {"", "index.html", false},
        {"", ".", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
        EXPECT_EQ(zc::windows_paths_equal(c.a, c.b), c.equal);
        EXPECT_EQ(zc::windows_paths_equal(c.b, c.a), c.equal);
    }
}

}  // namespace
