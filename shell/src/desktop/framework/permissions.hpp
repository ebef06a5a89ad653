#pragma once
// The permission authority: which of the framework's built-in commands a page may invoke. A
// capability resolves over the stock manifests into the allowed-command table
// ("plugin:NAME|command" -> rules) when the context is built.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.hpp"
#include "desktop/framework/permission_manifests.hpp"

namespace zc::desktop {

enum class ExecutionContext { Local, Remote };

struct CommandRule {
    ExecutionContext context = ExecutionContext::Local;
    std::vector<std::string> windows;  // glob patterns matched against the window label
};

struct Capability {
    std::vector<std::string> windows;
    bool local = true;                     // the framework's own origin; no remote URL is granted
    std::vector<std::string> permissions;  // "core:default", "updater:default", "process:allow-restart"
};

// "plugin:" + plug-in name (the manifest key without "core:") + "|" + command.
std::string command_key(std::string_view manifest_key, std::string_view command);
std::string kebab_case(std::string_view snake);

using AllowedCommands = std::map<std::string, std::vector<CommandRule>>;

// Expands the capability's permissions (default sets recursively) into the allowed-command table.
Result<AllowedCommands> resolve_capability(const std::map<std::string, PermissionManifest>& manifests,
                                           const Capability& capability);

// The origin an invoke comes from: the framework's own asset origin is local, every other is remote.
inline constexpr std::string_view kLocalOrigin = "zorvik://localhost";
ExecutionContext context_of_origin(std::string_view origin);

class PermissionAuthority {
public:
    PermissionAuthority() = default;
    PermissionAuthority(std::map<std::string, PermissionManifest> manifests, AllowedCommands allowed)
        : manifests_(std::move(manifests)), allowed_(std::move(allowed)) {}

    // Success when `key` is allowed for the page's origin in the window `label`; otherwise the
    // refusal text for the page.
    Result<void> check(std::string_view key, std::string_view origin, std::string_view label) const;

    const AllowedCommands& allowed() const { return allowed_; }
    const std::map<std::string, PermissionManifest>& manifests() const { return manifests_; }

private:
    std::map<std::string, PermissionManifest> manifests_;
    AllowedCommands allowed_;
};

}  // namespace zc::desktop
