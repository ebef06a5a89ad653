/*
 * Feeds manifest text to read_manifest and hands the parsed result to decide_update together with
 * a running version and a platform name. Reading either yields all fields or one exact Russian
 * message naming the cause. Deciding has three outcomes: an error, an empty optional for no
 * update, or an offer holding the version, notes and the release for that platform.
 */
#include "core/update/update_manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared by the reading and deciding tests. The latter depends on the version being 0.2.0 and on
// linux-aarch64 being absent from the platforms, so changing either changes its expected results.
constexpr std::string_view kManifest = R"({
  "version": "0.2.0",
  "notes": "Исправления",
  "pub_date": "2025-01-31T12:00:00Z",
  "platforms": {
    "linux-x86_64": {"url": "https://updates.test/zorvik-call-0.2.0-linux-x86_64.tar.gz", "signature": "U0lH"},
    "windows-x86_64": {"url": "https://updates.test/zorvik-call-0.2.0-x64.msi", "signature": "V0lO"}
  }
})";

TEST(UpdateManifest, ReadsEveryField) {
    const auto m = zc::read_manifest(kManifest);
    ASSERT_TRUE(m) << m.error().text;
    EXPECT_EQ(m->version, "0.2.0");
    EXPECT_EQ(m->semver.minor, 2u);
    EXPECT_EQ(m->notes, "Исправления");
    EXPECT_EQ(m->pub_date, "2025-01-31T12:00:00Z");
    // ASSERT, so that the lookups with at() below do not run on a map of the wrong size.
    ASSERT_EQ(m->platforms.size(), 2u);
    EXPECT_EQ(m->platforms.at("linux-x86_64").url, "https://updates.test/zorvik-call-0.2.0-linux-x86_64.tar.gz");
    EXPECT_EQ(m->platforms.at("linux-x86_64").signature, "U0lH");
    EXPECT_EQ(m->platforms.at("windows-x86_64").signature, "V0lO");

    // An empty platforms object is accepted here, while leaving the field out is refused in the
    // next test.
    const auto bare = zc::read_manifest(R"({"version":"1.0.0","platforms":{}})");  // notes and date may be missing
    ASSERT_TRUE(bare) << bare.error().text;
    EXPECT_EQ(bare->notes, "");
    EXPECT_TRUE(bare->platforms.empty());
}

TEST(UpdateManifest, RejectsMalformedManifestsWithTheirReason) {
    struct Case {
        std::string_view body;
        std::string_view text;
    };
    // The rows go from text that is not JSON, through a wrong root type, to single bad fields.
    // Empty and cut-off input both count as incomplete, while HTML is a syntax error. An optional
    // field may be absent but not of another type, so a null pub_date is refused. Nested fields
    // are named by their full path, as in platforms.linux-x86_64.url.
    const Case cases[] = {
        {"", "манифест обновления не JSON: incomplete JSON"},
        {"{\"version\": \"1.0.0\",", "манифест обновления не JSON: incomplete JSON"},
        {"<html>404</html>", "манифест обновления не JSON: syntax error"},
        {"[]", "манифест обновления неверен: ожидался объект JSON"},
        {R"({"platforms":{}})", "манифест обновления неверен: нет поля «version»"},
        {R"({"version":1,"platforms":{}})", "манифест обновления неверен: поле «version» не строка"},
        {R"({"version":"v1.0.0","platforms":{}})",
         "манифест обновления неверен: версия «v1.0.0» не в формате семантической версии"},
        {R"({"version":"1.0.0","notes":7,"platforms":{}})", "манифест обновления неверен: поле «notes» не строка"},
        {R"({"version":"1.0.0","pub_date":null,"platforms":{}})",
         "манифест обновления неверен: поле «pub_date» не строка"},
        {R"({"version":"1.0.0"})", "манифест обновления неверен: нет поля «platforms»"},
        {R"({"version":"1.0.0","platforms":[]})", "манифест обновления неверен: поле «platforms» не объект"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://x"}})",
         "манифест обновления неверен: поле «platforms.linux-x86_64» не объект"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"x"}}})",
         "манифест обновления неверен: нет поля «platforms.linux-x86_64.url»"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://x","signature":false}}})",
         "манифест обновления неверен: поле «platforms.linux-x86_64.signature» не строка"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto m = zc::read_manifest(c.body);
        ASSERT_FALSE(m);
        // The whole message is compared, because many rows share the same opening and differ only
        // in the reason at the end.
        EXPECT_EQ(m.error().text, c.text);
    }
}

TEST(UpdateManifest, OffersOnlyANewerVersionWithAReleaseForThePlatform) {
    const auto manifest = zc::read_manifest(kManifest);
    ASSERT_TRUE(manifest);
    struct Case {
        std::string_view running;
        bool offered;
    };
    // Semantic version order against 0.2.0: a pre-release such as 0.2.0-rc.1 ranks below its
    // release, so the update is offered, while build metadata after a plus is ignored, so
    // 0.2.0+other counts as equal.
    constexpr Case cases[] = {
        {"0.1.0", true}, {"0.2.0-rc.1", true}, {"0.1.9", true},
        {"0.2.0", false}, {"0.2.0+other", false}, {"0.2.1", false}, {"1.0.0", false},  // same or older: no downgrade
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        // The parse result is dereferenced unchecked, so each version in the table must be a valid
        // one.
        const auto decision = zc::decide_update(*manifest, *zc::parse_semver(c.running), "linux-x86_64");
        ASSERT_TRUE(decision) << decision.error().text;
        // The outer result tells failure from success and the inner optional tells whether there
        // is an offer. ASSERT is needed because the next lines dereference both.
        ASSERT_EQ(decision->has_value(), c.offered);
        if (c.offered) {
            EXPECT_EQ((*decision)->version, "0.2.0");
            EXPECT_EQ((*decision)->notes, "Исправления");
            EXPECT_EQ((*decision)->release.url, "https://updates.test/zorvik-call-0.2.0-linux-x86_64.tar.gz");
        }
    }

    // 0.1.0 is older than 0.2.0, so a release is wanted, and its absence for this platform is an
    // error rather than an empty decision.
    const auto missing = zc::decide_update(*manifest, *zc::parse_semver("0.1.0"), "linux-aarch64");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "в манифесте обновления 0.2.0 нет сборки для платформы linux-aarch64");
    // Not newer: the missing platform does not matter.
    const auto same = zc::decide_update(*manifest, *zc::parse_semver("0.2.0"), "linux-aarch64");
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->has_value());
}

}  // namespace
