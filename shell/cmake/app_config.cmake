# The application configuration file, with the build settings filled in, compiled in as one string.
set(ZC_APP_CONFIG_JSON "${CMAKE_CURRENT_BINARY_DIR}/generated/zorvik-call.json")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/zorvik-call.json" "${ZC_APP_CONFIG_JSON}" @ONLY)
file(READ "${ZC_APP_CONFIG_JSON}" zc_app_config_text)
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/desktop/app_config_json.cpp" CONTENT [[
// Generated from shell/zorvik-call.json by cmake/app_config.cmake; do not edit.
#include "desktop/shell/context.hpp"

namespace zc::desktop {

std::string_view compiled_app_config_json() {
    return R"zcjson(@zc_app_config_text@)zcjson";
}

}  // namespace zc::desktop
]] @ONLY)
list(APPEND ZC_DESKTOP_GENERATED_SOURCES "${CMAKE_CURRENT_BINARY_DIR}/generated/desktop/app_config_json.cpp")
