#pragma once
// The update manifest served at the update endpoint, and the decision whether it offers an update.
//   {"version": "0.2.0", "notes": "...", "pub_date": "2025-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 of a .minisig file>"}}}
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.hpp"
#include "core/update/update_semver.hpp"

namespace zc {

struct PlatformRelease {
    std::string url;
    std::string signature;  // base64 of a minisign signature file
};

struct UpdateManifest {
    std::string version;  // the text as served
    SemVer semver;
    std::string notes;     // optional in the manifest
    std::string pub_date;  // optional in the manifest
    std::map<std::string, PlatformRelease, std::less<>> platforms;
};

struct OfferedUpdate {
    std::string version;  // the manifest's text, as the messages show it
    std::string notes;
    std::string pub_date;
    PlatformRelease release;
};

// Parse only, no I/O.
Result<UpdateManifest> read_manifest(std::string_view body);

// Nothing unless the manifest's version is newer than `current`; a newer version without a
// release for `platform` is an error.
Result<std::optional<OfferedUpdate>> decide_update(const UpdateManifest& manifest, const SemVer& current,
                                                   std::string_view platform);

// The manifest's key for the machine this program was built for, e.g. "linux-x86_64".
std::string_view current_platform();

}  // namespace zc
