// The default window icon: picked from the compiled-in group by size and converted to RGBA rows.
#include <gtest/gtest.h>

#include <QImage>

#include "desktop/framework/icon_group.hpp"
#include "desktop/framework/window_icon.hpp"

using namespace zc::desktop;

namespace {

// Decodes the image of exactly this size into R, G, B, A byte order. A size the group lacks gives
// a null image, whose width and height are 0.
QImage group_image(int size) {
    for (const auto& image : icon_group_images()) {
        if (image.size == size) {
            return QImage::fromData(image.png.data(), static_cast<int>(image.png.size()), "PNG")
                .convertToFormat(QImage::Format_RGBA8888);
        }
    }
    return {};
}

// Copies row by row because a QImage scan line may be longer than its pixels; width * 4 takes just
// the pixel bytes. The image must have four bytes per pixel.
std::vector<std::uint8_t> rgba_of(const QImage& image) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = image.constScanLine(y);
        out.insert(out.end(), row, row + image.width() * 4);
    }
    return out;
}

}  // namespace

TEST(IconGroup, FivePngImagesOfTheirOwnSize) {
    const auto images = icon_group_images();
    // An assertion, since the loop below indexes images[0] to images[4].
    ASSERT_EQ(images.size(), 5u);
    int i = 0;
    for (int size : {16, 32, 48, 64, 128}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(images[i++].size, size);
        const QImage image = group_image(size);
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(image.height(), size);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

TEST(DefaultWindowIcon, TheSystemSizePicksTheImage) {
    // A metric of zero or less means the system gave no usable size, and 32 is used instead.
    EXPECT_EQ(icon_extent_from_metric(0), 32);
    EXPECT_EQ(icon_extent_from_metric(-4), 32);
    EXPECT_EQ(icon_extent_from_metric(48), 48);
    const auto at_default = load_default_window_icon();
    ASSERT_TRUE(at_default);
    EXPECT_EQ(at_default->width, 32);
    EXPECT_EQ(at_default->height, 32);

    for (int size : {16, 32, 48, 64, 128}) {
        SCOPED_TRACE(size);
        const auto icon = load_default_window_icon(size, size);
        ASSERT_TRUE(icon);
        ASSERT_EQ(icon->width, size);
        ASSERT_EQ(icon->height, size);
        // A size present in the group must come back byte for byte, without scaling: 16 gives 16 *
        // 16 * 4 = 1024 bytes.
        EXPECT_EQ(icon->pixels, rgba_of(group_image(size)));  // rows top to bottom, R G B A
    }
}

TEST(DefaultWindowIcon, SizesBetweenTheImagesAreScaled) {
    // None of these sizes is in the group, and 256 is above its largest. The buffer must fit the
    // requested size: 24 gives 24 * 24 * 4 = 2304 bytes.
    for (int size : {24, 40, 96, 256}) {
        SCOPED_TRACE(size);
        const auto icon = load_default_window_icon(size, size);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->pixels.size(), static_cast<std::size_t>(size) * size * 4);
    }
    // A zero extent is refused here; the fallback to 32 belongs to icon_extent_from_metric alone.
    EXPECT_FALSE(load_default_window_icon(0, 32));
}

TEST(IconConversion, MaskGivesAlphaOnlyWhenTheImageHasNone) {
    // Three BGRA pixels without alpha; mask 0 = opaque, anything else = transparent.
    std::vector<std::uint8_t> colour = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    // The third mask pixel has only its first byte set, which is enough to keep that pixel
    // transparent.
    const std::vector<std::uint8_t> mask = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0};
    repair_alpha_from_mask(colour, mask);
    EXPECT_EQ(colour, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 0}));

    // One non-zero alpha: the image is taken as it is.
    std::vector<std::uint8_t> with_alpha = {1, 2, 3, 0, 4, 5, 6, 9};
    // This mask would make both pixels opaque if it were applied, so the first pixel's remaining 0
    // shows that it was ignored.
    repair_alpha_from_mask(with_alpha, {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(with_alpha, (std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5, 6, 9}));

    // A shorter mask repairs only the pixels it covers.
    std::vector<std::uint8_t> longer = {1, 2, 3, 0, 4, 5, 6, 0};
    repair_alpha_from_mask(longer, {0, 0, 0, 0});
    EXPECT_EQ(longer, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 0}));
}

TEST(IconConversion, BlueAndRedSwapInEveryPixel) {
    std::vector<std::uint8_t> bgra = {10, 20, 30, 40, 50, 60, 70, 80};
    // Bytes 0 and 2 of each group of four trade places while green and alpha stay; the second
    // pixel checks the step of four.
    swap_blue_red(bgra);
    EXPECT_EQ(bgra, (std::vector<std::uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));
}
