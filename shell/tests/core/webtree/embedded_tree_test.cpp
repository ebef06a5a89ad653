/*
 * Lookups in the embedded web tree are checked at three levels: a small fixture, a hand-built
 * nested tree, and the tree compiled into the program. The first two fix the rules of
 * `find_embedded_file` and `find_embedded_entry`: which spellings of a path match, and that the
 * former returns files only. The last walks the compiled tree next to the build output on disk,
 * comparing bytes, order and the number of files.
 */
#include "core/webtree/embedded_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.hpp"
#include "web_tree_fixture.hpp"

namespace fs = std::filesystem;
using zc::EmbeddedEntry;
using zc::EmbeddedKind;
using zc::find_embedded_file;
using zc::test::kFixtureTree;

// Separators, doubled slashes and inner "." components are forgiven, but letter case, a leading
// "./" or "/" and ".." are not. The result is always the entry with its stored path, however the
// request was spelled.
TEST(EmbeddedTree, FindsFilesOnlyUnderTheComparisonRule) {
    struct Case {
        std::string_view path;
        std::string_view found;  // the stored path, or "" for nothing
    };
    constexpr Case cases[] = {
        {"index.html", "index.html"},
        {"sw.js", "sw.js"},
        {"assets/index-B2.js", "assets/index-B2.js"},
        {"assets\\index-B2.js", "assets/index-B2.js"},
        {"assets//index-B2.js", "assets/index-B2.js"},
        {"assets/./index-B2.js", "assets/index-B2.js"},
        {"assets/index-B2.js/", "assets/index-B2.js"},
        {"icons/icon-512.png", "icons/icon-512.png"},
        {"assets", ""},  // directories are nothing
        {"branding", ""},
        {"assets/", ""},
        {"./index.html", ""},
        {"Index.html", ""},
        {"ASSETS/index-B2.js", ""},
        {"assets/../index.html", ""},
        {"/index.html", ""},
        {"", ""},
        {"index-B2.js", ""},  // a name is not a path
        {"assets/missing.js", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const EmbeddedEntry* file = find_embedded_file(kFixtureTree, c.path);
        if (c.found.empty()) {
            EXPECT_EQ(file, nullptr);
        } else {
            // Stops the test before a null pointer is read by the checks below.
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->path, c.found);
            EXPECT_EQ(file->kind, EmbeddedKind::file);
        }
    }
    // The bytes are the tree's own, not a copy.
    EXPECT_EQ(find_embedded_file(kFixtureTree, "index.html")->contents.data(), zc::test::kFixtureIndex.data());
}

namespace nested {
using K = EmbeddedKind;
// The arrays are declared from the innermost level outwards, because each directory entry points
// to the array of its children. That pointer is followed by the child count, which must match the
// array's length by hand. Paths are written in full from the root, not relative to the parent.
constexpr EmbeddedEntry kDeep[] = {{K::file, "a/b/c.txt", nullptr, 0, "deep"}};
constexpr EmbeddedEntry kA[] = {{K::directory, "a/b", kDeep, 1, {}}, {K::file, "a/z.txt", nullptr, 0, "z"}};
// Despite its name this is the root level: entry 0 is the empty directory and entry 1 the one that
// leads down to a/b/c.txt. Putting the empty one first makes a search pass over a directory
// without children before it reaches the match.
constexpr EmbeddedEntry kEmpty[] = {{K::directory, "empty", nullptr, 0, {}}, {K::directory, "a", kA, 2, {}}};
constexpr zc::EmbeddedWebTree kTree{kEmpty, 2};
}  // namespace nested

// Reaching a/b/c.txt takes two nested directories. The directories "a/b" and "empty" exist in the
// tree, yet a search for files gives null for them.
TEST(EmbeddedTree, SearchesDirectoriesAtAnyDepth) {
    ASSERT_NE(find_embedded_file(nested::kTree, "a/b/c.txt"), nullptr);
    EXPECT_EQ(find_embedded_file(nested::kTree, "a/b/c.txt")->contents, "deep");
    EXPECT_EQ(find_embedded_file(nested::kTree, "a/b"), nullptr);
    EXPECT_EQ(find_embedded_file(nested::kTree, "empty"), nullptr);
    // The recursive step finds directories as well as files.
    const EmbeddedEntry* b = zc::find_embedded_entry(nested::kEmpty[1], "a/b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, EmbeddedKind::directory);
    // A directory with a null child pointer and a count of 0 simply yields no match.
    EXPECT_EQ(zc::find_embedded_entry(nested::kEmpty[0], "a/b"), nullptr);
}

namespace {

// The web client's build output that this build compiled in (ui/ at the top of the repository).
void expect_directory_matches(const EmbeddedEntry& dir, const fs::path& root, std::size_t& files) {
    std::vector<std::string> paths;
    for (const EmbeddedEntry& child : dir.child_entries()) {
        // Collected in stored order, files and directories together, for the order check at the
        // end.
        paths.emplace_back(child.path);
        const fs::path on_disk = root / std::string(child.path);
        if (child.kind == EmbeddedKind::directory) {
            EXPECT_TRUE(fs::is_directory(on_disk)) << child.path;
            // The root is passed on unchanged because child paths are already full; passing
            // `on_disk` would repeat the directory part.
            expect_directory_matches(child, root, files);
        } else {
            // The counter is shared by the whole recursion, so the caller ends up with the total
            // over all levels.
            ++files;
            EXPECT_EQ(zc::test::read_file(on_disk), child.contents) << child.path;
        }
    }
    // Below the root, files and directories form one sorted sequence, unlike the root level, where
    // directories come first.
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end())) << dir.path;
}

}  // namespace

TEST(CompiledWebTree, HoldsEveryFileOfTheBuildOutputInOrder) {
    const fs::path root = ZC_UI_DIR;  // the web client's build output, as the build embedded it
    // Without the build output there is nothing to compare with, so the test is skipped and not
    // failed.
    if (!fs::is_directory(root)) GTEST_SKIP() << "no web client build at " << root;
    const zc::EmbeddedWebTree& tree = zc::compiled_web_tree();

    // The root: its directories first, then its files, each group in byte order.
    std::vector<std::string> dirs, names;
    // Splitting by kind loses how the two groups were interleaved, so the next loop checks that
    // separately: with 3 directories, entries 0 to 2 must be directories and the rest files.
    for (const EmbeddedEntry& entry : tree.root_entries()) {
        (entry.kind == EmbeddedKind::directory ? dirs : names).emplace_back(entry.path);
    }
    std::size_t i = 0;
    for (const EmbeddedEntry& entry : tree.root_entries()) {
        EXPECT_EQ(entry.kind, i < dirs.size() ? EmbeddedKind::directory : EmbeddedKind::file) << entry.path;
        ++i;
    }
    EXPECT_TRUE(std::is_sorted(dirs.begin(), dirs.end()));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    std::size_t files = 0;
    for (const EmbeddedEntry& entry : tree.root_entries()) {
        if (entry.kind == EmbeddedKind::directory) {
            expect_directory_matches(entry, root, files);
        } else {
            ++files;
            EXPECT_EQ(zc::test::read_file(root / std::string(entry.path)), entry.contents) << entry.path;
        }
    }
    std::size_t on_disk = 0;
    // Comparing contents finds embedded files that are absent or different on disk; this count
    // finds the opposite, files on disk that never got into the tree.
    for (const auto& item : fs::recursive_directory_iterator(root)) on_disk += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, on_disk);

    // The overload without a tree argument must give the same bytes as the build's index.html.
    ASSERT_NE(find_embedded_file("index.html"), nullptr);
    EXPECT_EQ(find_embedded_file("index.html")->contents, zc::test::read_file(root / "index.html"));
    EXPECT_EQ(find_embedded_file("assets"), nullptr);
}
