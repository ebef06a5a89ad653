/*
 * Version strings go through `zc::parse_semver`, and the parsed values through
 * `zc::compare_semver`. The first test fixes which texts parse and how they split into fields; the
 * second fixes the order of the results.
 */
#include "core/update/update_semver.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Leading zeros are refused in the three numbers and in numeric pre-release parts (1.2.3-01), but
// allowed in build metadata (1.0.0+001). The 20-digit major number does not fit in 64 bits and
// must fail instead of wrapping.
TEST(UpdateSemVer, ParsesOnlyExactSemanticVersions) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    constexpr Case cases[] = {
        {"0.1.0", true},          {"10.20.30", true},         {"1.0.0-alpha.1", true},
        {"1.0.0-0.3.7", true},    {"1.0.0-x-y-z.--", true},   {"1.0.0+20130313144700", true},
        {"1.0.0-beta+exp.sha.5114f85", true},                 {"1.0.0+001", true},
        {"", false},              {"1", false},               {"1.2", false},
        {"1.2.3.4", false},       {"v1.2.3", false},          {" 1.2.3", false},
        {"1.2.3 ", false},        {"01.2.3", false},          {"1.02.3", false},
        {"1.2.03", false},        {"1.2.3-", false},          {"1.2.3+", false},
        {"1.2.3-01", false},      {"1.2.3-a..b", false},      {"1.2.3-a_b", false},
        {"-1.2.3", false},        {"1.2.-3", false},          {"99999999999999999999.0.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zc::parse_semver(c.text).has_value(), c.valid);
    }
    const auto v = zc::parse_semver("1.22.333-rc.1+build.7");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 22u);
    EXPECT_EQ(v->patch, 333u);
    // Pre-release parts are split at the dots and kept as text, even numeric ones, while the build
    // part stays one string.
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, "build.7");
}

TEST(UpdateSemVer, OrdersByPrecedence) {
    // Each is lower than the next (the chain from semver.org plus number widths).
    constexpr std::string_view chain[] = {
        "0.1.0",       "0.1.1",      "0.2.0",       "0.10.0",      "1.0.0-alpha", "1.0.0-alpha.1",
        "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
        "2.0.0",       "2.1.0",      "2.1.1",       "10.0.0",
    };
    // Only neighbours are compared, in both directions, so a wrong order shows up at the exact
    // pair. Pairs such as 0.2.0 and 0.10.0, or beta.2 and beta.11, fail if numbers are compared as
    // text, where "10" sorts before "2".
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        SCOPED_TRACE(std::string(chain[i]) + " < " + std::string(chain[i + 1]));
        const auto a = zc::parse_semver(chain[i]);
        const auto b = zc::parse_semver(chain[i + 1]);
        // Both must have parsed before they are dereferenced below.
        ASSERT_TRUE(a && b);
        EXPECT_EQ(zc::compare_semver(*a, *b), std::strong_ordering::less);
        EXPECT_EQ(zc::compare_semver(*b, *a), std::strong_ordering::greater);
    }
    EXPECT_EQ(zc::compare_semver(*zc::parse_semver("1.0.0+a"), *zc::parse_semver("1.0.0+b")),
              std::strong_ordering::equal);  // build metadata does not count
    EXPECT_EQ(zc::compare_semver(*zc::parse_semver("1.0.0-1"), *zc::parse_semver("1.0.0-a")),
              std::strong_ordering::less);  // numbers before names
}

}  // namespace
