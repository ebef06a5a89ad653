#pragma once
// The shell's log file: one plain-text file per user, shared by every copy of the program.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zc {

inline constexpr std::uintmax_t kLogRotateLimit = 2'097'152;  // 2 MiB, checked at start only
inline constexpr std::string_view kLogFileName = "zorvik-call.log";

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment; a variable that is not valid UTF-8 counts as unset.
std::optional<std::string> unicode_env(const char* name);
bool is_valid_utf8(std::string_view bytes);
// Outside bytes made fit for one line of the log: each byte that starts no well-formed UTF-8
// character, and each control character (line breaks included), written as %XX; the rest as it is.
std::string log_safe_text(std::string_view bytes);

std::filesystem::path resolve_log_dir(const EnvLookup& env = unicode_env);
std::filesystem::path backup_path_for(const std::filesystem::path& log_file);
void rotate_log(const std::filesystem::path& log_file);

// "[" + seconds + "] " + text + "\n"; seconds before 1970 count as 0.
std::string format_log_line(std::int64_t unix_seconds, std::string_view text);
std::int64_t log_clock_seconds();
// Appends one line to the file at `path` (opened and closed for this line); failures are swallowed.
void append_log_line(const std::filesystem::path& path, std::string_view line);

// Resolves and creates the directory, rotates, sets the log path once and writes the start line.
void init_logging(const EnvLookup& env = unicode_env);
std::optional<std::filesystem::path> current_log_path();
// Appends "[seconds] text" to the log; writes nothing until init_logging has set the path.
void log_line(std::string_view text);

// The diagnostics convention: the text and a line feed to standard error, then the same text to the log.
void report(std::string_view text);

std::string start_line();

}  // namespace zc
