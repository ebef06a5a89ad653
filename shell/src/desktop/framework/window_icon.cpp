#include "desktop/framework/window_icon.hpp"

#include <QImage>

#include <algorithm>

#include "desktop/framework/icon_group.hpp"

namespace zc::desktop {

namespace {

// The image a Windows icon load would pick for the size: exact, else the nearest larger, else the largest.
const IconGroupImage* pick_group_image(int extent) {
    const IconGroupImage* larger = nullptr;
    const IconGroupImage* largest = nullptr;
    for (const auto& image : icon_group_images()) {
        if (image.size == extent) return &image;
        if (image.size > extent && (!larger || image.size < larger->size)) larger = &image;
        if (!largest || image.size > largest->size) largest = &image;
    }
    return larger ? larger : largest;
}

// 4 bytes per pixel, rows top to bottom, in the DIB byte order B G R A.
std::vector<std::uint8_t> bgra_rows(const QImage& image) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.insert(out.end(), {static_cast<std::uint8_t>(qBlue(p)), static_cast<std::uint8_t>(qGreen(p)),
                                   static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qAlpha(p))});
        }
    }
    return out;
}

// The AND mask an icon carries beside its colour image: 0 (keep) where the pixel shows, 0xFF elsewhere.
std::vector<std::uint8_t> mask_rows(const QImage& image) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t m = qAlpha(image.pixel(x, y)) == 0 ? 0xFF : 0x00;
            out.insert(out.end(), {m, m, m, 0});
        }
    }
    return out;
}

}  // namespace

int icon_extent_from_metric(int metric) { return metric > 0 ? metric : kDefaultIconExtent; }

// Linux has no system-wide standard icon size to ask before the display is opened; window managers
// scale the window icon themselves, so the default size stands.
int system_icon_metric() { return 0; }

void repair_alpha_from_mask(std::vector<std::uint8_t>& bgra, const std::vector<std::uint8_t>& mask_bgra) {
    for (std::size_t i = 3; i < bgra.size(); i += 4) {
        if (bgra[i] != 0) return;
    }
    const std::size_t pixels = std::min(bgra.size(), mask_bgra.size()) / 4;
    for (std::size_t i = 0; i < pixels; ++i) bgra[i * 4 + 3] = mask_bgra[i * 4] == 0 ? 255 : 0;
}

void swap_blue_red(std::vector<std::uint8_t>& pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

std::optional<RgbaImage> load_default_window_icon(int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const IconGroupImage* source = pick_group_image(std::max(width, height));
    if (!source) return std::nullopt;
    QImage image = QImage::fromData(source->png.data(), static_cast<int>(source->png.size()), "PNG");
    if (image.isNull()) return std::nullopt;
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.width() != width || image.height() != height) {
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    RgbaImage icon{width, height, bgra_rows(image)};
    repair_alpha_from_mask(icon.pixels, mask_rows(image));
    swap_blue_red(icon.pixels);
    return icon;
}

std::optional<RgbaImage> load_default_window_icon() {
    const int extent = icon_extent_from_metric(system_icon_metric());
    return load_default_window_icon(extent, extent);
}

QImage to_qimage(const RgbaImage& image) {
    QImage out(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
               QImage::Format_RGBA8888);
    return out.copy();  // own the pixels
}

}  // namespace zc::desktop
