// The compiled-in application configuration and the context built from it.
#include <gtest/gtest.h>

#include "core/base/settings.hpp"
#include "desktop/framework/app_config.hpp"
#include "desktop/framework/app_context.hpp"
#include "desktop/framework/plugins.hpp"
#include "desktop/shell/context.hpp"

using namespace zc::desktop;
using zc::SemVer;

namespace {

// Parses the built-in JSON for the tests below. ADD_FAILURE is used because the ASSERT macros only
// work in functions returning void; the test then goes on with an empty configuration instead of
// reading a failed result.
AppConfig compiled() {
    auto c = parse_app_config(compiled_app_config_json());
    if (!c) ADD_FAILURE() << c.error().text;
    return c.ok() ? std::move(*c) : AppConfig{};
}

}  // namespace

TEST(AppConfiguration, IdentityAndPackageAreTheProducts) {
    const AppConfig c = compiled();
    EXPECT_EQ(c.product_name, "Zorvik Call");
    EXPECT_EQ(c.version, "0.1.0");
    EXPECT_EQ(c.identifier, zc::kAppIdentifier);
    // The line above compares with a shared constant and would follow any change to it; the length
    // pins the constant itself a little.
    EXPECT_EQ(c.identifier.size(), 15u);
    EXPECT_EQ(c.package.name, "Zorvik Call");
    EXPECT_EQ(c.package.package_name, "zorvik-call-desktop");
    EXPECT_EQ(c.package.authors, std::vector<std::string>{"Zorvik"});
    EXPECT_EQ(c.package.description, "Zorvik Call — десктопное приложение");
    // The size counts UTF-8 bytes, not characters: 11 for the name, 3 for the dash, 20 for each
    // Cyrillic word and 3 spaces make 57.
    EXPECT_EQ(c.package.description.size(), 57u);
    EXPECT_EQ(c.package.version, (SemVer{0, 1, 0}));
    EXPECT_EQ(c.frontend_dist, "../ui");
    EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                        "icons/128x128@2x.png", "icons/icon.ico"}));
}

TEST(AppConfiguration, OneWindowMainAtTheLoopbackAddress) {
    const AppConfig c = compiled();
    // Must stop the test when it fails, as windows[0] is read next.
    ASSERT_EQ(c.windows.size(), 1u);
    const WindowConfig& w = c.windows[0];
    EXPECT_EQ(w.label, "main");
    // The address in the JSON is fixed text, so a change of kLoopbackPort has to be made there
    // too, or the window would open on the wrong port.
    EXPECT_EQ(w.url, "http://127.0.0.1:" + std::to_string(zc::kLoopbackPort) + "/");
    EXPECT_EQ(w.title, "Zorvik Call");
    EXPECT_EQ(w.width, 1280.0);
    EXPECT_EQ(w.height, 800.0);
    EXPECT_EQ(w.min_width, 960.0);
    EXPECT_EQ(w.min_height, 600.0);
    EXPECT_FALSE(w.max_width);
    EXPECT_FALSE(w.max_height);
    EXPECT_TRUE(w.center);
    EXPECT_EQ(w.theme, Theme::Dark);
    EXPECT_EQ(w.background, (Rgba{0x0D, 0x0A, 0x0B, 0xFF}));
}

TEST(AppConfiguration, NoPolicyNoGlobalObjectNoFrozenPrototype) {
    const AppConfig c = compiled();
    EXPECT_FALSE(c.csp);
    EXPECT_FALSE(c.with_global_api);
    EXPECT_FALSE(c.freeze_prototype);
}

TEST(AppConfiguration, UpdaterSettingsAreTheBuildSettings) {
    auto context = build_app_context(FrameworkAssetTable(framework_asset_data()));
    ASSERT_TRUE(context) << context.error().text;
    // The settings read below depend on the plugin section of the configuration, which holds a
    // single entry.
    ASSERT_EQ(context->config.plugins.size(), 1u);
    const zc::UpdaterSettings s = updater_settings_from(*context);
    // The origin follows the build's constant while the path is spelled out, so moving the update
    // manifest must be a deliberate change here.
    EXPECT_EQ(s.endpoints, std::vector<std::string>{std::string(zc::kBackendOrigin) + "/updates/latest.json"});
    EXPECT_EQ(s.pubkey, zc::kUpdatePubkey);
    EXPECT_EQ(s.install_mode, "passive");
    EXPECT_EQ(s.current_version, "0.1.0");
}

TEST(AppContext, CarriesTheIconTheAuthorityAndThePackage) {
    auto context = build_app_context(FrameworkAssetTable(framework_asset_data()));
    ASSERT_TRUE(context) << context.error().text;
    ASSERT_TRUE(context->default_window_icon);
    EXPECT_EQ(context->default_window_icon->width, 32);
    EXPECT_EQ(context->default_window_icon->height, 32);
    // permissions_test.cpp checks the same two totals, so a changed grant or manifest has to be
    // updated in both places.
    EXPECT_EQ(context->authority.allowed().size(), 97u);
    EXPECT_EQ(context->authority.manifests().size(), 12u);
    EXPECT_EQ(context->config.package.version_text, "0.1.0");
    // The asset table handed to build_app_context must still be readable through the context,
    // under the key that asset_key_for_path gives for the root.
    EXPECT_TRUE(context->assets.get("/index.html"));
}

TEST(AppConfiguration, MalformedTextsAreRefusedWithTheirReason) {
    struct Case {
        std::string_view json;
        std::string_view error_part;
    };
    // The three long texts are filled in apart from one flaw each, so the reason found belongs to
    // that flaw: a file address, a two-digit colour, a package version of two parts. The top-level
    // version "1" is not what gets reported, unlike the package version "1.0".
    const Case cases[] = {
        {"", "configuration: "},
        {"[]", "not an object"},
        {R"({"version":"0.1.0"})", "productName"},
        {R"({"productName":"x","version":"1","identifier":"a","build":{"frontendDist":"d"},
            "app":{"windows":[{"url":"file:///x","title":"t"}],"security":{}},"bundle":{"icon":[]},
            "package":{"name":"n","packageName":"p","authors":[],"description":"d","version":"1.0.0"}})",
         "url (an http or https address)"},
        {R"({"productName":"x","version":"1","identifier":"a","build":{"frontendDist":"d"},
            "app":{"windows":[{"url":"http://h/","title":"t","backgroundColor":"#12"}],"security":{}},
            "bundle":{"icon":[]},
            "package":{"name":"n","packageName":"p","authors":[],"description":"d","version":"1.0.0"}})",
         "backgroundColor"},
        {R"({"productName":"x","version":"1","identifier":"a","build":{"frontendDist":"d"},
            "app":{"windows":[],"security":{}},"bundle":{"icon":[]},
            "package":{"name":"n","packageName":"p","authors":[],"description":"d","version":"1.0"}})",
         "package version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = parse_app_config(c.json);
        ASSERT_FALSE(r);
        // Only a part of the message is compared, so the words around it may change as long as the
        // offending field is still named.
        EXPECT_NE(r.error().text.find(c.error_part), std::string::npos) << r.error().text;
    }
}

TEST(AppConfiguration, VersionsAndColours) {
    struct V {
        std::string_view text;
        bool ok;
        SemVer v;
    };
    // Exactly three numbers are accepted. A lone 0 is fine as a part, but a leading zero as in
    // "01" is not, nor is a sign, a fourth part or an empty text.
    for (const V& c : {V{"0.1.0", true, {0, 1, 0}}, V{"12.0.7", true, {12, 0, 7}}, V{"1.0", false, {}},
                       V{"01.0.0", false, {}}, V{"1.0.0.0", false, {}}, V{"1.-1.0", false, {}}, V{"", false, {}}}) {
        SCOPED_TRACE(c.text);
        auto r = zc::parse_semver(c.text);
        ASSERT_EQ(r.has_value(), c.ok);
        // An absent version must not be dereferenced, hence the condition.
        if (c.ok) EXPECT_EQ(*r, c.v);
    }
    EXPECT_EQ(*parse_colour("#0D0A0B"), (Rgba{0x0D, 0x0A, 0x0B, 0xFF}));
    // Eight digits carry their own alpha in the last two, here 0x80; six digits mean an opaque
    // 0xFF. Hex letters may be of either case.
    EXPECT_EQ(*parse_colour("#0d0a0b80"), (Rgba{0x0D, 0x0A, 0x0B, 0x80}));
    // In turn: no hash, five digits, a letter outside hex, and nothing at all.
    for (std::string_view bad : {"0D0A0B", "#0D0A0", "#0D0A0G", ""}) EXPECT_FALSE(parse_colour(bad)) << bad;
}
