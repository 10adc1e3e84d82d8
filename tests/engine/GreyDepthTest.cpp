/*
 * Checks how a grey image becomes a picture in depth colours and how each of its levels gets a
 * depth. quantiseGrey() puts each grey into one of 2 to 16 levels and paints it in that level's
 * colour, while levelDepths() pairs the same levels with depths through an index into kDepthTable.
 * applyLevelDepths() then writes those depths into the settings, from which a run renders the
 * stereogram. Further tests cover the steps around this path: turning colours into greys, telling
 * a depth picture from a grey map, shrinking, and refusing depths that reach the pattern width.
 */
#include "engine/GreyDepth.h"
#include "engine/BitmapHost.h"
#include "engine/Error.h"
#include "engine/FullDepth.h"
#include "engine/RunControl.h"
#include "engine/SettingsModel.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace tessellon::engine {
namespace {

// One row in which column x holds grey x, so a test can read the result for grey g at pixel (g,
// 0).
GreyImage ramp8() {
    GreyImage grey;
    grey.width = 256;
    grey.height = 1;
    grey.bits = 8;
    for (std::uint16_t g = 0; g < 256; ++g) {
        grey.levels.push_back(g);
    }
    return grey;
}

// Looks the colour up through levelDepths() instead of a fixed list, so the tests that use it
// check which level a grey falls into and leave the choice of colours to other tests.
TColor levelColour(const GreyDepthOptions& options, int level) {
    return kDepthTable[static_cast<std::size_t>(levelDepths(options)[static_cast<std::size_t>(level)].depthIndex)]
        .color;
}

TEST(GreyDepth, EachGreyTakesTheNearestOfEvenlySpacedLevels) {
    struct Case {
        int levels;
        // A boundary that falls between two greys goes up to the next whole one: with 4 levels the
        // first lies at 0.5 * 255 / 3 = 42.5, so 43 is the first grey of level 1.
        std::vector<int> firstGreys; // the first grey of each level after level 0: (k - 1/2) * 255 / (n - 1)
    };
    const Case cases[] = {
        {2, {128}},
        {3, {64, 192}},
        {4, {43, 128, 213}},
        {11, {13, 39, 64, 90, 115, 141, 166, 192, 217, 243}},
        {16, {9, 26, 43, 60, 77, 94, 111, 128, 145, 162, 179, 196, 213, 230, 247}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        GreyDepthOptions options;
        options.levels = c.levels;
        const Bitmap picture = quantiseGrey(ramp8(), options);
        int level = 0;
        for (int g = 0; g < 256; ++g) {
            // The list has one entry fewer than there are levels, so the count is tested first; at
            // the last level there is no further entry to read.
            if (level + 1 < c.levels && g == c.firstGreys[static_cast<std::size_t>(level)]) {
                ++level;
            }
            ASSERT_EQ(picture.pixel(g, 0), levelColour(options, level)) << "grey " << g;
        }
        // Shows that the walk passed every boundary in the list and ended on the last level.
        EXPECT_EQ(level, c.levels - 1);
    }
}

TEST(GreyDepth, EightBitGreysAndTheirSixteenBitFormsShareTheirLevel) {
    for (int levels = kMinGreyLevels; levels <= kMaxGreyLevels; ++levels) {
        for (std::uint32_t v = 0; v < 256; ++v) {
            // 257 = 65535 / 255, so v * 257 is the same fraction of full scale as v and must round
            // to the same level, also next to a boundary.
            ASSERT_EQ(greyLevelOf(v, 255, levels), greyLevelOf(v * 257, 65535, levels)) << v << " of " << levels;
        }
    }
}

TEST(GreyDepth, SixteenBitInputKeepsDifferencesEightBitsLose) {
    // With 16 levels the first boundary lies half a level up, at 65535 / 30 = 2184.5: 2184 and
    // 2185 differ by far less than an 8-bit step (257).
    GreyImage grey;
    grey.width = 2;
    grey.height = 1;
    grey.bits = 16;
    // Cut to their high byte both values would be 8 and share a level; only the full 16 bits put
    // them on different sides of the boundary.
    grey.levels = {2184, 2185};
    GreyDepthOptions options;
    options.levels = 16;
    const Bitmap picture = quantiseGrey(grey, options);
    EXPECT_EQ(picture.pixel(0, 0), levelColour(options, 0));
    EXPECT_EQ(picture.pixel(1, 0), levelColour(options, 1));
}

TEST(GreyDepth, LevelsGetDepthsAndColoursByBrightness) {
    struct Case {
        // In order: number of levels, near depth, far depth, whether white is near. With 4 levels
        // from 0 to 10 the steps are 3.33 and 6.67, hence 3 and 7.
        GreyDepthOptions options;
        std::vector<std::int32_t> depths; // darkest level first
    };
    const Case cases[] = {
        {{11, 10, 0, true}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {{4, 10, 0, true}, {0, 3, 7, 10}},
        {{4, 10, 0, false}, {10, 7, 3, 0}},
        {{3, -5, 0, true}, {0, -3, -5}}, // -2.5 rounds away from zero
        {{3, 5, 0, false}, {5, 3, 0}},   // 2.5 too
        {{2, 2, 8, true}, {8, 2}},       // near may lie behind far
        {{5, 2147483647, -2147483647 - 1, true}, {-2147483647 - 1, -1073741824, -1, 1073741823, 2147483647}},
    };
    // The last case spans the whole 32-bit range: near minus far is 4294967295, which overflows 32
    // bits, so the steps need wider arithmetic. Its middle level lies at -0.5 and rounds away from
    // zero to -1.
    for (const Case& c : cases) {
        std::vector<std::int32_t> depths;
        for (const LevelDepth& level : levelDepths(c.options)) {
            depths.push_back(level.depth);
        }
        EXPECT_EQ(depths, c.depths) << c.options.levels << " levels, near " << c.options.nearDepth;
    }

    // The darkest level is black and the lightest white, whatever the count; each level its own colour.
    for (int levels = kMinGreyLevels; levels <= kMaxGreyLevels; ++levels) {
        GreyDepthOptions options;
        options.levels = levels;
        const std::vector<LevelDepth> list = levelDepths(options);
        EXPECT_EQ(kDepthTable[static_cast<std::size_t>(list.front().depthIndex)].color, clBlack);
        EXPECT_EQ(kDepthTable[static_cast<std::size_t>(list.back().depthIndex)].color, clWhite);
        // Depths are stored per colour, so two levels sharing a table entry could not have
        // different depths. A set drops duplicates; its size equals the count only if no index
        // repeats.
        std::set<int> colours;
        for (const LevelDepth& level : list) {
            colours.insert(level.depthIndex);
        }
        EXPECT_EQ(colours.size(), static_cast<std::size_t>(levels));
    }
}

TEST(GreyDepth, NearAndFarSwapWithTheGreyThatIsNear) {
    GreyDepthOptions whiteNear;
    whiteNear.levels = 5;
    GreyDepthOptions whiteFar = whiteNear;
    whiteFar.whiteNear = false;
    const std::vector<LevelDepth> a = levelDepths(whiteNear);
    const std::vector<LevelDepth> b = levelDepths(whiteFar);
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].depthIndex, b[k].depthIndex) << "a level keeps its colour";
        // Swapping near and far mirrors the list of depths: level k of one has the depth of level
        // n - 1 - k of the other.
        EXPECT_EQ(a[k].depth, b[a.size() - 1 - k].depth);
    }
    // The mirror check would also pass with both directions reversed; the two ends settle that the
    // lightest level is near when whiteNear is set.
    EXPECT_EQ(a.back().depth, whiteNear.nearDepth);
    EXPECT_EQ(b.back().depth, whiteNear.farDepth);
}

TEST(GreyDepth, LevelsOutsideTwoToSixteenAreRefused) {
    for (int levels : {-1, 0, 1, 17}) {
        GreyDepthOptions options;
        options.levels = levels;
        try {
            levelDepths(options);
            // Reached only if levelDepths() returned without throwing. It records the failure and
            // lets the loop go on to the remaining counts.
            ADD_FAILURE() << levels;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "The number of levels must be from 2 to 16");
        }
    }
}

// The rule checked against the render pass itself: with a pattern of one colour that is no depth
// colour, every pixel of the stereogram takes that colour exactly when the rule accepts.
TEST(GreyDepth, DepthsBelowThePatternWidthGiveOnlyPatternAndTheOthersAreRefused) {
    constexpr TColor kPatternColour = 0x00123456;
    constexpr std::int32_t kWidth = 8;
    GreyImage grey = ramp8();
    // A copy, because insert() must not be given iterators into the vector it is growing.
    const std::vector<std::uint16_t> row = grey.levels;
    // The height is itself the loop counter: each pass appends one row, and the loop leaves three
    // rows with height 3, so the size and the data agree.
    for (grey.height = 1; grey.height < 3; ++grey.height) {
        grey.levels.insert(grey.levels.end(), row.begin(), row.end());
    }
    struct Case {
        GreyDepthOptions options;
        bool accepted;
    };
    const Case cases[] = {
        {{11, 7, 0, true}, true},
        {{11, 0, 7, true}, true},   // near behind far
        {{11, 7, 3, false}, true},  // black near
        {{11, 8, 0, true}, false},  // at the width: the pixel keeps its depth colour
        {{11, 10, 0, true}, false}, // beyond it: it copies pixels not yet rendered
        {{4, 0, 8, true}, false},   // the far depth too
        {{2, 9, 9, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options.nearDepth) + " near, " + std::to_string(c.options.farDepth) + " far");
        // The function returns the text of a refusal, so an empty optional means the depths are
        // accepted.
        EXPECT_EQ(!depthsBeyondPatternWidth(c.options, kWidth).has_value(), c.accepted);

        BitmapHost host;
        host.picture() = quantiseGrey(grey, c.options);
        host.pattern() = Bitmap(kWidth, grey.height, kPatternColour);
        // The run has to take the one-coloured pattern placed in the host; random dots would make
        // every pixel count as foreign.
        host.setChecked(Item::RndmPattern1, false);
        host.setChecked(Item::CurrentPattern1, true);
        GenerationSettings settings;
        applyLevelDepths(settings, levelDepths(c.options));
        RunControl run(host, settings, [] { return 1u; });
        // The run replaces the host's picture with the stereogram, so the pixels read below are
        // rendered ones and no longer the quantised greys.
        ASSERT_TRUE(run.go2Click());
        int others = 0;
        for (std::int32_t y = 0; y < grey.height; ++y) {
            for (std::int32_t x = 0; x < grey.width; ++x) {
                others += host.picture().pixel(x, y) != kPatternColour ? 1 : 0;
            }
        }
        // Checks the rule both ways: accepted depths leave no foreign pixel, and refused ones
        // leave at least one, so the rule is not stricter than the render pass needs.
        EXPECT_EQ(others == 0, c.accepted) << others << " pixels are not the pattern's";
    }
}

TEST(GreyDepth, ARefusalNamesBothDepthsAndTheWidth) {
    EXPECT_EQ(depthsBeyondPatternWidth({11, 10, 0, true}, 8),
              "The near depth (10) and the far depth (0) must both be less than the pattern width (8)");
    EXPECT_EQ(depthsBeyondPatternWidth({11, -3, 30, false}, 30),
              "The near depth (-3) and the far depth (30) must both be less than the pattern width (30)");
    // No width at all refuses every depth that is not behind the picture.
    EXPECT_EQ(depthsBeyondPatternWidth({11, -1, -9, true}, 0), std::nullopt);
    EXPECT_EQ(depthsBeyondPatternWidth({11, 0, -9, true}, -2),
              "The near depth (0) and the far depth (-9) must both be less than the pattern width (-2)");
    // The width is one more than the largest 32-bit integer. Narrowed to 32 bits it would turn
    // negative, and the depth would be refused.
    EXPECT_EQ(depthsBeyondPatternWidth({11, 2147483647, 0, true}, 2147483647LL + 1), std::nullopt);
}

TEST(GreyDepth, AColourPictureCountsByItsLuminance) {
    Bitmap colours(6, 1);
    const TColor row[] = {clRed, clLime, clBlue, clYellow, 0x00404040, clWhite};
    for (int x = 0; x < 6; ++x) {
        colours.setPixel(x, 0, row[x]);
    }
    const GreyImage grey = greyFromColors(colours);
    EXPECT_EQ(grey.bits, 8);
    // Red alone gives 54 and green 182, which add up to 236, yet yellow is 237: the weighted sum
    // is rounded once, not channel by channel. A grey keeps its own value.
    EXPECT_EQ(grey.levels, (std::vector<std::uint16_t>{54, 182, 18, 237, 0x40, 255}));
    EXPECT_EQ(luminance(65535, 65535, 65535), 65535u);
}

// A depth picture is all depth colours but for smoothed edges; a grey map or a photo is not,
// although it holds pure black, white, gray or silver, even a whole background of black. The
// sample covers the whole picture, however large.
TEST(GreyDepth, APictureNearlyAllInTheDepthColoursIsADepthPictureAndAGreyMapIsNot) {
    const struct {
        const char* what;
        Bitmap picture;
        bool depthPicture;
    } cases[] = {
        {"painted in depth colours",
         ([] {
             Bitmap b(40, 30, clBlack);
             for (int x = 10; x < 30; ++x) {
                 b.setPixel(x, 15, clRed);
             }
             return b;
         })(),
         true},
        {"a grey ramp with black and white ends", greyPicture(ramp8()), false},
        {"a photo's colours",
         ([] {
             Bitmap b(300, 200);
             for (int y = 0; y < 200; ++y) {
                 for (int x = 0; x < 300; ++x) {
                     b.setPixel(x, y, static_cast<TColor>((x * 7 + y * 13) % 250 + ((x % 9) << 8) + (y % 200 << 16)));
                 }
             }
             return b;
         })(),
         false},
        // A grey map on a black background: two thirds black, a third greys.
        {"a grey map on black",
         ([] {
             Bitmap b(360, 240, clBlack);
             for (int y = 0; y < 240; ++y) {
                 for (int x = 0; x < 120; ++x) {
                     // Multiplying by 0x010101 copies the value into all three channels, giving
                     // greys from 10 to 129.
                     b.setPixel(x + 120, y, static_cast<TColor>(0x010101 * (x + 10)));
                 }
             }
             return b;
         })(),
         false},
        // Large pictures sampled on a grid: a depth picture with one pixel in twenty, scattered,
        // in a colour between two depth colours, and one with a band of other colours a fifth wide.
        {"large, smoothed edges",
         ([] {
             Bitmap b(3000, 2000, clNavy);
             // A fixed seed with a generator whose sequence the standard defines gives the same
             // scattered pixels on every platform.
             std::minstd_rand scatter(7);
             for (std::int32_t y = 0; y < 2000; ++y) {
                 for (std::int32_t x = 0; x < 3000; ++x) {
                     if (scatter() % 20 == 0) {
                         b.setPixel(x, y, 0x00400000);
                     }
                 }
             }
             return b;
         })(),
         true},
        {"large, a fifth in other colours",
         ([] {
             Bitmap b(3000, 2000, clSilver);
             // The band fills the bottom 400 of 2000 rows; a sample that ended higher up would see
             // nothing but silver.
             for (int y = 1600; y < 2000; ++y) {
                 for (int x = 0; x < 3000; ++x) {
                     b.setPixel(x, y, 0x00123456);
                 }
             }
             return b;
         })(),
         false},
        {"empty", Bitmap(0, 0), true},
    };
    // About 5 % of other colours must still pass and 20 % must not, so the limit lies between
    // them. An empty picture counts as a depth picture.
    for (const auto& c : cases) {
        EXPECT_EQ(looksLikeDepthPicture(c.picture), c.depthPicture) << c.what;
    }
}

TEST(GreyDepth, ShrinkingKeepsTheShapeAndOnlyGreysOfTheSource) {
    GreyImage grey;
    grey.width = 1000;
    grey.height = 250;
    grey.bits = 16;
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            grey.levels.push_back(static_cast<std::uint16_t>(x < 500 ? 7 : 60000));
        }
    }
    // The width decides the scale, 256 / 1000, which makes the height 250 * 0.256 = 64. The edge
    // at column 500 lands exactly on column 128, so columns 127 and 128 must hold the two source
    // greys unmixed.
    const GreyImage small = shrinkGrey(grey, 256, 256);
    EXPECT_EQ(small.width, 256);
    EXPECT_EQ(small.height, 64);
    EXPECT_EQ(small.bits, 16);
    EXPECT_EQ(small.level(0, 0), 7);
    EXPECT_EQ(small.level(127, 63), 7);
    EXPECT_EQ(small.level(128, 0), 60000);
    EXPECT_EQ(small.level(255, 63), 60000);

    // An image already within the limits keeps its levels unchanged.
    const GreyImage fits = shrinkGrey(small, 256, 256);
    EXPECT_EQ(fits.levels, small.levels);
}

TEST(GreyDepth, DepthsGoIntoTheirBoxesAsAnyChangeWould) {
    GenerationSettings settings;
    // The model is attached before the depths are written; saving becomes possible only because
    // the writes reach it as changes.
    SettingsModel model(settings);
    ASSERT_FALSE(model.saveEnabled());
    GreyDepthOptions options;
    options.levels = 3;
    options.nearDepth = 9;
    options.farDepth = 1;
    applyLevelDepths(settings, levelDepths(options));
    EXPECT_EQ(settings.text(Box::BlackDepth), "1");
    EXPECT_EQ(settings.text(Box::TealDepth), "5"); // 7.5 of 15 steps of brightness, rounded up
    EXPECT_EQ(settings.text(Box::WhiteDepth), "9");
    EXPECT_EQ(settings.text(Box::RedDepth), "6") << "a colour no level uses keeps its depth";
    EXPECT_TRUE(model.saveEnabled());
    // The boxes hold text, while captureDepths() gives numbers; entry 14 carries the 9 written for
    // white.
    EXPECT_EQ(settings.captureDepths()[14], 9);
}

} // namespace
} // namespace tessellon::engine
