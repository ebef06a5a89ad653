/*
 * Checks the content type chosen from a path's extension, first for the kinds of file the web
 * client has, then for near misses. The lookup works on the path text alone, so none of these
 * files has to exist.
 */
#include "core/server/mime.hpp"

#include <gtest/gtest.h>

#include <string_view>

// Text types carry an explicit charset, while the JSON, image and font types have none. Comparison
// is on the full string, so a changed space or parameter fails too.
TEST(MimeForPath, TypesTheWebClientsFiles) {
    struct Case {
        std::string_view path, type;
    };
    constexpr Case cases[] = {
        {"assets/index-ChzUPrFX.js", "text/javascript; charset=utf-8"},
        {"sw.js", "text/javascript; charset=utf-8"},
        {"lib/module.mjs", "text/javascript; charset=utf-8"},
        {"assets/index-Dm1J0sL7.css", "text/css; charset=utf-8"},
        {"index.html", "text/html; charset=utf-8"},
        {"branding/brand.json", "application/json"},
        {"manifest.webmanifest", "application/manifest+json"},
        {"icons/logo.svg", "image/svg+xml"},
        {"icons/icon-192.png", "image/png"},
        {"photo.jpg", "image/jpeg"},
        {"photo.jpeg", "image/jpeg"},
        {"branding/logo.webp", "image/webp"},
        {"favicon.ico", "image/x-icon"},
        {"fonts/inter.woff", "font/woff"},
        {"fonts/inter.woff2", "font/woff2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(zc::mime_for_path(c.path), c.type);
    }
}

TEST(MimeForPath, MatchesOnlyTheExactExtensionAfterTheLastDot) {
    struct Case {
        std::string_view path, type;
    };
    // Only what follows the last dot counts: "bundle.js.gz" yields "gz", which is unknown, and not
    // "js". The dot is sought in the whole path, directories included, so a dot in a directory
    // name spoils the match for a file without one. Whatever is unknown gets the generic binary
    // type.
    constexpr Case cases[] = {
        {"INDEX.HTML", "application/octet-stream"},       // capitals
        {"index.htm", "application/octet-stream"},        // the short form of html
        {"bundle.js.gz", "application/octet-stream"},     // a compressed archive
        {"archive.tar.gz", "application/octet-stream"},
        {"notes.txt", "application/octet-stream"},
        {"index.", "application/octet-stream"},           // an empty extension
        {"", "application/octet-stream"},
        {"css", "text/css; charset=utf-8"},               // no dot: the whole path
        {"js", "text/javascript; charset=utf-8"},
        {"v1.2/readme", "application/octet-stream"},      // "2/readme" is the extension
        {"assets.css/file", "application/octet-stream"},  // "css/file"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(zc::mime_for_path(c.path), c.type);
    }
}
