/*
 * Looks up a file in the embedded web tree by a depth-first search that compares the whole
 * requested path with each entry's own path, and returns a pointer into the tree or null.
 */
#include "core/webtree/embedded_tree.hpp"

#include "core/webtree/windows_path.hpp"

namespace zc {
namespace {

// Lets the callers treat a directory like a missing file.
const EmbeddedEntry* file_or_nothing(const EmbeddedEntry* entry) {
    return entry != nullptr && !entry->is_directory() ? entry : nullptr;
}

}  // namespace

const EmbeddedEntry* find_embedded_entry(const EmbeddedEntry& directory, std::string_view path) {
    for (const EmbeddedEntry& child : directory.child_entries()) {
        // `path` is passed down unchanged, so nested entries must carry their full path, not just
        // a name.
        if (windows_paths_equal(child.path, path)) return &child;
        if (child.is_directory()) {
            if (const EmbeddedEntry* found = find_embedded_entry(child, path)) return found;
        }
    }
    return nullptr;
}

const EmbeddedEntry* find_embedded_file(const EmbeddedWebTree& tree, std::string_view path) {
    for (const EmbeddedEntry& entry : tree.root_entries()) {
        // The first match decides: if it is a directory, the search ends with null.
        if (windows_paths_equal(entry.path, path)) return file_or_nothing(&entry);
        if (entry.is_directory()) {
            if (const EmbeddedEntry* found = find_embedded_entry(entry, path)) return file_or_nothing(found);
        }
    }
    return nullptr;
}

const EmbeddedEntry* find_embedded_file(std::string_view path) { return find_embedded_file(compiled_web_tree(), path); }

}  // namespace zc
