#include "core/proxy/cookie_filter.hpp"

#include <cstdint>

namespace zc {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point starting at `s[i]` of valid UTF-8 text, and its length.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    if (c < 0xE0) {
        len = 2;
        return ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
    }
    if (c < 0xF0) {
        len = 3;
        return ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
               (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
    }
    len = 4;
    return ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
}

bool is_unicode_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// `part` is valid UTF-8.
std::string_view trim_unicode_space(std::string_view part) {
    std::size_t begin = 0;
    while (begin < part.size()) {
        std::size_t len = 0;
        if (!is_unicode_space(decode_at(part, begin, len))) break;
        begin += len;
    }
    std::size_t end = part.size();
    while (end > begin) {
        std::size_t start = end - 1;  // back to the first byte of the last code point
        while (start > begin && is_continuation(static_cast<unsigned char>(part[start]))) --start;
        std::size_t len = 0;
        if (!is_unicode_space(decode_at(part, start, len))) break;
        end = start;
    }
    return part.substr(begin, end - begin);
}

bool starts_with_ascii_nocase(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t k = 1;  // bytes of the sequence that are valid so far
        for (; k <= need && i + k < s.size(); ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            const bool ok = k == 1 ? (cc >= lo && cc <= hi) : is_continuation(cc);
            if (!ok) break;
        }
        if (k == need + 1) {
            out.append(s.substr(i, k));
        } else {
            out += kReplacement;  // the maximal invalid subpart becomes one replacement character
        }
        i += k;
    }
    return out;
}

std::vector<std::string> filter_cookie_attributes(std::string_view set_cookie) {
    const std::string text = utf8_lossy(set_cookie);
    std::vector<std::string> parts;
    std::string_view rest = text;
    while (true) {
        const std::size_t semi = rest.find(';');
        const std::string_view part = trim_unicode_space(rest.substr(0, semi));
        if (!starts_with_ascii_nocase(part, "domain=") && !starts_with_ascii_nocase(part, "samesite=")) {
            parts.emplace_back(part);
        }
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    return parts;
}

std::string rewrite_set_cookie(std::string_view set_cookie) {
    std::string joined;
    bool first = true;
    for (const auto& part : filter_cookie_attributes(set_cookie)) {
        if (!first) joined += "; ";
        joined += part;
        first = false;
    }
    return joined;
}

}  // namespace zc
