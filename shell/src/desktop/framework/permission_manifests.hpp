#pragma once
// The framework's stock permission manifests: an allow and a deny permission for every command of
// each built-in plug-in, and the default set each grants.
#include <map>
#include <string>
#include <vector>

namespace zc::desktop {

// One plug-in's permissions: "allow-CMD" and "deny-CMD" (CMD in kebab case) for each command, and a
// default set of permission identifiers (own, or "manifest:set" references to other manifests).
struct PermissionManifest {
    std::vector<std::string> commands;  // snake_case command names
    std::vector<std::string> default_set;
};

// Keyed by manifest key: "core", "core:app", ..., "process", "updater".
std::map<std::string, PermissionManifest> stock_manifests();

}  // namespace zc::desktop
