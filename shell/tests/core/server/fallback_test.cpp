/*
 * Checks how a path that matched no fixed route is answered: with a stored file, with the index
 * page, or by the proxy. Targets run through the same chain of path helpers before the decision,
 * since the decision itself expects a path without query or leading slashes. A stored file wins;
 * otherwise a path under "api/" or with a dot in its last segment goes to the proxy, and the rest
 * gets the index page if the tree has one.
 */
#include "core/server/fallback.hpp"

#include <gtest/gtest.h>

#include "core/server/route.hpp"
#include "web_tree_fixture.hpp"

using zc::FallbackKind;
using zc::test::kFixtureTree;
using zc::test::kFixtureTreeWithoutIndex;

namespace {

// Lets a failed comparison print a word instead of a bare enum value. A new kind needs a case
// here, or it prints as "?" and two such kinds would compare equal.
const char* kind_name(FallbackKind kind) {
    switch (kind) {
        case FallbackKind::file: return "file";
        case FallbackKind::index: return "index";
        case FallbackKind::proxy: return "proxy";
    }
    return "?";
}

}  // namespace

TEST(RelativePath, DropsEveryLeadingSlashAndNothingElse) {
    EXPECT_EQ(zc::relative_path("/assets/x.js"), "assets/x.js");
    EXPECT_EQ(zc::relative_path("///assets/x.js"), "assets/x.js");
    EXPECT_EQ(zc::relative_path("/"), "");
    EXPECT_EQ(zc::relative_path(""), "");
    EXPECT_EQ(zc::relative_path("/a%20b/../c/"), "a%20b/../c/");
    EXPECT_EQ(zc::last_segment("room/abc"), "abc");
    // A trailing slash leaves an empty last segment, which holds no dot; that is why "/room/abc/"
    // below still gets the index page.
    EXPECT_EQ(zc::last_segment("room/abc/"), "");
    EXPECT_EQ(zc::last_segment("lobby"), "lobby");
    EXPECT_EQ(zc::last_segment(""), "");
}

TEST(Fallback, DecidesBetweenFileIndexAndProxy) {
    struct Case {
        std::string_view target;
        FallbackKind kind;
        std::string_view file = {};  // the stored path for a file answer
    };
    // "/api" lacks the slash of the "api/" prefix and counts as a page, while "/api/" has it and
    // goes to the proxy although its last segment is empty.
    const Case cases[] = {
        {"/assets/index-B2.js", FallbackKind::file, "assets/index-B2.js"},
        {"//assets/index-B2.js", FallbackKind::file, "assets/index-B2.js"},
        {"///assets/index-B2.js", FallbackKind::file, "assets/index-B2.js"},
        {"/x.js?v=3", FallbackKind::file, "x.js"},  // the query takes no part
        {"/icons/icon-192.png", FallbackKind::file, "icons/icon-192.png"},
        {"/room/abc", FallbackKind::index},
        {"/room/abc/", FallbackKind::index},
        {"/lobby?x=1.2", FallbackKind::index},  // a "." in the query does not count
        {"/auth/callback?code=1&state=2", FallbackKind::index},
        {"/one.two/room", FallbackKind::index},  // only the last segment is tested
        {"/api", FallbackKind::index},
        {"/API/token", FallbackKind::index},  // case-sensitive
        {"/assets", FallbackKind::index},  // a directory is no file
        {"/room/team.sync", FallbackKind::proxy},
        {"/assets/missing.js", FallbackKind::proxy},
        {"/api/token", FallbackKind::proxy},
        {"//api/token", FallbackKind::proxy},
        {"/api/", FallbackKind::proxy},
        {"/assets/a%20b.js", FallbackKind::proxy},  // not decoded, so not found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto decision = zc::decide_fallback(kFixtureTree, zc::relative_path(zc::request_path(c.target)));
        EXPECT_STREQ(kind_name(decision.kind), kind_name(c.kind));
        if (c.kind == FallbackKind::file) {
            // The entry is dereferenced next, so a null one must end the test here; the cases
            // after it are then not run.
            ASSERT_NE(decision.entry, nullptr);
            EXPECT_EQ(decision.entry->path, c.file);
        }
        if (c.kind == FallbackKind::index) {
            ASSERT_NE(decision.entry, nullptr);
            EXPECT_EQ(decision.entry->path, "index.html");
        }
    }
}

// These paths are passed in already stripped, so the empty one stands for "/". Stored files are
// still found without an index.
TEST(Fallback, WithoutIndexEveryMissGoesToTheProxy) {
    for (std::string_view path : {"room/abc", "", "auth/callback", "api/token"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(zc::decide_fallback(kFixtureTreeWithoutIndex, path).kind, FallbackKind::proxy);
    }
    EXPECT_EQ(zc::decide_fallback(kFixtureTreeWithoutIndex, "sw.js").kind, FallbackKind::file);
}
