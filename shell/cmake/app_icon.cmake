# Compiled-in application resources, the counterpart of the executable's Windows resources: the icon
# group (16/32/48/64/128 PNG images), the application configuration file, and the Linux desktop entry.
set(ZC_ICON_GROUP_DIR "${CMAKE_CURRENT_SOURCE_DIR}/icons/group")
set(ZC_ICON_GROUP_SIZES 16 32 48 64 128)

set(zc_icon_arrays "")
set(zc_icon_entries "")
foreach(size IN LISTS ZC_ICON_GROUP_SIZES)
  set(png "${ZC_ICON_GROUP_DIR}/icon-${size}.png")
  if(NOT EXISTS "${png}")
    message(FATAL_ERROR "icon group image missing: ${png}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${png}")
  file(READ "${png}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND zc_icon_arrays "constexpr unsigned char kIcon${size}[${byte_count}] = {${bytes}};\n")
  string(APPEND zc_icon_entries "    {${size}, kIcon${size}},\n")
endforeach()
set(ZC_ICON_GROUP_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/desktop/icon_group_data.cpp")
file(CONFIGURE OUTPUT "${ZC_ICON_GROUP_SOURCE}" CONTENT [[
// Generated from shell/icons/group by cmake/app_icon.cmake; do not edit.
#include "desktop/framework/icon_group.hpp"

namespace zc::desktop {
namespace {

@zc_icon_arrays@
constexpr IconGroupImage kImages[] = {
@zc_icon_entries@};

}  // namespace

std::span<const IconGroupImage> icon_group_images() { return kImages; }

}  // namespace zc::desktop
]] @ONLY)
list(APPEND ZC_DESKTOP_GENERATED_SOURCES "${ZC_ICON_GROUP_SOURCE}")

include("${CMAKE_CURRENT_LIST_DIR}/app_config.cmake")
include("${CMAKE_CURRENT_SOURCE_DIR}/linux/install.cmake")
