/*
 * Resolves the program's one capability against the stock manifests and hands both over as the
 * permission authority, passing a failed resolution on to the caller unchanged.
 */
#include "desktop/shell/capability.hpp"

namespace zc::desktop {

Capability main_capability() {
    return {{"main"}, true, {"core:default", "updater:default", "process:allow-restart"}};
}

Result<PermissionAuthority> build_permission_authority() {
    auto manifests = stock_manifests();
    auto allowed = resolve_capability(manifests, main_capability());
    if (!allowed) return allowed.error();
    return PermissionAuthority(std::move(manifests), std::move(*allowed));
}

}  // namespace zc::desktop
