/*
 * Checks the parsing of minisign keys and signatures and the verification of a package against
 * them. The fixture makes two key pairs once and shares them, so a test can sign with one and
 * verify with the other. Signatures are made over a package file on disk, then read back and
 * checked against bytes in memory. The rejection tests alter one thing at a time and expect the
 * exact message for it.
 */
#include "core/update/update_minisign.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include "update_tools.hpp"

namespace fs = std::filesystem;
using namespace zc::test;

namespace {

// Keys and signatures made by Debian's minisign, once for the file.
class UpdateMinisign : public ::testing::Test {
protected:
    // The directory comes first because both key pairs are made inside it, in separate
    // subdirectories so that their files stay apart.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        keys_ = new MinisignKeys(make_minisign_keys(dir_->path() / "a"));
        other_ = new MinisignKeys(make_minisign_keys(dir_->path() / "b"));
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the directory holding the key files goes last.
        delete other_;
        delete keys_;
        delete dir_;
    }
    // The file name is fixed, so each call overwrites the package of the one before; sign it
    // before writing another.
    static fs::path write_package(std::string_view bytes) {
        const fs::path p = dir_->path() / "package.tar.gz";
        write_file(p, bytes);
        return p;
    }
    static zc::MinisignPublicKey key(const MinisignKeys& k) {
        auto parsed = zc::read_minisign_public_key(k.public_base64);
        EXPECT_TRUE(parsed) << parsed.error().text;
        return *parsed;
    }
    // A signature that does not parse returns its own error before the key is read, so one table
    // can cover both parse errors and verification errors.
    static zc::Result<void> verify(const MinisignKeys& k, std::string_view sig_base64, std::string_view data) {
        auto sig = zc::read_minisign_signature(sig_base64);
        if (!sig) return sig.error();
        return zc::verify_minisign(key(k), *sig, data);
    }

    static inline TempDir* dir_ = nullptr;
    static inline MinisignKeys* keys_ = nullptr;
    static inline MinisignKeys* other_ = nullptr;
};

// The explicit length 26 keeps the bytes after the NUL; without it the string would stop after 14.
// With the filler this makes 100026 bytes, and code treating the package as a C string would see
// only the start.
const std::string kData = std::string("package bytes \0 with a NUL", 26) + std::string(100000, 'x');

TEST_F(UpdateMinisign, AcceptsPrehashedAndLegacySignaturesOfTheKey) {
    // In minisign the prehashed form (ED) signs a BLAKE2b hash of the file and the legacy form
    // (Ed) signs the file bytes themselves, so verification has to take a different path for each.
    for (auto mode : {SignMode::prehashed, SignMode::legacy}) {
        SCOPED_TRACE(mode == SignMode::legacy ? "legacy Ed" : "prehashed ED");
        const std::string sig = minisign_sign(*keys_, write_package(kData), mode, "zorvik-call 0.2.0 linux-x86_64");
        const auto parsed = zc::read_minisign_signature(sig);
        ASSERT_TRUE(parsed) << parsed.error().text;
        EXPECT_EQ(parsed->prehashed, mode == SignMode::prehashed);
        EXPECT_EQ(parsed->trusted_comment, "zorvik-call 0.2.0 linux-x86_64");
        const auto ok = verify(*keys_, sig, kData);
        EXPECT_TRUE(ok) << ok.error().text;
    }
}

TEST_F(UpdateMinisign, KeyIdIsTheOneMinisignPrints) {
    // The public-key file's comment line ends with the id minisign printed for it.
    const std::string file = read_file(keys_->public_file);
    EXPECT_EQ(file.substr(0, file.find('\n')),
              "untrusted comment: minisign public key " + zc::key_id_text(key(*keys_).key_id));
    // A little-endian number in hex without leading zeros, as minisign prints it; a random key
    // has a leading zero nibble only once in sixteen, so these are fixed.
    const std::pair<zc::MinisignKeyId, std::string> ids[] = {
        {{0xA2, 0x57, 0x8A, 0x6D, 0x38, 0xD3, 0x9D, 0x0B}, "B9DD3386D8A57A2"},
        {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "1"},
        {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0xF1}, "F123456789ABCDEF"},
    };
    // In the first pair the bytes are read from last to first, 0B 9D ... 57 A2, and the leading
    // zero nibble is dropped, leaving 15 digits. The second shows that only leading zeros go:
    // seven zero bytes above 01 give just "1".
    for (const auto& [id, text] : ids) EXPECT_EQ(zc::key_id_text(id), text);
    // The configured form is the whole two-line file in base64; its length follows the id's.
    EXPECT_EQ(unbase64(keys_->public_base64), file);
}

TEST_F(UpdateMinisign, RejectsWhatDoesNotVerify) {
    const std::string good = minisign_sign(*keys_, write_package(kData));
    const std::string good_legacy = minisign_sign(*keys_, write_package(kData), SignMode::legacy);

    // The trusted comment changed after signing: the signature line still matches the data.
    std::string file = read_file(dir_->path() / "package.tar.gz.minisig");
    // The newline in the pattern keeps it from matching inside "untrusted comment: " on the first
    // line. The pattern is 18 characters long, the count replaced below, so the edit only puts a 9
    // in front of the comment text.
    const auto at = file.find("\ntrusted comment: ");
    ASSERT_NE(at, std::string::npos);
    std::string retitled = file;
    retitled.replace(at, 18, "\ntrusted comment: 9");
    const std::string tampered_comment = base64(retitled);

    // Signed by the other key, its key id then set to ours: only the signature itself can tell.
    std::string other_file = unbase64(minisign_sign(*other_, write_package(kData)));
    // The second line of a signature file holds the signature in base64; these are its start and
    // the position of its newline.
    const auto line2 = other_file.find('\n') + 1;
    const auto line2_end = other_file.find('\n', line2);
    std::string blob = unbase64(other_file.substr(line2, line2_end - line2));
    const auto ours = key(*keys_).key_id;
    // The decoded line is a 2-byte algorithm, the 8-byte key id and then the signature, so bytes 2
    // to 9 are overwritten and the signature stays that of the other key.
    blob.replace(2, 8, reinterpret_cast<const char*>(ours.data()), ours.size());
    other_file.replace(line2, line2_end - line2, base64(blob));
    const std::string forged_id = base64(other_file);

    std::string tampered = kData;
    // Offset 500 lies in the filler, so a single bit turns one x into y and the length stays the
    // same.
    tampered[500] ^= 1;
    struct Case {
        const char* title;
        // The key to verify with, which need not be the one that signed.
        const MinisignKeys* key;
        std::string sig;
        std::string data;
        std::string_view text;
    };
    const std::string other_id = zc::key_id_text(key(*other_).key_id);
    const std::string our_id = zc::key_id_text(key(*keys_).key_id);
    // The id from the signature comes first and the id of the verifying key second. The first case
    // verifies our signature with the other key, hence this order.
    const std::string wrong_key = "пакет подписан другим ключом (" + our_id + ", ожидался " + other_id + ")";
    const Case cases[] = {
        {"another key", other_, good, kData, wrong_key},
        {"another key under our key id", keys_, forged_id, kData,
         "подпись пакета не сходится: пакет изменён или подписан не тем ключом"},
        {"tampered package", keys_, good, tampered, "подпись пакета не сходится: пакет изменён или подписан не тем ключом"},
        {"tampered package, legacy", keys_, good_legacy, tampered,
         "подпись пакета не сходится: пакет изменён или подписан не тем ключом"},
        {"truncated package", keys_, good, kData.substr(0, kData.size() - 1),
         "подпись пакета не сходится: пакет изменён или подписан не тем ключом"},
        {"tampered trusted comment", keys_, tampered_comment, kData, "подпись доверенного комментария не сходится"},
        {"malformed base64", keys_, "@@@" + good, kData, "подпись пакета неверна: не base64"},
        {"empty signature", keys_, "", kData, "подпись пакета неверна: не файл подписи minisign"},
        {"the public key instead", keys_, keys_->public_base64, kData, "подпись пакета неверна: не файл подписи minisign"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto r = verify(*c.key, c.sig, c.data);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, c.text);
    }
}

TEST_F(UpdateMinisign, RejectsMalformedPublicKeys) {
    const std::string pub = read_file(keys_->public_file);
    // 42 bytes (2 of algorithm, 8 of key id, 32 of key) make 56 base64 characters, so this takes
    // the key line without its newline.
    const std::string key_line = pub.substr(pub.find('\n') + 1, 56);
    struct Case {
        std::string base64_text;
        std::string_view text;
    };
    // Each row gets one step further than the last: AAAA is valid base64 but only 3 bytes, while
    // XX with 40 filler bytes has the right length of 42 and fails only on the algorithm.
    const Case cases[] = {
        {"not*base64", "ключ подписи обновлений неверен: не base64"},
        {base64(key_line), "ключ подписи обновлений неверен: не файл открытого ключа minisign"},  // no comment line
        {base64("untrusted comment: x\nAAAA\n"), "ключ подписи обновлений неверен: строка ключа не base64 из 42 байт"},
        {base64("untrusted comment: x\n" + base64(std::string("XX") + std::string(40, 'k')) + "\n"),
         "ключ подписи обновлений неверен: алгоритм ключа не Ed25519"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base64_text);
        const auto k = zc::read_minisign_public_key(c.base64_text);
        ASSERT_FALSE(k);
        EXPECT_EQ(k.error().text, c.text);
    }
}

}  // namespace
