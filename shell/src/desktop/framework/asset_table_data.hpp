#pragma once
// The framework's packed copy of the web client's build output, as the build generator lays it out.
#include <cstddef>
#include <span>
#include <string_view>

namespace zc::desktop {

struct AssetEntry {
    std::string_view key;  // "/" + the file's path relative to the build output
    std::size_t offset;    // of its Brotli stream in the blob; identical files share one stream
    std::size_t size;
};

struct AssetTableData {
    std::span<const AssetEntry> entries;  // ascending byte order of their keys
    std::span<const unsigned char> blob;
    std::span<const std::string_view> script_hashes;  // "'sha256-...'" of the global scripts
};

// The table compiled into this program (generated at build time).
const AssetTableData& framework_asset_data();

}  // namespace zc::desktop
