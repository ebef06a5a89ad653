/*
 * Assembles the application context step by step and stops at the first error: the configuration
 * must parse and name at least one window, then the permission authority must build. A default
 * icon that cannot be loaded is no error here.
 */
#include "desktop/shell/context.hpp"

#include "desktop/framework/app_config.hpp"
#include "desktop/framework/window_icon.hpp"
#include "desktop/shell/capability.hpp"

namespace zc::desktop {

Result<AppContext> build_app_context(FrameworkAssetTable assets) {
    auto config = parse_app_config(compiled_app_config_json());
    if (!config) return config.error();
    if (config->windows.empty()) return Error{"configuration: no window"};
    auto authority = build_permission_authority();
    if (!authority) return Error{"permissions: " + authority.error().text};
    return AppContext{std::move(*config), assets, load_default_window_icon(), std::move(*authority)};
}

}  // namespace zc::desktop
