/*
 * Checks two kinds of writer by reading their files back: 16-bit depth PNGs and animated GIFs.
 * Depth levels go out through saveDepthPng and return through loadDepthPng, and Qt reads the same
 * file too, so agreement between the two functions alone is not enough. GIF frames are read back
 * with Qt and compared pixel by pixel, exactly for few colours and within a tolerance for many.
 * Ordinary PNGs and unusable frame lists must be refused.
 */
#include "platform/io/DepthPng.h"

#include "engine/Error.h"
#include "platform/io/Picture.h"
#include "platform/io/Video.h"
#include "tests/platform/io/IoTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <cmath>

namespace tessellon::platform {
namespace {

using test::TempFolder;

engine::DepthLevels someLevels() {
    engine::DepthLevels levels;
    levels.width = 5;
    levels.height = 3;
    // Both numbers are exact in binary, so they can be compared for equality after reading back.
    levels.range = {59.5, 90.25};
    for (std::uint16_t i = 0; i < 15; ++i) {
        // 4369 is 0x1111, so adding one gives samples whose two bytes differ, such as 0x1112 for i
        // = 1, and swapped bytes would show. The largest, 14 * 4369 + 1 = 61167, fits 16 bits.
        levels.grey.push_back(static_cast<std::uint16_t>(i * 4369 + 1));
        // Pixels 0, 4, 8 and 12 are transparent; their grey is compared too and must survive zero
        // alpha.
        levels.alpha.push_back(i % 4 == 0 ? 0 : 65535);
    }
    return levels;
}

TEST(DepthPng, WritesSixteenBitGreyAndAlphaWithItsRangeAndReadsThemBack) {
    TempFolder folder;
    const std::string path = folder.path("depth.png");
    const engine::DepthLevels levels = someLevels();
    for (const bool crossEyed : {false, true}) {
        saveDepthPng(path, levels, crossEyed);
        const auto info = readDepthPngInfo(path);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->range, levels.range);
        EXPECT_EQ(info->crossEyed, crossEyed);
        const DepthPng back = loadDepthPng(path);
        EXPECT_EQ(back.levels.grey, levels.grey);
        EXPECT_EQ(back.levels.alpha, levels.alpha);
        EXPECT_EQ(back.crossEyed, crossEyed);
        // As other programs see it: 16-bit grey with alpha.
        QImageReader reader(QString::fromStdString(path));
        EXPECT_EQ(reader.text("Separations"), "59.5 90.25");
        const QImage image = reader.read();
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(image.depth(), 64); // four 16-bit channels once read as colour
    }
}

TEST(DepthPng, AnOrdinaryPngIsNoRevealedDepth) {
    TempFolder folder;
    const std::string path = folder.path("plain.png");
    Picture::fromBitmap(test::patterned(4, 4)).save(path);
    EXPECT_FALSE(readDepthPngInfo(path).has_value());
    EXPECT_THROW(loadDepthPng(path), Error);
    // Three bytes are too few for a PNG signature, yet the query answers with no value; only the
    // missing file makes it throw.
    test::writeAll(folder.path("short.png"), {0x89, 'P', 'N'});
    EXPECT_FALSE(readDepthPngInfo(folder.path("short.png")).has_value());
    EXPECT_THROW(readDepthPngInfo(folder.path("missing.png")), Error);
}

std::vector<QImage> readGif(const std::string& path) {
    QImageReader reader(QString::fromStdString(path), "gif");
    std::vector<QImage> frames;
    QImage frame;
    // Reading stops at the first frame that fails as well as at the end, so callers check the
    // frame count.
    while (reader.read(&frame)) {
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    }
    return frames;
}

TEST(GifWriter, KeepsEveryPixelOfFramesWithFewColours) {
    test::ensureGuiApplication();
    TempFolder folder;
    const std::string path = folder.path("wiggle.gif");
    // Two frames of 200 colours between them, large enough for the code table to fill and clear.
    std::vector<engine::Bitmap> frames{engine::Bitmap(300, 200), engine::Bitmap(300, 200)};
    for (std::int32_t y = 0; y < 200; ++y) {
        for (std::int32_t x = 0; x < 300; ++x) {
            const std::uint32_t v = (static_cast<std::uint32_t>(x * 7 + y * 13) * 2654435761u >> 24) % 100;
            frames[0].setPixel(x, y, v * 0x020101u);
            // Values 100 to 199 add 100 further colours. Red can carry into green, as in 128 *
            // 0x102 = 0x8100, but the products stay distinct, and 200 colours fit a GIF table of
            // 256.
            frames[1].setPixel(x, y, (v + 100) * 0x000102u);
        }
    }
    saveAnimatedGif(path, frames, 12);
    const std::vector<QImage> back = readGif(path);
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t f = 0; f < 2; ++f) {
        for (std::int32_t y = 0; y < 200; ++y) {
            for (std::int32_t x = 0; x < 300; ++x) {
                const QRgb p = back[f].pixel(x, y);
                const engine::TColor c = frames[f].pixel(x, y);
                // QRgb keeps red above blue and TColor below it, so the value is rebuilt by
                // channel. The assertion stops at the first wrong pixel instead of reporting up to
                // 120,000.
                ASSERT_EQ(static_cast<engine::TColor>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16)), c)
                    << f << " at " << x << ", " << y;
            }
        }
    }
}

TEST(GifWriter, GivesFramesOfManyColoursTheirNearestOfAFewHundred) {
    test::ensureGuiApplication();
    TempFolder folder;
    const std::string path = folder.path("many.gif");
    const std::vector<engine::Bitmap> frames{test::patterned(64, 64)};
    saveAnimatedGif(path, frames, 10);
    const std::vector<QImage> back = readGif(path);
    ASSERT_EQ(back.size(), 1u);
    engine::Bitmap decoded(64, 64);
    for (std::int32_t y = 0; y < 64; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) {
            const QRgb p = back[0].pixel(x, y);
            decoded.setPixel(x, y, static_cast<engine::TColor>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16)));
        }
    }
    EXPECT_LE(test::maxChannelDifference(decoded, frames[0]), 48);
}

TEST(GifWriter, RefusesWhatNoGifHolds) {
    TempFolder folder;
    const std::string path = folder.path("bad.gif");
    EXPECT_THROW(saveAnimatedGif(path, {}, 10), Error);
    const std::vector<engine::Bitmap> unequal{engine::Bitmap(2, 2), engine::Bitmap(3, 2)};
    EXPECT_THROW(saveAnimatedGif(path, unequal, 10), Error);
    const std::vector<engine::Bitmap> one{engine::Bitmap(2, 2)};
    EXPECT_THROW(saveAnimatedGif(path, one, -1), Error);
    // A refusal must leave no file behind, not even an empty one.
    EXPECT_TRUE(folder.entries().empty());
}

} // namespace
} // namespace tessellon::platform
