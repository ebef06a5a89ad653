// Fuzzes the toast document: any title and line (split at the first 0xFF byte) either read back
// unchanged or, exactly when one holds a character XML cannot carry, are refused.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/events/toast_document.hpp"

namespace {

// An independent check: well-formed UTF-8 of characters XML 1.0 allows.
bool xml_can_hold(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c >> 6) != 0x2) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
        if (!allowed) return false;
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\xFF');
    const zc::ToastTexts texts{std::string(input.substr(0, split)),
                               split == std::string_view::npos ? std::string() : std::string(input.substr(split + 1))};
    const auto read = zc::read_toast_document(zc::build_toast_document(texts, "ToastGeneric").xml);
    const bool holdable = xml_can_hold(texts.title) && xml_can_hold(texts.line);
    if (read.ok() != holdable) {
        std::fprintf(stderr, "FUZZ CHECK FAILED: read %d, holdable %d\n", read.ok(), holdable);
        std::abort();
    }
    if (read && (read->title != texts.title || read->line != texts.line)) {
        std::fprintf(stderr, "FUZZ CHECK FAILED: texts differ\n");
        std::abort();
    }
    (void)zc::read_toast_document(input);  // and any text at all as a document
    return 0;
}
