#pragma once
// Semantic versions (semver.org 2.0.0): parse and order by precedence; build metadata is ignored.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zc {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
    std::string build;                     // after "+", kept for display only
    friend bool operator==(const SemVer&, const SemVer&) = default;  // every part, build included
};

// Nothing when `text` is not exactly a semantic version (no leading "v", no spaces).
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: numbers first; a pre-release sorts before its release; build metadata never counts.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace zc
