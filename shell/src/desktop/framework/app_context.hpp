#pragma once
// The framework's application context: everything the builder needs, made once on the
// configuration thread and moved whole to the main thread.
#include <optional>

#include "desktop/framework/app_config.hpp"
#include "desktop/framework/asset_table.hpp"
#include "desktop/framework/permissions.hpp"
#include "desktop/framework/window_icon.hpp"

namespace zc::desktop {

struct AppContext {
    AppConfig config;
    FrameworkAssetTable assets;
    std::optional<RgbaImage> default_window_icon;
    PermissionAuthority authority;
};

}  // namespace zc::desktop
