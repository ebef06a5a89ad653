/*
 * Turns the two base64-wrapped minisign files into fixed-size structs and checks a signature over
 * a package's bytes. Both readers take the same path: decode the whole file, split it into lines,
 * decode the binary lines, check their exact lengths, then cut them at fixed offsets. A malformed
 * file therefore fails in its reader, and a mismatch fails in verify_minisign, which works on
 * parsed structs and needs libsodium initialised first.
 */
#include "core/update/update_minisign.hpp"

#include <sodium.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

namespace zc {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space belongs to the prefix: the reader cuts by this length, and the global
// signature covers the text after it.
constexpr std::string_view kTrusted = "trusted comment: ";

std::optional<std::string> decode_base64(std::string_view text) {
    // Base64 yields at most three bytes for four characters, so a buffer as long as the text is
    // large enough.
    std::string out(text.size(), '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          " \t\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

// Lines of a decoded file; a trailing line feed ends the last line, "\r\n" counts as one.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into `text`, so the decoded file must outlive them. "a\nb\n" gives two
    // lines, "a\nb\n\n" gives three and fails the callers' line counts.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
    std::memcpy(out.data(), bytes.data(), N);
}

bool sodium_ready() {
    // The static runs sodium_init once, even with several threads; a result of 1 means it was
    // already initialised and counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

Result<MinisignPublicKey> read_minisign_public_key(std::string_view base64_file) {
    const auto bad = [](std::string_view why) { return Error{"ключ подписи обновлений неверен: " + std::string(why)}; };
    const auto file = decode_base64(base64_file);
    if (!file) return bad("не base64");
    const auto lines = split_lines(*file);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return bad("не файл открытого ключа minisign");
    const auto blob = decode_base64(lines[1]);
    if (!blob || blob->size() != 42) return bad("строка ключа не base64 из 42 байт");
    if (blob->substr(0, 2) != "Ed") return bad("алгоритм ключа не Ed25519");
    MinisignPublicKey key;
    copy_into(key.key_id, std::string_view(*blob).substr(2, 8));
    copy_into(key.key, std::string_view(*blob).substr(10, 32));
    return key;
}

Result<MinisignSignature> read_minisign_signature(std::string_view base64_file) {
    const auto bad = [](std::string_view why) { return Error{"подпись пакета неверна: " + std::string(why)}; };
    const auto file = decode_base64(base64_file);
    if (!file) return bad("не base64");
    const auto lines = split_lines(*file);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return bad("не файл подписи minisign");
    const auto blob = decode_base64(lines[1]);
    // 2 bytes of algorithm, 8 of key id and 64 of signature. copy_into checks no lengths, so the
    // fixed cuts below rely on this exact size.
    if (!blob || blob->size() != 74) return bad("строка подписи не base64 из 74 байт");
    const std::string_view alg = std::string_view(*blob).substr(0, 2);
    if (alg != "Ed" && alg != "ED") return bad("неизвестный алгоритм подписи");
    const auto global = decode_base64(lines[3]);
    if (!global || global->size() != 64) return bad("строка подписи комментария не base64 из 64 байт");

    MinisignSignature sig;
    sig.prehashed = alg == "ED";
    copy_into(sig.key_id, std::string_view(*blob).substr(2, 8));
    copy_into(sig.signature, std::string_view(*blob).substr(10, 64));
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_into(sig.global_signature, *global);
    return sig;
}

Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig, std::string_view data) {
    if (!sodium_ready()) return Error{"libsodium не инициализирован"};
    // Differing ids get their own message naming both keys; equal ids prove nothing until the
    // signature check below.
    if (sig.key_id != key.key_id)
        return Error{"пакет подписан другим ключом (" + key_id_text(sig.key_id) + ", ожидался " +
                     key_id_text(key.key_id) + ")"};

    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    int rc;
    if (sig.prehashed) {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};  // BLAKE2b-512
        // The output length is a parameter of BLAKE2b, so a shorter buffer would give a different
        // hash, not the start of this one.
        crypto_generichash(hash.data(), hash.size(), bytes, data.size(), nullptr, 0);
        rc = crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data());
    } else {
        rc = crypto_sign_verify_detached(sig.signature.data(), bytes, data.size(), key.key.data());
    }
    if (rc != 0) return Error{"подпись пакета не сходится: пакет изменён или подписан не тем ключом"};

    // The signed message is the 64 raw signature bytes followed directly by the comment, which
    // ties the comment to this signature.
    std::string global_message(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global_message += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(global_message.data()),
                                    global_message.size(), key.key.data()) != 0)
        return Error{"подпись доверенного комментария не сходится"};
    return {};
}

std::string key_id_text(const MinisignKeyId& id) {
    // minisign prints the id as a little-endian number in hex, without leading zeros.
    std::uint64_t number = 0;
    // Going from the last byte makes it the most significant: the id 01 02 00 00 00 00 00 00
    // becomes 0x201 and prints as "201".
    for (auto it = id.rbegin(); it != id.rend(); ++it) number = (number << 8) | *it;
    char text[16];
    // Sixteen hex digits hold any 64-bit value, so the buffer cannot be too small; to_chars writes
    // no terminator.
    const auto end = std::to_chars(text, text + sizeof text, number, 16).ptr;
    std::string out(text, end);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace zc
