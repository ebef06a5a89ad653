#pragma once
// The program's application context: its compiled-in configuration, default window icon and the
// permission authority of its grant, around the framework's asset table.
#include <string_view>

#include "core/base/result.hpp"
#include "desktop/framework/app_context.hpp"

namespace zc::desktop {

// The configuration file as compiled in (generated at build time).
std::string_view compiled_app_config_json();

// An error means the compiled-in constants are broken.
Result<AppContext> build_app_context(FrameworkAssetTable assets);

}  // namespace zc::desktop
