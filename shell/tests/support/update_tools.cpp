/*
 * Makes update-test material by running command-line tools through the shell and reading back the
 * files they write. run_tool turns a failed command into an exception, so the key, signing and
 * packing helpers carry no status checks of their own. Directory and file paths pass through
 * shell_quote before they join a command, while keys and signatures leave as base64 of whole
 * files. A key pair has to exist before anything can be signed with it.
 */
#include "update_tools.hpp"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "temp_dir.hpp"

namespace zc::test {

void run_tool(const std::string& command) {
    // Folding stderr into the pipe puts the tool's own error message into the exception text.
    const std::string full = command + " 2>&1";
    FILE* p = ::popen(full.c_str(), "r");
    if (p == nullptr) throw std::runtime_error("popen failed: " + command);
    std::string output;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) output.append(buf.data(), n);
    // The loop above has read to end of file; closing earlier could kill a tool that is still
    // writing.
    const int status = ::pclose(p);
    if (status != 0) throw std::runtime_error("command failed: " + command + "\n" + output);
}

std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // A quote can't be escaped inside single quotes, so it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string base64(std::string_view bytes) {
    // The library's length counts the NUL: 3 bytes need 5 characters here and end as 4.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string unbase64(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t len = 0;
    // With no end pointer passed, trailing characters that aren't base64 make the call fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("not base64");
    out.resize(len);
    return out;
}

MinisignKeys make_minisign_keys(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    MinisignKeys keys{dir / "update.pub", dir / "update.key", {}};
    run_tool("minisign -G -W -p " + shell_quote(keys.public_file.string()) + " -s " +
             shell_quote(keys.secret_file.string()) + " </dev/null");
    keys.public_base64 = base64(read_file(keys.public_file));
    return keys;
}

std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, SignMode mode,
                          std::string_view trusted_comment) {
    const std::filesystem::path sig = file.string() + ".minisig";
    run_tool(std::string("minisign -S ") + (mode == SignMode::legacy ? "-l " : "") + "-s " +
             shell_quote(keys.secret_file.string()) + " -m " + shell_quote(file.string()) + " -x " +
             shell_quote(sig.string()) + " -t " + shell_quote(trusted_comment) + " </dev/null");
    return base64(read_file(sig));
}

std::string tar_package(const std::filesystem::path& dir, const std::string& names, std::string_view format) {
    const std::filesystem::path out = dir.string() + ".package.tar.gz";  // beside it, never inside
    // names stays unquoted, so the shell splits it: "a b" packs two entries.
    run_tool("tar --format=" + std::string(format) + " --owner=0 --group=0 --numeric-owner -czf " +
             shell_quote(out.string()) + " -C " + shell_quote(dir.string()) + " " + names);
    std::string bytes = read_file(out);
    std::filesystem::remove(out);
    return bytes;
}

}  // namespace zc::test
