#pragma once
// The framework's application context: everything the builder needs, made once on the
// configuration thread and moved whole to the main thread.
#include <optional>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "desktop/app_config.hpp"
#include "desktop/asset_table.hpp"
#include "desktop/permissions.hpp"
#include "desktop/window_icon.hpp"

namespace zc::desktop {

struct AppContext {
    AppConfig config;
    FrameworkAssetTable assets;
    std::optional<RgbaImage> default_window_icon;
    PackageInfo package;
    PermissionAuthority authority;
};

// The compiled-in configuration, the icon and the permission authority around `assets`. An error
// means the compiled-in constants are broken.
Result<AppContext> build_app_context(FrameworkAssetTable assets);

// The update facility's settings from the context's "updater" plug-in entry and the package version.
UpdaterSettings updater_settings_from(const AppContext& context);

}  // namespace zc::desktop
