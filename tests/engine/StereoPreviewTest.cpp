#include "engine/StereoPreview.h"

#include "engine/Error.h"
#include "engine/Reveal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tessellon::engine {
namespace {

// A 16-bit map of the given size, g(x, y) from 0 (black) to 1 (white).
GreyImage mapOf(std::int32_t w, std::int32_t h, const std::function<double(std::int32_t, std::int32_t)>& g) {
    GreyImage map;
    map.width = w;
    map.height = h;
    map.bits = 16;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            map.levels.push_back(static_cast<std::uint16_t>(std::lround(65535 * g(x, y))));
        }
    }
    return map;
}

// One channel of a picture as a grey picture.
Bitmap channel(const Bitmap& picture, int shift) {
    Bitmap out(picture.width(), picture.height());
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            const TColor v = (picture.pixel(x, y) >> shift) & 0xFFu;
            out.setPixel(x, y, v | (v << 8) | (v << 16));
        }
    }
    return out;
}

// The picture with its slow changes taken out: each pixel's grey less the mean of the 5 x 5
// pixels around it, divided by their spread. The two channels of an anaglyph weigh a view's
// colours differently, so a tinted surface is brighter in one than in the other; its grain is not.
Bitmap flattened(const Bitmap& picture) {
    Bitmap out(picture.width(), picture.height());
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            double sum = 0, squares = 0, n = 0;
            for (std::int32_t j = -2; j <= 2; ++j) {
                for (std::int32_t i = -2; i <= 2; ++i) {
                    const TColor c = picture.pixel(x + i, y + j);
                    if (c != kInvalidColor) {
                        sum += c & 0xFFu;
                        squares += (c & 0xFFu) * (c & 0xFFu);
                        ++n;
                    }
                }
            }
            const double mean = sum / n;
            const double spread = std::sqrt(std::max(1.0, squares / n - mean * mean));
            const auto v =
                static_cast<TColor>(std::clamp(128 + 40 * ((picture.pixel(x, y) & 0xFFu) - mean) / spread, 0.0, 255.0));
            out.setPixel(x, y, v | (v << 8) | (v << 16));
        }
    }
    return out;
}

// A tilted plane and a box before it.
double scene(std::int32_t x, std::int32_t y) {
    if (x >= 120 && x < 180 && y >= 12 && y < 36) {
        return 0.8;
    }
    return 0.1 + 0.3 * x / 299.0;
}

// The disparity each point of `scene` must show: d = s - c wall-eyed, c - s cross-eyed, s the
// separation the stereogram holds (near points at the larger one cross-eyed), c = W - D/2.
double expectedDisparity(std::int32_t x, std::int32_t y, bool crossEyed) {
    const double g = scene(x, y);
    const double c = 40 - 12 / 2.0;
    return crossEyed ? c - fullDepthSeparation(1 - g, 40, 12) : fullDepthSeparation(g, 40, 12) - c;
}

bool awayFromTheBox(std::int32_t x, std::int32_t y) {
    return !(x >= 108 && x < 192 && y >= 8 && y < 40);
}

class PreviewViews : public ::testing::TestWithParam<bool> {};

TEST_P(PreviewViews, DecodeBackToTheDisparityOfTheMap) {
    const bool crossEyed = GetParam();
    FullDepthOptions options;
    options.nearDepth = 12;
    options.crossEyed = crossEyed;
    const GreyImage map = mapOf(300, 48, scene);
    const StereoViews views = renderViews(sceneOfDepthMap(map, options, 40));
    const Bitmap glyph = anaglyph(views);
    // The views themselves, and the anaglyph's red and green channels as the two eyes see them.
    for (const bool fromAnaglyph : {false, true}) {
        const Bitmap left = fromAnaglyph ? flattened(channel(glyph, 0)) : views.left;
        const Bitmap right = fromAnaglyph ? flattened(channel(glyph, 8)) : views.right;
        const RevealedDepth decoded = matchViews(left, right, SeparationRange{-9, 9});
        double worst = 0;
        std::int64_t checked = 0;
        std::int64_t found = 0;
        for (std::int32_t y = 4; y < 44; ++y) {
            for (std::int32_t x = 20; x < 280; ++x) {
                const bool onBox = x >= 130 && x < 170 && y >= 16 && y < 32;
                if (!onBox && !awayFromTheBox(x, y)) {
                    continue;
                }
                ++checked;
                if (decoded.found(x, y)) {
                    ++found;
                    worst = std::max(worst, std::abs(decoded.at(x, y) - expectedDisparity(x, y, crossEyed)));
                }
            }
        }
        EXPECT_GE(static_cast<double>(found) / static_cast<double>(checked), 0.95) << "anaglyph " << fromAnaglyph;
        EXPECT_LE(worst, 0.15) << "anaglyph " << fromAnaglyph;
    }
}

INSTANTIATE_TEST_SUITE_P(WallAndCrossEyed, PreviewViews, ::testing::Values(false, true));

TEST(Preview, NearerSurfacesHideFartherOnesInEachView) {
    // A near box (warm) over a far plane (cool): d = -6 on the box, +6 around it.
    PreviewScene scene;
    scene.width = 100;
    scene.height = 4;
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 100; ++x) {
            const bool box = x >= 40 && x < 60;
            scene.disparity.push_back(box ? -6.0f : 6.0f);
            scene.nearness.push_back(box ? 1.0f : 0.0f);
        }
    }
    const StereoViews views = renderViews(scene);
    auto warm = [](TColor c) { return (c & 0xFFu) > ((c >> 16) & 0xFFu); };
    // Left view: the box from 43 to 62 (x - d/2), the far plane 3 to the left of its points.
    for (std::int32_t u = 43; u <= 62; ++u) {
        EXPECT_TRUE(warm(views.left.pixel(u, 1))) << u;
    }
    for (const std::int32_t u : {30, 40, 64, 70}) {
        EXPECT_FALSE(warm(views.left.pixel(u, 1))) << u;
    }
    // Right view: the box from 37 to 56.
    for (std::int32_t u = 37; u <= 56; ++u) {
        EXPECT_TRUE(warm(views.right.pixel(u, 1))) << u;
    }
    for (const std::int32_t u : {30, 35, 58, 70}) {
        EXPECT_FALSE(warm(views.right.pixel(u, 1))) << u;
    }
}

TEST(Preview, LightShowsTheReliefOfAFlatGreyMap) {
    // A dome: its upper left faces the light, its lower right turns away; the far plane is flat.
    const GreyImage dome = mapOf(120, 120, [](std::int32_t x, std::int32_t y) {
        const double r = std::hypot(x - 60, y - 60) / 40;
        return r < 1 ? std::sqrt(1 - r * r) : 0.0;
    });
    FullDepthOptions options;
    options.nearDepth = 10;
    const StereoViews views = renderViews(sceneOfDepthMap(dome, options, 30));
    auto brightness = [&](std::int32_t x0, std::int32_t y0) {
        double sum = 0;
        for (std::int32_t y = y0 - 3; y <= y0 + 3; ++y) {
            for (std::int32_t x = x0 - 3; x <= x0 + 3; ++x) {
                const TColor c = views.left.pixel(x, y);
                sum += (c & 0xFFu) + ((c >> 8) & 0xFFu) + ((c >> 16) & 0xFFu);
            }
        }
        return sum;
    };
    EXPECT_GT(brightness(40, 40), 1.5 * brightness(80, 80));
}

TEST(Preview, AnaglyphMatricesAreTheLeastSquaresFitsKeepingWhite) {
    const AnaglyphMatrices& m = anaglyphMatrices();
    // By hand: c0.C / c0.c0 = (1, 1.39964, 0.50144), divided by its sum 2.90108.
    EXPECT_NEAR(m.red[0], 0.34470, 1e-4);
    EXPECT_NEAR(m.red[1], 0.48246, 1e-4);
    EXPECT_NEAR(m.red[2], 0.17285, 1e-4);
    // The cyan filter's fit gives green (0.46091, 1, 0) and blue (0.00251, 0, 1) before scaling.
    EXPECT_NEAR(m.green[0], 0.31550, 1e-4);
    EXPECT_NEAR(m.green[1], 0.68450, 1e-4);
    EXPECT_NEAR(m.green[2], 0.0, 1e-9);
    EXPECT_NEAR(m.blue[0], 0.00250, 1e-4);
    EXPECT_NEAR(m.blue[2], 0.99750, 1e-4);

    Bitmap white(2, 1, clWhite), black(2, 1, clBlack);
    EXPECT_EQ(anaglyph({white, white}).pixel(0, 0), clWhite);
    EXPECT_EQ(anaglyph({white, black}).pixel(0, 0), 0x0000FFu); // the left view in red only
    EXPECT_EQ(anaglyph({black, white}).pixel(0, 0), 0xFFFF00u); // the right view in cyan only
}

TEST(Preview, SideBySidePutsTheViewsInViewingOrder) {
    const Bitmap left(3, 2, clRed), right(3, 2, clBlue);
    const Bitmap parallel = sideBySide({left, right}, false);
    const Bitmap crossed = sideBySide({left, right}, true);
    EXPECT_EQ(parallel.width(), 6 + kPairGap);
    EXPECT_EQ(parallel.pixel(0, 0), clRed);
    EXPECT_EQ(parallel.pixel(3, 0), kPairBackground);
    EXPECT_EQ(parallel.pixel(3 + kPairGap, 1), clBlue);
    EXPECT_EQ(crossed.pixel(0, 0), clBlue);
    EXPECT_EQ(crossed.pixel(5 + kPairGap, 1), clRed);
}

TEST(Preview, RevealedDepthFillsWhatWasNotFoundFromItsRow) {
    RevealedDepth depth;
    depth.width = 6;
    depth.height = 2;
    depth.range = {30, 40};
    const float none = std::nanf("");
    // Row 0: 36, ?, 38 on one surface, then ?, 31 beyond an edge; row 1: nothing found.
    depth.separation = {36, none, 38, none, 31, 31, none, none, none, none, none, none};
    depth.confidence.assign(12, 1);
    const PreviewScene scene = sceneOfRevealed(depth);
    // Wall-eyed: d = s - 35.
    EXPECT_FLOAT_EQ(scene.disparity[0], 1);
    EXPECT_FLOAT_EQ(scene.disparity[1], 2); // between 36 and 38
    EXPECT_FLOAT_EQ(scene.disparity[3], 3); // the farther of 38 and 31
    EXPECT_FLOAT_EQ(scene.disparity[4], -4);
    EXPECT_FLOAT_EQ(scene.nearness[4], 0.9f);
    EXPECT_FLOAT_EQ(scene.disparity[6 + 3], 3); // row 1 takes row 0
}

} // namespace
} // namespace tessellon::engine
