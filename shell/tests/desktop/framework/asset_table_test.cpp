// The framework's asset table against the web client's build output it was packed from.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "desktop/framework/asset_table.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zc::desktop;

namespace {

// Maps each file to the key form the table uses: the path relative to the build root, with forward
// slashes and a leading "/", as in "/assets/x.js". The ordered map also gives the ascending key
// order that the first test relies on.
std::map<std::string, std::string> files_on_disk() {
    std::map<std::string, std::string> out;
    const fs::path ui_dir = ZC_UI_DIR;  // the web client's build output, as the build packed it
    for (const auto& e : fs::recursive_directory_iterator(ui_dir)) {
        if (e.is_regular_file()) out["/" + e.path().lexically_relative(ui_dir).generic_string()] = zc::test::read_file(e.path());
    }
    return out;
}

// Builds a source expression as used in a Content-Security-Policy, single quotes included. The 32
// digest bytes become 44 base64 characters, which fit the 64-byte buffer with the terminator that
// `EVP_EncodeBlock` adds.
std::string sha256_csp(const std::string& bytes) {
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
    unsigned char b64[64];
    const int len = EVP_EncodeBlock(b64, digest, 32);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), len) + "'";
}

// Used for files whose names contain a build hash. The pattern must match the whole key, and the
// first match in key order wins. With no match the test is marked failed but goes on with an empty
// string.
std::string disk_file_matching(const std::map<std::string, std::string>& files, const std::string& pattern) {
    const std::regex re(pattern);
    for (const auto& [key, bytes] : files) {
        if (std::regex_match(key, re)) return bytes;
    }
    ADD_FAILURE() << "no file matches " << pattern;
    return {};
}

// Built once before the tests run and shared by them; it is const, so no test can affect another.
const FrameworkAssetTable kTable(framework_asset_data());

}  // namespace

TEST(AssetTable, HoldsEveryFileOfTheWebBuildDecodedByteForByte) {
    const auto disk = files_on_disk();
    const auto entries = kTable.iterate();
    // The sizes must agree before the loop, which indexes `entries` by the position in the disk
    // map.
    ASSERT_EQ(entries.size(), disk.size());
    std::size_t i = 0;
    for (const auto& [key, bytes] : disk) {
        SCOPED_TRACE(key);
        // Both sequences advance together, so a missing, extra or misplaced key appears as a
        // mismatch here.
        EXPECT_EQ(entries[i++].first, key);  // the table's order: ascending keys
        const auto got = kTable.get(key);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, bytes);
    }
}

// Lookup does no path clean-up: a doubled or trailing slash, another letter case or a missing
// leading slash is a miss, and so is a directory.
TEST(AssetTable, KeysMatchExactlyWithTheirLeadingSlash) {
    EXPECT_TRUE(kTable.get("/index.html"));
    EXPECT_TRUE(kTable.get("/branding/brand.json"));
    for (std::string_view miss : {"index.html", "/", "", "/Index.html", "/index.html/", "//index.html", "/assets",
                                  "/assets/", "/index.htm"}) {
        EXPECT_FALSE(kTable.get(miss)) << miss;
    }
}

TEST(AssetTable, IdenticalFilesShareOneCompressedValue) {
    const auto a = kTable.get("/icons/icon-512.png");
    const auto b = kTable.get("/icons/screenshot-wide-base.png");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // Iteration gives the packed bytes, not decoded ones, so equal data pointers prove that two
    // keys share one stored value.
    std::map<std::string_view, std::span<const unsigned char>> values;
    std::set<const unsigned char*> distinct;
    for (const auto& [key, packed] : kTable.iterate()) {
        values[key] = packed;
        distinct.insert(packed.data());
    }
    EXPECT_EQ(values["/icons/icon-512.png"].data(), values["/icons/screenshot-wide-base.png"].data());
    // If N keys had no duplicates there would be N pointers; one shared pair leaves N - 1. A web
    // build with another pair of identical files, or without this one, changes the expected
    // number.
    EXPECT_EQ(distinct.size(), values.size() - 1);  // the only duplicate pair in the build
}

// The order is part of the expectation: index script, service worker, workbox, then
// workbox-window. The hashes are computed from the files on disk, so they do not depend on the
// table's own data.
TEST(AssetTable, ScriptHashesAreTheFourGlobalScriptsInOrder) {
    const auto disk = files_on_disk();
    const std::vector<std::string> expected = {
        sha256_csp(disk_file_matching(disk, R"(/assets/index-[A-Za-z0-9_-]+\.js)")),
        sha256_csp(disk.at("/sw.js")),
        sha256_csp(disk_file_matching(disk, R"(/workbox-[0-9a-f]+\.js)")),
        sha256_csp(disk_file_matching(disk, R"(/assets/workbox-window\.prod\.es5-[A-Za-z0-9_-]+\.js)")),
    };
    // The same list is expected for each page, even for a path that has no asset.
    for (std::string_view page : {"/index.html", "/sw.js", "/nothing"}) {
        const auto hashes = kTable.script_hashes(page);
        EXPECT_EQ(hashes, expected) << page;
    }
    // 8 characters of opening quote and prefix, 44 of base64 and the closing quote make 53.
    for (const auto& h : expected) EXPECT_EQ(h.size(), 53u) << h;
}

TEST(BrotliDecode, WholeStreamsOnly) {
    std::string input(100'000, '\0');
    // The bytes start 0, 138, 25 and repeat after 251 positions, so the input is predictable yet
    // varied enough that a misplaced chunk shows.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>((i * 7919) % 251);
    std::vector<unsigned char> packed(BrotliEncoderMaxCompressedSize(input.size()));
    // On entry this is the room in the buffer; the encoder replaces it with the packed length, to
    // which the vector is then cut. Bytes left behind the stream would make the decoder refuse it.
    std::size_t size = packed.size();
    ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                                      reinterpret_cast<const uint8_t*>(input.data()), &size, packed.data()));
    packed.resize(size);

    EXPECT_EQ(brotli_decode(packed), input);  // many 4 KiB steps
    EXPECT_FALSE(brotli_decode(std::span(packed).first(size / 2)));  // cut short
    // A complete stream followed by a single extra byte must fail as a whole, even though all of
    // the data could be decoded.
    auto trailing = packed;
    trailing.push_back(0);
    EXPECT_FALSE(brotli_decode(trailing));
    const std::vector<unsigned char> garbage = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
    EXPECT_FALSE(brotli_decode(garbage));
}
