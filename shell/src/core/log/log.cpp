/*
 * Finds the per-user log directory, turns over an oversized file at start and appends timestamped
 * lines. init_logging must run first: it stores the path in one mutex-guarded slot, and until then
 * log_line drops its text while report still writes to standard error. File errors are swallowed,
 * so a failed write leaves no trace.
 */
#include "core/log/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "core/base/settings.hpp"
#include "core/base/utf8.hpp"

namespace zc {
namespace fs = std::filesystem;

namespace {

struct LogPath {
    std::mutex mutex;
    std::optional<fs::path> path;
};

// A function-local static is built on first use, so the slot is ready even when another static's
// initialiser logs.
LogPath& log_path_slot() {
    static LogPath slot;
    return slot;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = decode_utf8(s.substr(i)).length;
        // Length 0 marks a malformed sequence; returning here also keeps the loop from standing
        // still.
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string log_safe_text(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = decode_utf8(s.substr(i)).length;
        const auto c = static_cast<unsigned char>(s[i]);
        // A line feed becomes %0A and a stray byte FF becomes %FF. A literal % passes unchanged,
        // so the result cannot be decoded back unambiguously.
        if (len == 0 || c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::optional<std::string> unicode_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

fs::path resolve_log_dir(const EnvLookup& env) {
    if (auto local = env("LOCALAPPDATA")) return fs::path(*local) / "Zorvik" / "Call" / "logs";
    const fs::path base = env("HOME").value_or(".");
    return base / ".local" / "share" / "Zorvik" / "Call" / "logs";
}

fs::path backup_path_for(const fs::path& log_file) {
    fs::path backup = log_file;
    // Only the last extension is replaced: zorvik-call.log gives zorvik-call.log.1 in the same
    // directory.
    backup.replace_extension("log.1");
    return backup;
}

void rotate_log(const fs::path& log_file) {
    std::error_code ec;
    const auto size = fs::file_size(log_file, ec);
    // A missing file sets ec, and there is nothing to rotate; a file of exactly 2097152 bytes is
    // already rotated.
    if (ec || size < kLogRotateLimit) return;
    const fs::path backup = backup_path_for(log_file);
    fs::remove(backup, ec);
    fs::rename(log_file, backup, ec);  // a failure leaves the log growing; nothing to report
}

std::string format_log_line(std::int64_t unix_seconds, std::string_view text) {
    std::string line = "[";
    line += std::to_string(unix_seconds < 0 ? 0 : unix_seconds);
    line += "] ";
    line += text;
    line += '\n';
    return line;
}

std::int64_t log_clock_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return seconds < 0 ? 0 : seconds;
}

void append_log_line(const fs::path& path, std::string_view line) {
    // O_APPEND puts each write at the current end of the file, so copies sharing the log do not
    // overwrite each other.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string start_line() {
    std::string line = "=== запуск ";
    line += kProductName;
    line += ' ';
    line += kVersion;
    line += " ===";
    return line;
}

void init_logging(const EnvLookup& env) {
    const fs::path dir = resolve_log_dir(env);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return;
    const fs::path file = dir / kLogFileName;
    rotate_log(file);
    {
        auto& slot = log_path_slot();
        std::lock_guard lock(slot.mutex);
        // The first path set stays: a later call with another environment still writes its start
        // line to the first file.
        if (!slot.path) slot.path = file;
    }
    // Must stay outside the block above: log_line takes the same non-recursive mutex and would
    // deadlock inside it.
    log_line(start_line());
}

std::optional<fs::path> current_log_path() {
    auto& slot = log_path_slot();
    std::lock_guard lock(slot.mutex);
    return slot.path;
}

void log_line(std::string_view text) {
    auto& slot = log_path_slot();
    std::lock_guard lock(slot.mutex);  // held for the whole line, so lines never interleave
    if (!slot.path) return;
    append_log_line(*slot.path, format_log_line(log_clock_seconds(), text));
}

void report(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    log_line(text);
}

}  // namespace zc
