#include "desktop/framework/permissions.hpp"

#include <fnmatch.h>

#include <set>

namespace zc::desktop {

namespace {

struct Reference {
    std::string manifest;
    std::string id;
};

// "core:path:default" -> {"core:path", "default"}; an id without a manifest belongs to `owner`.
Reference split_reference(std::string_view ref, std::string_view owner) {
    const auto colon = ref.rfind(':');
    if (colon == ref.npos) return {std::string(owner), std::string(ref)};
    return {std::string(ref.substr(0, colon)), std::string(ref.substr(colon + 1))};
}

struct Resolution {
    const std::map<std::string, PermissionManifest>& manifests;
    std::set<std::string> allowed, denied;  // command keys
    std::set<std::string> visiting;

    Result<void> expand(std::string_view ref, std::string_view owner) {
        const auto [manifest_key, id] = split_reference(ref, owner);
        const auto found = manifests.find(manifest_key);
        if (found == manifests.end()) return Error{"unknown permission manifest " + manifest_key};
        const auto& manifest = found->second;
        if (id == "default") {
            const std::string set_key = manifest_key + ":default";
            if (!visiting.insert(set_key).second) return Error{"permission set " + set_key + " includes itself"};
            for (const auto& member : manifest.default_set) {
                if (auto r = expand(member, manifest_key); !r) return r;
            }
            visiting.erase(set_key);
            return {};
        }
        for (const auto& [prefix, into] : {std::pair{"allow-", &allowed}, std::pair{"deny-", &denied}}) {
            if (!id.starts_with(prefix)) continue;
            const auto name = id.substr(std::string_view(prefix).size());
            for (const auto& command : manifest.commands) {
                if (kebab_case(command) == name) {
                    into->insert(command_key(manifest_key, command));
                    return {};
                }
            }
        }
        return Error{"unknown permission " + manifest_key + ":" + id};
    }
};

}  // namespace

std::string kebab_case(std::string_view snake) {
    std::string out(snake);
    for (auto& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

std::string command_key(std::string_view manifest_key, std::string_view command) {
    std::string_view name = manifest_key;
    if (name.starts_with("core:")) name.remove_prefix(5);
    return "plugin:" + std::string(name) + "|" + std::string(command);
}

Result<AllowedCommands> resolve_capability(const std::map<std::string, PermissionManifest>& manifests,
                                           const Capability& capability) {
    Resolution r{manifests, {}, {}, {}};
    for (const auto& permission : capability.permissions) {
        if (auto expanded = r.expand(permission, ""); !expanded) return expanded.error();
    }
    AllowedCommands table;
    const CommandRule rule{capability.local ? ExecutionContext::Local : ExecutionContext::Remote, capability.windows};
    for (const auto& key : r.allowed) {
        if (!r.denied.contains(key)) table[key].push_back(rule);
    }
    return table;
}

ExecutionContext context_of_origin(std::string_view origin) {
    return origin == kLocalOrigin ? ExecutionContext::Local : ExecutionContext::Remote;
}

Result<void> PermissionAuthority::check(std::string_view key, std::string_view origin, std::string_view label) const {
    const auto found = allowed_.find(std::string(key));
    if (found == allowed_.end()) return Error{std::string(key) + " not allowed"};
    const auto context = context_of_origin(origin);
    const std::string window(label);
    bool origin_matched = false;
    for (const auto& rule : found->second) {
        if (rule.context != context) continue;
        origin_matched = true;
        for (const auto& pattern : rule.windows) {
            if (fnmatch(pattern.c_str(), window.c_str(), 0) == 0) return {};
        }
    }
    if (!origin_matched) return Error{std::string(key) + " not allowed on origin " + std::string(origin)};
    return Error{std::string(key) + " not allowed in window " + window};
}

}  // namespace zc::desktop
