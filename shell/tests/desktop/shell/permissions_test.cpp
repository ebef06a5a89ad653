// The permission set of the framework's built-in commands: manifests, the resolved table, the check.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "desktop/framework/permissions.hpp"
#include "desktop/shell/capability.hpp"

using namespace zc::desktop;

namespace {

// Builds the authority the checks below share. A failed build is recorded as a test failure and an
// empty authority is returned, so the caller never reads a value that is not there.
PermissionAuthority authority() {
    auto a = build_permission_authority();
    if (!a) ADD_FAILURE() << a.error().text;
    return a.ok() ? std::move(*a) : PermissionAuthority{};
}

std::map<std::string, int> keys_per_plugin(const AllowedCommands& table) {
    std::map<std::string, int> out;
    for (const auto& [key, rules] : table) {
        const auto bar = key.find('|');
        // Skips the 7 characters of "plugin:" and stops before the bar. In "plugin:window|title"
        // the bar is at 13, so substr(7, 6) gives "window". Every key must have this shape.
        out[key.substr(7, bar - 7)] += 1;
    }
    return out;
}

// Written without a trailing slash, in the form origin_of produces.
constexpr std::string_view kLoopback = "http://127.0.0.1:47821";

}  // namespace

TEST(PermissionManifests, TwelveManifestsCover171Commands) {
    const auto m = stock_manifests();
    // Each pair holds the number of commands, then the number of entries in the default set.
    // "core" has no commands of its own; its nine defaults refer to the sets of the nine core:*
    // manifests.
    const std::map<std::string, std::pair<std::size_t, std::size_t>> expected = {
        {"core", {0, 9}},         {"core:app", {16, 8}},     {"core:event", {4, 4}},    {"core:image", {5, 5}},
        {"core:menu", {22, 22}},  {"core:path", {8, 8}},     {"core:resources", {1, 1}}, {"core:tray", {12, 12}},
        {"core:webview", {18, 4}}, {"core:window", {79, 28}}, {"process", {2, 2}},       {"updater", {4, 4}},
    };
    // Together with the contains check per key this also rules out a manifest that is not in the
    // table.
    ASSERT_EQ(m.size(), expected.size());
    std::size_t commands = 0;
    for (const auto& [key, counts] : expected) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(m.contains(key));
        EXPECT_EQ(m.at(key).commands.size(), counts.first);
        EXPECT_EQ(m.at(key).default_set.size(), counts.second);
        // A set drops duplicates, so equal sizes prove that no command is listed twice.
        EXPECT_EQ(std::set<std::string>(m.at(key).commands.begin(), m.at(key).commands.end()).size(), counts.first);
        commands += counts.first;
    }
    EXPECT_EQ(commands, 171u);  // one allow and one deny permission each: 342
    // The first and last entries pin the order of the default sets as well as their sizes.
    EXPECT_EQ(m.at("core").default_set.front(), "core:path:default");
    EXPECT_EQ(m.at("core:window").default_set.back(), "allow-title");
}

TEST(AllowedCommands, The97KeysByPlugin) {
    const auto a = authority();
    EXPECT_EQ(a.allowed().size(), 97u);
    // The "core:" part of a manifest name is gone here, so core:window is counted as window. The
    // counts add up to 97. Process has two commands in its manifest but one key in this table,
    // because exit is not granted.
    const std::map<std::string, int> expected = {{"app", 8},  {"event", 4},     {"image", 5},  {"menu", 22},
                                                 {"path", 8}, {"process", 1},   {"resources", 1}, {"tray", 12},
                                                 {"updater", 4}, {"webview", 4}, {"window", 28}};
    EXPECT_EQ(keys_per_plugin(a.allowed()), expected);
    for (const auto& [key, rules] : a.allowed()) {
        SCOPED_TRACE(key);
        // One rule per key means that a command has a single way to be allowed: a local page in
        // the window main.
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].context, ExecutionContext::Local);
        EXPECT_EQ(rules[0].windows, std::vector<std::string>{"main"});
    }
    for (const char* key : {"plugin:window|title", "plugin:window|internal_toggle_maximize", "plugin:process|restart",
                            "plugin:updater|download_and_install", "plugin:app|framework_version",
                            "plugin:webview|internal_toggle_devtools", "plugin:tray|set_show_menu_on_left_click",
                            "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:path|resolve_directory"}) {
        EXPECT_TRUE(a.allowed().contains(key)) << key;
    }
    // These absences matter as much as the grants above: a wider capability that lets the page
    // close or resize the window, or exit the process, fails here.
    for (const char* key : {"plugin:process|exit", "plugin:app|exit", "plugin:window|close", "plugin:window|set_size",
                            "plugin:window|show", "plugin:window|unminimize", "plugin:webview|print",
                            "plugin:app|default_window_icon", "plugin:webview|create_webview_window"}) {
        EXPECT_FALSE(a.allowed().contains(key)) << key;
    }
}

TEST(PermissionCheck, OnlyLocalPagesOfMainGetTheGrant) {
    const auto a = authority();
    struct Case {
        std::string_view key, origin, window;
        std::string_view refusal;  // empty: allowed
    };
    const Case cases[] = {
        {"plugin:process|restart", kLocalOrigin, "main", ""},
        {"plugin:updater|check", kLocalOrigin, "main", ""},
        {"plugin:window|title", kLocalOrigin, "main", ""},
        {"plugin:process|exit", kLocalOrigin, "main", "plugin:process|exit not allowed"},
        {"plugin:window|close", kLocalOrigin, "main", "plugin:window|close not allowed"},
        {"plugin:window|set_size", kLocalOrigin, "main", "plugin:window|set_size not allowed"},
        {"plugin:window|title", kLoopback, "main", "plugin:window|title not allowed on origin http://127.0.0.1:47821"},
        {"plugin:process|restart", "http://localhost:47821", "main",
         "plugin:process|restart not allowed on origin http://localhost:47821"},
        {"plugin:window|title", "https://sso.example", "main",
         "plugin:window|title not allowed on origin https://sso.example"},
        {"plugin:window|title", "zorvik://localhost.evil", "main",
         "plugin:window|title not allowed on origin zorvik://localhost.evil"},
        {"plugin:window|title", kLocalOrigin, "other", "plugin:window|title not allowed in window other"},
        {"plugin:window|title", kLocalOrigin, "main2", "plugin:window|title not allowed in window main2"},
        {"plugin:window|title", kLocalOrigin, "", "plugin:window|title not allowed in window "},
        {"plugin:shell|open", kLocalOrigin, "main", "plugin:shell|open not allowed"},
        {"window|title", kLocalOrigin, "main", "window|title not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::string(c.origin) + " " + std::string(c.window));
        const auto r = a.check(c.key, c.origin, c.window);
        if (c.refusal.empty()) {
            EXPECT_TRUE(r) << r.error().text;
        } else {
            // Stops here if the call was allowed, since there would be no error to read on the
            // next line.
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text, c.refusal);
        }
    }
}

TEST(PermissionCheck, TheLoopbackPageIsRefusedEveryCommand) {
    const auto a = authority();
    // Walks the resolved table itself, so a newly granted command is covered without editing this
    // test. The second check shows that the origin alone causes the refusal, as key and window are
    // the same.
    for (const auto& [key, rules] : a.allowed()) {
        EXPECT_FALSE(a.check(key, kLoopback, "main")) << key;
        EXPECT_TRUE(a.check(key, kLocalOrigin, "main")) << key;
    }
}

TEST(CapabilityResolution, BrokenDataIsAnError) {
    // A copy of its own, because the third case below changes it.
    auto m = stock_manifests();
    EXPECT_EQ(resolve_capability(m, {{"main"}, true, {"nothing:default"}}).error().text,
              "unknown permission manifest nothing");
    // The manifest is known this time and the permission is not, which gives a different error
    // from the one above.
    EXPECT_EQ(resolve_capability(m, {{"main"}, true, {"process:allow-fly"}}).error().text,
              "unknown permission process:allow-fly");
    // Makes the core set a member of itself. Expanding it must end with an error; following the
    // entry blindly would never finish.
    m["core"].default_set.push_back("core:default");
    EXPECT_EQ(resolve_capability(m, main_capability()).error().text, "permission set core:default includes itself");
}

TEST(CapabilityResolution, ADenyRemovesTheCommand) {
    const auto m = stock_manifests();
    // process:default allows both process commands and the deny takes one away again, so 2 - 1 = 1
    // key remains. A deny wins over an allow for the same command.
    auto table = resolve_capability(m, {{"main"}, true, {"process:default", "process:deny-exit"}});
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 1u);
    EXPECT_EQ(table->begin()->first, "plugin:process|restart");
    // The key drops "core:" and joins plugin and command with a bar.
    EXPECT_EQ(command_key("core:window", "set_size"), "plugin:window|set_size");
    // Commands are spelled with underscores and permissions with hyphens, so the name must be
    // converted before the two can be matched.
    EXPECT_EQ(kebab_case("set_as_help_menu_for_nsapp"), "set-as-help-menu-for-nsapp");
}
