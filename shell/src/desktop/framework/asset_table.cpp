#include "desktop/framework/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace zc::desktop {

namespace {

struct DecoderFree {
    void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};

constexpr std::size_t kDecodeStep = 4096;

}  // namespace

std::optional<std::string> brotli_decode(std::span<const unsigned char> stream) {
    std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;
    std::string out;
    out.reserve(stream.size());
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    for (;;) {
        const std::size_t written = out.size();
        out.resize(written + kDecodeStep);
        std::size_t available_out = kDecodeStep;
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
        const auto status =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.resize(written + (kDecodeStep - available_out));
        if (status == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
            return out;
        }
        if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        return std::nullopt;  // an error, or the stream ended early
    }
}

std::optional<std::string> FrameworkAssetTable::get(std::string_view key) const {
    const auto entries = data_->entries;
    const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    if (it == entries.end() || it->key != key) return std::nullopt;
    return brotli_decode(data_->blob.subspan(it->offset, it->size));
}

std::vector<std::pair<std::string_view, std::span<const unsigned char>>> FrameworkAssetTable::iterate() const {
    std::vector<std::pair<std::string_view, std::span<const unsigned char>>> out;
    out.reserve(data_->entries.size());
    for (const auto& e : data_->entries) out.emplace_back(e.key, data_->blob.subspan(e.offset, e.size));
    return out;
}

std::vector<std::string> FrameworkAssetTable::script_hashes(std::string_view) const {
    return {data_->script_hashes.begin(), data_->script_hashes.end()};
}

}  // namespace zc::desktop
