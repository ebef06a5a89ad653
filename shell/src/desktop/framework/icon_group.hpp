#pragma once
// The application icon group compiled into the program: one PNG image per standard size.
#include <span>

namespace zc::desktop {

struct IconGroupImage {
    int size;  // width and height in pixels
    std::span<const unsigned char> png;
};

// 16, 32, 48, 64 and 128 pixels, in ascending size (generated at build time from shell/icons/group).
std::span<const IconGroupImage> icon_group_images();

}  // namespace zc::desktop
