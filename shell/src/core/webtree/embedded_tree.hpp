#pragma once
// The web client's files, compiled into the program as one read-only tree. Lookups copy nothing:
// every entry and byte they return lives as long as the process.
#include <cstdint>
#include <span>
#include <string_view>

namespace zc {

enum class EmbeddedKind : std::uint64_t { directory = 0, file = 1 };

struct EmbeddedEntry {
    EmbeddedKind kind = EmbeddedKind::file;
    std::string_view path;  // full path from the root, components joined with "/"
    // A directory's entries, in ascending byte order of their paths.
    const EmbeddedEntry* children = nullptr;
    std::uint64_t child_count = 0;
    std::string_view contents;  // a file's bytes exactly as the build wrote them

    bool is_directory() const noexcept { return kind == EmbeddedKind::directory; }
    std::span<const EmbeddedEntry> child_entries() const noexcept {
        return {children, static_cast<std::size_t>(child_count)};
    }
};

// The root: a directory without a path of its own (directories first, then files).
struct EmbeddedWebTree {
    const EmbeddedEntry* entries = nullptr;
    std::uint64_t entry_count = 0;

    std::span<const EmbeddedEntry> root_entries() const noexcept {
        return {entries, static_cast<std::size_t>(entry_count)};
    }
};

// The tree built from the web client's output directory (generated at build time).
const EmbeddedWebTree& compiled_web_tree();

// Paths compare as Windows paths (windows_path.hpp).
// The file at `path` (relative, no leading "/"), or nullptr; a directory is nullptr too.
const EmbeddedEntry* find_embedded_file(const EmbeddedWebTree& tree, std::string_view path);
const EmbeddedEntry* find_embedded_file(std::string_view path);  // in compiled_web_tree()
// The entry (file or directory) at `path` anywhere below `directory`, depth first, or nullptr.
const EmbeddedEntry* find_embedded_entry(const EmbeddedEntry& directory, std::string_view path);

}  // namespace zc
