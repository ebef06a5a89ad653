#pragma once
// The program's grant to its pages: the window "main", local pages only, the core and updater
// default sets and the process facility's restart alone.
#include "core/base/result.hpp"
#include "desktop/framework/permissions.hpp"

namespace zc::desktop {

Capability main_capability();

// The stock manifests with the program's capability resolved; a failure means the data is wrong.
Result<PermissionAuthority> build_permission_authority();

}  // namespace zc::desktop
