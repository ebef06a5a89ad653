#pragma once
// The default window icon: the icon group's image for the system's standard icon size, as RGBA rows
// from top to bottom. Read the way a Windows icon resource is read: 32-bit BGRA pixels, alpha taken
// from the mask when the colour image has none, then reordered to RGBA.
#include <cstdint>
#include <optional>
#include <vector>

class QImage;

namespace zc::desktop {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom, R G B A
};

inline constexpr int kDefaultIconExtent = 32;

// The standard icon size from a system metric: the metric, or 32 when it is 0 or less.
int icon_extent_from_metric(int metric);
// The system's standard icon size metric; 0 where the system offers none.
int system_icon_metric();

// Alpha repair: when every pixel's alpha byte is 0, each pixel i below the smaller pixel count gets
// alpha 255 where the first byte of mask pixel i is 0 and 0 otherwise. A colour image with any
// non-zero alpha is left as it is. Both buffers hold 4 bytes per pixel.
void repair_alpha_from_mask(std::vector<std::uint8_t>& bgra, const std::vector<std::uint8_t>& mask_bgra);
// B G R A -> R G B A, in place.
void swap_blue_red(std::vector<std::uint8_t>& pixels);

// The icon at width x height from the compiled-in group (an exact image, else the nearest larger one
// scaled down, else the largest scaled up); nothing when no image decodes.
std::optional<RgbaImage> load_default_window_icon(int width, int height);
// The same at the system's standard icon size.
std::optional<RgbaImage> load_default_window_icon();

// A Qt image from RGBA rows.
QImage to_qimage(const RgbaImage& image);

}  // namespace zc::desktop
