#pragma once
// The framework's asset table: the web client's files, kept compressed and decoded on every get.
// Served on the framework's own origin; the window "main" loads the loopback server instead.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/framework/asset_table_data.hpp"

namespace zc::desktop {

class FrameworkAssetTable {
public:
    explicit FrameworkAssetTable(const AssetTableData& data) : data_(&data) {}

    // Called by the framework when the application starts; the table needs nothing.
    void set_up() {}
    // The decoded file for an exact key ("/index.html"), in a new buffer; nothing when the key is
    // unknown or its stream does not decode.
    std::optional<std::string> get(std::string_view key) const;
    // (key, compressed bytes) of every entry, in the table's order.
    std::vector<std::pair<std::string_view, std::span<const unsigned char>>> iterate() const;
    // The page's own hashes (none here) followed by the global script hashes.
    std::vector<std::string> script_hashes(std::string_view page_key) const;

private:
    const AssetTableData* data_;
};

// Decodes a whole Brotli stream; nothing when it is not one.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stream);

}  // namespace zc::desktop
