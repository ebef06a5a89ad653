#pragma once
// minisign signatures (Ed25519), checked with libsodium: the public-key file and the signature file
// arrive as base64 of the whole file, the way the configuration and the update manifest carry them.
//   public-key file:  "untrusted comment: ...\n" + base64("Ed" | key id (8) | public key (32))
//   signature file:   "untrusted comment: ...\n" + base64(alg (2) | key id (8) | signature (64)) + "\n"
//                     "trusted comment: TEXT\n" + base64(global signature (64)) + "\n"
// alg "Ed" signs the data itself (legacy), "ED" signs its BLAKE2b-512 hash; the global signature
// signs the signature followed by TEXT, so the trusted comment cannot be changed either.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/result.hpp"

namespace zc {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED"
    MinisignKeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

Result<MinisignPublicKey> read_minisign_public_key(std::string_view base64_file);
Result<MinisignSignature> read_minisign_signature(std::string_view base64_file);

// Key id, signature of the data and global signature of the trusted comment, in this order.
Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig, std::string_view data);

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const MinisignKeyId& id);

}  // namespace zc
