#pragma once
// The update facility: made from the configured settings, it checks the manifest, then downloads,
// verifies and installs the offered package. Every step blocks its caller (the updater thread).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/app_handle.hpp"
#include "core/base/result.hpp"
#include "core/update/update_manifest.hpp"
#include "core/update/update_minisign.hpp"
#include "core/update/update_semver.hpp"

namespace zc {

// What the settings do not say; the defaults are the running program's own.
struct UpdaterOptions {
    std::optional<std::filesystem::path> install_target;  // default: the running program's file
    std::string platform{current_platform()};
};

struct Updater {
    std::vector<std::string> endpoints;
    MinisignPublicKey key;
    SemVer current;
    UpdaterOptions options;
};

// Fails when the settings name no https endpoint, carry no usable key, or the running version is
// not a semantic version.
Result<Updater> configure_updater(const UpdaterSettings& settings, UpdaterOptions options = {});

// Asks the endpoints in order until one answers with a usable manifest; nothing when it offers no
// newer version.
Result<std::optional<OfferedUpdate>> find_offered_update(const Updater& updater);

// Download, signature check, unpacking, the check of the unpacked program (an executable of this
// machine carrying the offered version) and replacement of the installed program, in this order;
// nothing is written unless the package verifies and its program is the offered one.
Result<void> download_and_install(const Updater& updater, const OfferedUpdate& update);

}  // namespace zc
