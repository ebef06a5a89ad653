/*
 * Reads the JSON update manifest and decides whether it offers this program anything.
 * read_manifest checks the whole document and returns either a fully filled manifest or the first
 * error found. decide_update then compares versions and picks the release of one platform, without
 * any input or output of its own.
 */
#include "core/update/update_manifest.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

namespace zc {
namespace json = boost::json;

namespace {

Error malformed(std::string_view what) {
    return Error{"манифест обновления неверен: " + std::string(what)};
}

// A member that must be a string; `optional` ones may be missing, never of another type.
Result<std::string> string_member(const json::object& obj, std::string_view key, std::string_view where,
                                  bool optional) {
    // A member that is present but null is not missing: it fails the string test below, even when
    // optional.
    const json::value* v = obj.if_contains(key);
    if (v == nullptr) {
        if (optional) return std::string{};
        return malformed("нет поля «" + std::string(where) + std::string(key) + "»");
    }
    if (!v->is_string()) return malformed("поле «" + std::string(where) + std::string(key) + "» не строка");
    return std::string(v->get_string());
}

}  // namespace

Result<UpdateManifest> read_manifest(std::string_view body) {
    json::error_code ec;
    // With an error code passed in, a syntax error is reported through it and does not throw.
    const json::value root = json::parse(body, ec);
    if (ec) return Error{"манифест обновления не JSON: " + ec.message()};
    if (!root.is_object()) return malformed("ожидался объект JSON");
    const json::object& obj = root.get_object();

    UpdateManifest m;
    auto version = string_member(obj, "version", "", false);
    if (!version) return version.error();
    m.version = std::move(*version);
    // The version is parsed here already, so a manifest that reaches decide_update always has a
    // comparable one.
    auto semver = parse_semver(m.version);
    if (!semver) return malformed("версия «" + m.version + "» не в формате семантической версии");
    m.semver = std::move(*semver);

    auto notes = string_member(obj, "notes", "", true);
    if (!notes) return notes.error();
    m.notes = std::move(*notes);
    auto pub_date = string_member(obj, "pub_date", "", true);
    if (!pub_date) return pub_date.error();
    m.pub_date = std::move(*pub_date);

    const json::value* platforms = obj.if_contains("platforms");
    if (platforms == nullptr) return malformed("нет поля «platforms»");
    if (!platforms->is_object()) return malformed("поле «platforms» не объект");
    // Entries of every platform are checked, not just this one's, so a single malformed entry
    // rejects the whole manifest. An empty object passes here and matters only when a platform is
    // looked up.
    for (const auto& [key, entry] : platforms->get_object()) {
        // The prefix makes messages name the full path: "platforms.linux-x86_64." and "url" give
        // "platforms.linux-x86_64.url".
        const std::string where = "platforms." + std::string(key) + ".";
        if (!entry.is_object()) return malformed("поле «platforms." + std::string(key) + "» не объект");
        auto url = string_member(entry.get_object(), "url", where, false);
        if (!url) return url.error();
        auto signature = string_member(entry.get_object(), "signature", where, false);
        if (!signature) return signature.error();
        m.platforms.emplace(std::string(key), PlatformRelease{std::move(*url), std::move(*signature)});
    }
    return m;
}

// Has three outcomes: an empty optional when there is nothing newer, an error when the newer
// version lacks this platform, and otherwise the offer.
Result<std::optional<OfferedUpdate>> decide_update(const UpdateManifest& manifest, const SemVer& current,
                                                   std::string_view platform) {
    // Equal or older versions end here: with 1.2.0 running, a manifest of 1.2.0 or 1.1.9 offers
    // nothing and 1.3.0 goes on. Since this precedes the lookup, a missing platform is an error
    // only when there is something newer.
    if (compare_semver(manifest.semver, current) <= 0) return std::optional<OfferedUpdate>{};
    const auto it = manifest.platforms.find(platform);
    if (it == manifest.platforms.end())
        return Error{"в манифесте обновления " + manifest.version + " нет сборки для платформы " +
                     std::string(platform)};
    return std::optional<OfferedUpdate>{OfferedUpdate{manifest.version, manifest.notes, manifest.pub_date, it->second}};
}

// The text is looked up as a key under "platforms", so it must match the manifest's spelling
// exactly.
std::string_view current_platform() {
#if defined(_WIN32) && (defined(_M_X64) || defined(__x86_64__))
    return "windows-x86_64";
#elif defined(__linux__) && defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
    return "linux-aarch64";
#else
    // Such a build still compiles, but a newer version gives it an error unless the manifest has
    // an entry by this name.
    return "unknown";
#endif
}

}  // namespace zc
