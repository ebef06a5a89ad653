#pragma once
// Update test material made with the real tools at test time: minisign keys and signatures from
// Debian's `minisign`, packages from GNU `tar`.
#include <filesystem>
#include <string>
#include <string_view>

namespace zc::test {

// Runs `command` through /bin/sh; throws with the command and its output when it fails.
void run_tool(const std::string& command);
// `text` quoted for /bin/sh.
std::string shell_quote(std::string_view text);
std::string base64(std::string_view bytes);
std::string unbase64(std::string_view text);  // throws on malformed input

struct MinisignKeys {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;
    std::string public_base64;  // base64 of the whole public-key file, as the build setting holds it
};

// A fresh key pair without a password in `dir`.
MinisignKeys make_minisign_keys(const std::filesystem::path& dir);

enum class SignMode { prehashed, legacy };

// base64 of the whole signature file for `file`, as the update manifest carries it.
std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file,
                          SignMode mode = SignMode::prehashed, std::string_view trusted_comment = "zorvik-call test");

// A gzip-compressed tarball of `names` (paths relative to `dir`), made by GNU tar in `format`
// ("ustar", "gnu", "pax"); gives the package's bytes.
std::string tar_package(const std::filesystem::path& dir, const std::string& names, std::string_view format = "ustar");

}  // namespace zc::test
