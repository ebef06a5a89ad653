#include "core/webtree/windows_path.hpp"

#include <cstddef>
#include <utility>

namespace zc {
namespace {

// One parsed prefix of a Windows path ("C:", "\\server\share", "\\?\...", "\\.\device").
struct PathPrefix {
    enum class Kind { none, verbatim, verbatim_unc, verbatim_disk, device_ns, unc, disk };
    Kind kind = Kind::none;
    std::string_view first;   // verbatim text, server or device name
    std::string_view second;  // share
    char drive = 0;           // upper-case drive letter
    std::size_t length = 0;   // bytes of the path that the prefix takes

    bool verbatim() const {
        return kind == Kind::verbatim || kind == Kind::verbatim_unc || kind == Kind::verbatim_disk;
    }
    bool implicit_root() const { return kind != Kind::none && kind != Kind::disk; }
    bool operator==(const PathPrefix& o) const {
        return kind == o.kind && first == o.first && second == o.second && drive == o.drive;
    }
};

bool is_separator(char c, bool verbatim) { return c == '\\' || (!verbatim && c == '/'); }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text up to the next separator, and where the rest begins.
std::pair<std::string_view, std::size_t> next_component(std::string_view path, std::size_t pos, bool verbatim) {
    std::size_t end = pos;
    while (end < path.size() && !is_separator(path[end], verbatim)) ++end;
    return {path.substr(pos, end - pos), end < path.size() ? end + 1 : end};
}

// Literal prefixes are matched with "/" read as "\" within the first eight bytes, as Windows does.
bool literal_at(std::string_view path, std::size_t pos, std::string_view literal) {
    if (pos + literal.size() > path.size() || pos + literal.size() > 8) return false;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const char c = path[pos + i] == '/' ? '\\' : path[pos + i];
        if (c != literal[i]) return false;
    }
    return true;
}

PathPrefix parse_prefix(std::string_view path) {
    PathPrefix p;
    using Kind = PathPrefix::Kind;
    if (literal_at(path, 0, "\\\\")) {
        // A verbatim prefix keeps its meaning only when written with "\" alone.
        if (literal_at(path, 2, "?\\") && path.substr(0, 4).find('/') == std::string_view::npos) {
            if (literal_at(path, 4, "UNC\\")) {
                auto [server, after_server] = next_component(path, 8, true);
                auto [share, after_share] = next_component(path, after_server, true);
                p.kind = Kind::verbatim_unc;
                p.first = server;
                p.second = share;
                p.length = 8 + server.size() + (share.empty() ? 0 : 1 + share.size());
                (void)after_share;
            } else if (path.size() >= 6 && is_ascii_letter(path[4]) && path[5] == ':' &&
                       (path.size() == 6 || is_separator(path[6], false))) {
                p.kind = Kind::verbatim_disk;
                p.drive = ascii_upper(path[4]);
                p.length = 6;
            } else {
                auto [text, after] = next_component(path, 4, true);
                (void)after;
                p.kind = Kind::verbatim;
                p.first = text;
                p.length = 4 + text.size();
            }
        } else if (literal_at(path, 2, ".\\")) {
            auto [device, after] = next_component(path, 4, false);
            (void)after;
            p.kind = Kind::device_ns;
            p.first = device;
            p.length = 4 + device.size();
        } else {
            auto [server, after_server] = next_component(path, 2, false);
            auto [share, after_share] = next_component(path, after_server, false);
            (void)after_share;
            if (!server.empty() && !share.empty()) {
                p.kind = Kind::unc;
                p.first = server;
                p.second = share;
                p.length = 2 + server.size() + 1 + share.size();
            }
        }
    } else if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
        p.kind = Kind::disk;
        p.drive = ascii_upper(path[0]);
        p.length = 2;
    }
    return p;
}

struct Component {
    enum class Kind { prefix, root, current, parent, normal };
    Kind kind = Kind::normal;
    std::string_view text;
    PathPrefix prefix;

    bool operator==(const Component& o) const {
        if (kind != o.kind) return false;
        if (kind == Kind::prefix) return prefix == o.prefix;
        return kind != Kind::normal || text == o.text;
    }
};

// The components of a path, one at a time, without copying anything.
class Components {
public:
    explicit Components(std::string_view path) : path_(path), prefix_(parse_prefix(path)) {
        pos_ = prefix_.length;
        physical_root_ = pos_ < path_.size() && is_separator(path_[pos_], prefix_.verbatim());
        state_ = prefix_.kind == PathPrefix::Kind::none ? State::start_dir : State::prefix;
    }

    bool next(Component& out) {
        const bool verbatim = prefix_.verbatim();
        if (state_ == State::prefix) {
            state_ = State::start_dir;
            out = {Component::Kind::prefix, path_.substr(0, prefix_.length), prefix_};
            return true;
        }
        if (state_ == State::start_dir) {
            state_ = State::body;
            if (physical_root_) {
                ++pos_;
                out = {Component::Kind::root, {}, {}};
                return true;
            }
            if (prefix_.kind != PathPrefix::Kind::none) {
                if (prefix_.implicit_root() && !verbatim) {
                    out = {Component::Kind::root, {}, {}};
                    return true;
                }
            } else if (starts_with_current_dir()) {
                ++pos_;
                out = {Component::Kind::current, {}, {}};
                return true;
            }
        }
        while (pos_ < path_.size()) {
            auto [text, after] = next_component(path_, pos_, verbatim);
            pos_ = after;
            if (text.empty()) continue;
            if (text == ".") {
                if (!verbatim) continue;
                out = {Component::Kind::current, {}, {}};
                return true;
            }
            out = {text == ".." ? Component::Kind::parent : Component::Kind::normal, text, {}};
            return true;
        }
        return false;
    }

private:
    enum class State { prefix, start_dir, body };

    // "." alone or followed by a separator, at the start of a path that has no root.
    bool starts_with_current_dir() const {
        if (path_.empty() || path_[0] != '.') return false;
        return path_.size() == 1 || is_separator(path_[1], false);
    }

    std::string_view path_;
    PathPrefix prefix_;
    std::size_t pos_ = 0;
    bool physical_root_ = false;
    State state_ = State::start_dir;
};

}  // namespace

bool windows_paths_equal(std::string_view a, std::string_view b) {
    if (a == b) return true;
    Components ca(a), cb(b);
    Component x, y;
    for (;;) {
        const bool has_a = ca.next(x);
        const bool has_b = cb.next(y);
        if (has_a != has_b) return false;
        if (!has_a) return true;
        if (!(x == y)) return false;
    }
}

}  // namespace zc
