/*
 * Each tree is linked from constant arrays: a directory entry in a root array points to the array
 * of its children, and an EmbeddedWebTree pairs a root array with its length. Everything has
 * static storage duration, so the pointers and views stay valid for the whole program. The lengths
 * are written by hand, so adding or removing an entry also means changing the number beside the
 * pointer to its array.
 */
#pragma once
// Small handmade web trees shaped like the compiled-in one: directories first at the root, then
// files; every directory's entries in ascending byte order of their paths.
#include <string_view>

#include "core/webtree/embedded_tree.hpp"

namespace zc::test {

inline constexpr std::string_view kFixtureIndex = "<!doctype html><title>Zorvik Call</title>";
inline constexpr std::string_view kFixtureBundle = "console.log('zorvik');";
inline constexpr std::string_view kFixtureStyles = ".zc-room{display:grid}";
inline constexpr std::string_view kFixtureBrand = "{\"productName\":\"Zorvik Call\"}";
// The explicit length keeps the whole value: 8 signature bytes, 2 NULs and 4 letters make 14.
// Built from the pointer alone, the view would end at the first NUL, after 8 bytes.
inline constexpr std::string_view kFixtureIcon{"\x89PNG\r\n\x1a\n\0\0icon", 14};  // NULs included
inline constexpr std::string_view kFixtureManifest = "{\"name\":\"Zorvik Call\"}";
inline constexpr std::string_view kFixtureWorker = "self.addEventListener('fetch', () => {});";
inline constexpr std::string_view kFixtureRootScript = "export const x = 3;";

namespace fixture {
using K = EmbeddedKind;
inline constexpr EmbeddedEntry kAssets[] = {
    {K::file, "assets/index-A1.css", nullptr, 0, kFixtureStyles},
    {K::file, "assets/index-B2.js", nullptr, 0, kFixtureBundle},
};
inline constexpr EmbeddedEntry kBranding[] = {
    {K::file, "branding/brand.json", nullptr, 0, kFixtureBrand},
};
inline constexpr EmbeddedEntry kIcons[] = {
    {K::file, "icons/icon-192.png", nullptr, 0, kFixtureIcon},
    {K::file, "icons/icon-512.png", nullptr, 0, kFixtureIcon},
};
inline constexpr EmbeddedEntry kRoot[] = {
    {K::directory, "assets", kAssets, 2, {}},
    {K::directory, "branding", kBranding, 1, {}},
    {K::directory, "icons", kIcons, 2, {}},
    {K::file, "index.html", nullptr, 0, kFixtureIndex},
    {K::file, "manifest.webmanifest", nullptr, 0, kFixtureManifest},
    {K::file, "sw.js", nullptr, 0, kFixtureWorker},
    {K::file, "x.js", nullptr, 0, kFixtureRootScript},
};
// The same without index.html.
inline constexpr EmbeddedEntry kRootWithoutIndex[] = {
    {K::directory, "assets", kAssets, 2, {}},
    {K::file, "sw.js", nullptr, 0, kFixtureWorker},
};
}  // namespace fixture

// Counts only the root's own entries, 3 directories and 4 files; nested files are counted in their
// directory's entry.
inline constexpr EmbeddedWebTree kFixtureTree{fixture::kRoot, 7};
inline constexpr EmbeddedWebTree kFixtureTreeWithoutIndex{fixture::kRootWithoutIndex, 2};

}  // namespace zc::test
