/*
 * Checks the planning of a stereogram's sizes from the resolution of the medium and the distance
 * between the eyes. planSizes() turns a SizeRequest into pixels and reports back in two ways:
 * warnings accompany a usable plan, while a problem marks choices that give no stereogram. The
 * remaining functions put a plan into words and convert a depth range from and to text.
 */
#include "engine/SizePlan.h"

#include <gtest/gtest.h>

namespace tessellon::engine {
namespace {

TEST(SizePlan, ChoosesThePatternWidthAndNearDepthFromTheMediumAndTheEyes) {
    struct Case {
        double dpi;
        double eyes;
        DepthRange range;
        int oversample;
        std::int64_t width;  // by hand: round(eyes / 2 * dpi / 25.4)
        std::int32_t depth;  // round(range mm * dpi / 25.4), or round(fraction * width)
        std::int64_t depths; // depth * oversample + 1
    };
    constexpr auto mm = DepthRange::Kind::Millimetres;
    constexpr auto share = DepthRange::Kind::Fraction;
    // The number of depths follows from the rounded near depth: 75 px at 4 subpixels gives 75 * 4
    // + 1 = 301, the one added being depth 0.
    for (const Case& c : {
             // 31.75 mm at 300 dpi is 375 px exactly; a quarter inch is 75 px.
             Case{300, 63.5, {mm, 6.35}, 4, 375, 75, 301},
             // 96 dpi: 31.75 mm is 120 px; a quarter of it 30 px.
             Case{96, 63.5, {share, 0.25}, 1, 120, 30, 31},
             // 96 dpi: 6.35 mm is 24 px.
             Case{96, 63.5, {mm, 6.35}, 4, 120, 24, 97},
             // Eyes 58 mm apart on a 163-dpi phone: 29 mm is 186.1 px; 5 mm is 32.09 px.
             Case{163, 58, {mm, 5}, 2, 186, 32, 65},
         }) {
        SizeRequest request;
        request.dpi = c.dpi;
        request.eyeSeparationMm = c.eyes;
        request.depthRange = c.range;
        request.oversample = c.oversample;
        const SizePlan plan = planSizes(request);
        EXPECT_EQ(plan.patternWidth, c.width) << c.dpi;
        EXPECT_EQ(plan.nearDepth, c.depth) << c.dpi;
        EXPECT_EQ(plan.distinctDepths, c.depths) << c.dpi;
        // The millimetres are worked back from whole pixels, not copied from the request: 29 mm at
        // 163 dpi becomes 186 px, which is 28.98 mm.
        EXPECT_NEAR(plan.farMm, static_cast<double>(c.width) * 25.4 / c.dpi, 1e-9);
        EXPECT_NEAR(plan.nearMm, static_cast<double>(c.width - c.depth) * 25.4 / c.dpi, 1e-9);
        EXPECT_TRUE(plan.warnings.empty()) << c.dpi;
        EXPECT_FALSE(plan.problem.has_value()) << c.dpi;
    }
}

TEST(SizePlan, SaysTheSizesInMillimetresAndPixels) {
    // Only the resolution is set, so the text also pins the defaults: eyes 63.5 mm apart, a range
    // of 6.35 mm and 4 subpixels. The nearest repeat is 375 - 75 = 300 px, or 25.4 mm.
    SizeRequest request;
    request.dpi = 300;
    const SizePlan plan = planSizes(request);
    EXPECT_EQ(sizePlanText(plan, 4),
              "Pattern width 31.75 mm (375 px), near depth 6.35 mm (75 px), nearest repeat 25.4 mm: 301 distinct "
              "depths at 4 subpixels a pixel");
}

TEST(SizePlan, WarnsOfAFarSeparationBeyondTheEyesOrSoSmallTwoRepeatsFuse) {
    SizeRequest request;
    request.dpi = 72;
    request.patternWidth = 200; // a loaded pattern: 70.56 mm at 72 dpi, beyond 63.5
    // A given pattern width is kept; worked out from the eyes it would be 90 px at this
    // resolution.
    SizePlan plan = planSizes(request);
    EXPECT_EQ(plan.patternWidth, 200);
    EXPECT_EQ(plan.nearDepth, 18); // 6.35 mm at 72 dpi
    // Stops the test if the count is wrong, since reading the first entry of an empty list is
    // undefined.
    ASSERT_EQ(plan.warnings.size(), 1u);
    EXPECT_EQ(plan.warnings[0],
              "The far separation (70.56 mm) exceeds the eye separation (63.5 mm): the eyes would have to turn "
              "outwards");
    // The request still holds the width of 200 px, so only the resolution moves the separation
    // from too wide to too narrow.
    request.dpi = 300; // 16.93 mm, under 21.17
    plan = planSizes(request);
    ASSERT_EQ(plan.warnings.size(), 1u);
    EXPECT_EQ(plan.warnings[0],
              "The far separation (16.93 mm) is under a third of the eye separation: the eyes may fuse two repeats "
              "instead of one");
}

TEST(SizePlan, RefusesChoicesThatGiveNoStereogram) {
    struct Case {
        double dpi;
        double eyes;
        DepthRange range;
        const char* problem;
    };
    constexpr auto mm = DepthRange::Kind::Millimetres;
    // 0.1 mm at 96 dpi is 0.38 px and rounds to no depth at all. 40 mm is 151 px, more than the
    // 120 px between repeats.
    for (const Case& c : {
             Case{5, 63.5, {mm, 6.35}, "The resolution (5 dpi) must be from 10 to 10000 dots per inch"},
             Case{96, 20, {mm, 6.35}, "The eye separation (20 mm) must be from 40 to 90 mm"},
             Case{96, 63.5, {mm, 0.1}, "The depth range (0.1 mm) is less than a pixel at 96 dpi"},
             Case{96, 63.5, {mm, 40}, "The depth range (40 mm, 151 px) must be less than the far separation (120 px)"},
         }) {
        SizeRequest request;
        request.dpi = c.dpi;
        request.eyeSeparationMm = c.eyes;
        request.depthRange = c.range;
        // Comparing whole optionals makes a missing problem an ordinary mismatch, with no read of
        // an empty optional.
        EXPECT_EQ(planSizes(request).problem, std::optional<std::string>(c.problem));
    }
}

TEST(SizePlan, ReadsADepthRangeInMillimetresOrAsAShare) {
    struct Case {
        const char* text;
        std::optional<DepthRange> range;
    };
    constexpr auto mm = DepthRange::Kind::Millimetres;
    constexpr auto share = DepthRange::Kind::Fraction;
    // A bare number below 1 is a share of the width and one from 1 up is millimetres; a unit
    // overrides this, so "0.5 mm" is a length. A share of 100 % is refused, as the depth would
    // equal the width.
    for (const Case& c : {Case{"6.35", DepthRange{mm, 6.35}},
                          Case{"6.35mm", DepthRange{mm, 6.35}},
                          Case{"0.5 mm", DepthRange{mm, 0.5}},
                          Case{"0.2", DepthRange{share, 0.2}},
                          Case{"20%", DepthRange{share, 0.2}},
                          Case{"1", DepthRange{mm, 1}},
                          Case{"0", std::nullopt},
                          Case{"-3", std::nullopt},
                          Case{"100%", std::nullopt},
                          Case{"mm", std::nullopt},
                          Case{"six", std::nullopt},
                          Case{"", std::nullopt}}) {
        EXPECT_EQ(parseDepthRange(c.text), c.range) << c.text;
    }
    // Both kinds are written with their unit, so a length below 1 mm cannot be mistaken for a
    // share.
    EXPECT_EQ(depthRangeText({mm, 6.35}), "6.35 mm");
    EXPECT_EQ(depthRangeText({share, 0.25}), "25 %");
}

} // namespace
} // namespace tessellon::engine
