/*
 * Parses version texts strictly and orders them by precedence. parse_semver strips the build
 * metadata, then the pre-release, and reads what is left as three numbers; a part that breaks the
 * rules rejects the whole text. compare_semver relies on that strictness, since its numeric
 * comparison holds only for identifiers without leading zeros.
 */
#include "core/update/update_semver.hpp"

#include <algorithm>
#include <charconv>

namespace zc {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    });
}

// A numeric identifier: digits without a leading zero, fitting 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    // "0" passes, "01" does not. from_chars below reports values of 2^64 and above as out of
    // range.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = s.find('.');
        // Empty parts are kept, and even an empty text gives one. The callers refuse them, so
        // "1..0" and "1.0.0-" are not versions.
        parts.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_num = is_digits(a);
    const bool b_num = is_digits(b);
    if (a_num && b_num) {
        // Both are numbers without leading zeros: the longer one is larger, else compare as text.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A numeric identifier sorts before one with letters: 1.0.0-1 is older than 1.0.0-alpha.
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // Build metadata goes first because it may contain hyphens: in "1.0.0+a-b" the hyphen must not
    // start a pre-release. The first hyphen left is the separator; later ones belong to
    // identifiers.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        const std::string_view build = text.substr(plus + 1);
        for (auto id : split_dots(build))
            if (!is_identifier(id)) return std::nullopt;
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split_dots(text.substr(dash + 1))) {
            if (!is_identifier(id)) return std::nullopt;
            if (is_digits(id) && !parse_number(id)) return std::nullopt;  // leading zero
            v.pre_release.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    const auto core = split_dots(text);
    if (core.size() != 3) return std::nullopt;
    const auto major = parse_number(core[0]);
    const auto minor = parse_number(core[1]);
    const auto patch = parse_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

// Versions equal here may still differ under operator==, which also compares the build.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    if (a.pre_release.empty() || b.pre_release.empty())
        return b.pre_release.size() == a.pre_release.size() ? std::strong_ordering::equal
               : a.pre_release.empty()                     ? std::strong_ordering::greater
                                                           : std::strong_ordering::less;
    const auto n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
    // With all shared identifiers equal, the longer list is newer: alpha sorts before alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace zc
