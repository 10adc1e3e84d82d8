#include "engine/Reveal.h"

#include "engine/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace tessellon::engine {
namespace {

// A stereogram made by hand. Each row is K subpixels a pixel wide; subpixel i is linked to i - S,
// S (in subpixels) the separation of the point at their midpoint as `separation(x, y)` gives it in
// pixels (x in pixels whose centres lie at whole numbers); subpixels with no link take the random
// colour of the pixel they lie in, so dots are one pixel wide. Each pixel is the mean of its K
// subpixels, channel by channel.
Bitmap handMade(std::int32_t w,
                std::int32_t h,
                int K,
                const std::function<double(double, std::int32_t)>& separation,
                unsigned seed = 7) {
    std::mt19937 random(seed);
    Bitmap out(w, h);
    std::vector<TColor> sub(static_cast<std::size_t>(w) * K);
    for (std::int32_t y = 0; y < h; ++y) {
        std::vector<TColor> dots(static_cast<std::size_t>(w));
        for (TColor& c : dots) {
            c = random() & 0xFFFFFFu;
        }
        for (std::int64_t i = 0; i < std::int64_t{w} * K; ++i) {
            auto centre = [&](double s) { return (static_cast<double>(i) - s / 2 + 0.5) / K - 0.5; };
            double S = std::round(K * separation(centre(0), y));
            for (int round = 0; round < 4; ++round) {
                S = std::round(K * separation(centre(S), y));
            }
            const bool settled = std::round(K * separation(centre(S), y)) == S;
            const auto from = i - static_cast<std::int64_t>(S);
            sub[static_cast<std::size_t>(i)] =
                settled && from >= 0 ? sub[static_cast<std::size_t>(from)] : dots[static_cast<std::size_t>(i / K)];
        }
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint32_t r = 0, g = 0, b = 0;
            for (int k = 0; k < K; ++k) {
                const TColor c = sub[static_cast<std::size_t>(x) * K + static_cast<std::size_t>(k)];
                r += c & 0xFFu;
                g += (c >> 8) & 0xFFu;
                b += (c >> 16) & 0xFFu;
            }
            const auto n = static_cast<std::uint32_t>(K);
            out.setPixel(x, y, ((r + n / 2) / n) | (((g + n / 2) / n) << 8) | (((b + n / 2) / n) << 16));
        }
    }
    return out;
}

struct Measured {
    double worst = 0;    // the largest error among the pixels checked that were found
    double coverage = 0; // the share of the pixels checked that were found
    double rms = 0;      // of the errors of the pixels found
    std::int64_t checked = 0;
};

// Compares the revealed separations with `truth` at the pixels `checked` selects (those with a
// pair inside the picture).
Measured measure(const RevealedDepth& depth,
                 const std::function<double(double, std::int32_t)>& truth,
                 const std::function<bool(std::int32_t, std::int32_t)>& checked) {
    Measured m;
    std::int64_t found = 0;
    for (std::int32_t y = 0; y < depth.height; ++y) {
        for (std::int32_t x = 0; x < depth.width; ++x) {
            const double s = truth(x, y);
            if (!checked(x, y) || x - s / 2 < 8 || x + s / 2 > depth.width - 9) {
                continue;
            }
            ++m.checked;
            if (depth.found(x, y)) {
                ++found;
                m.worst = std::max(m.worst, std::abs(depth.at(x, y) - s));
                m.rms += (depth.at(x, y) - s) * (depth.at(x, y) - s);
            }
        }
    }
    m.coverage = m.checked > 0 ? static_cast<double>(found) / static_cast<double>(m.checked) : 0;
    m.rms = found > 0 ? std::sqrt(m.rms / static_cast<double>(found)) : 0;
    return m;
}

struct PlaneCase {
    int oversample;
    double separation;
};

class RevealPlane : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(RevealPlane, FindsWholeAndFractionalSeparationsWithinATenthOfAPixel) {
    const auto [K, s] = GetParam();
    const auto plane = [s = s](double, std::int32_t) { return s; };
    const Bitmap picture = handMade(240, 24, K, plane);
    for (const bool given : {true, false}) {
        RevealOptions options;
        if (given) {
            options.range = SeparationRange{30, 50};
        }
        const RevealedDepth depth = revealDepth(picture, options);
        const Measured m = measure(depth, plane, [](std::int32_t, std::int32_t) { return true; });
        EXPECT_GT(m.checked, 3000);
        EXPECT_GE(m.coverage, 0.98) << "range given: " << given;
        EXPECT_LE(m.worst, 0.1) << "range given: " << given;
        if (!given) {
            EXPECT_LE(depth.range.min, s - 0.5);
            EXPECT_GE(depth.range.max, s + 0.5);
            EXPECT_GE(depth.range.min, s - 2.5);
            EXPECT_LE(depth.range.max, s + 2.5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WholeAndFractional,
                         RevealPlane,
                         ::testing::Values(PlaneCase{1, 37},
                                           PlaneCase{1, 44},
                                           PlaneCase{2, 40.5},
                                           PlaneCase{4, 37.25},
                                           PlaneCase{4, 42.75},
                                           PlaneCase{8, 41.375}));

TEST(Reveal, FindsBothSidesOfADepthStepAwayFromIt) {
    // A near plane (34) on the right of a far one (40), the step at x = 120.
    const auto step = [](double x, std::int32_t) { return x < 120 ? 40.0 : 34.0; };
    const Bitmap picture = handMade(260, 24, 4, step);
    const RevealedDepth depth = revealDepth(picture, {});
    const Measured m = measure(depth, step, [](std::int32_t x, std::int32_t) { return std::abs(x - 120) > 10; });
    EXPECT_GE(m.coverage, 0.95);
    EXPECT_LE(m.worst, 0.1);
    EXPECT_EQ(depth.farSeparation(), depth.range.max);
    EXPECT_NEAR(farSeparationFound(depth), 40, 0.1);
}

TEST(Reveal, FindsACrossEyedBoxWhoseNearSeparationIsTheLarger) {
    // Cross-eyed, the box in front has the larger separation; the far plane is the smallest.
    const auto box = [](double x, std::int32_t y) { return x >= 100 && x < 160 && y >= 8 && y < 32 ? 45.5 : 40.0; };
    const Bitmap picture = handMade(260, 40, 4, box);
    RevealOptions options;
    options.crossEyed = true;
    const RevealedDepth depth = revealDepth(picture, options);
    const Measured m = measure(depth, box, [](std::int32_t x, std::int32_t y) {
        const bool nearEdge = (std::abs(x - 100) <= 10 || std::abs(x - 160) <= 10) ||
                              ((std::abs(y - 8) <= 3 || std::abs(y - 32) <= 3) && x > 90 && x < 170);
        return !nearEdge;
    });
    EXPECT_GE(m.coverage, 0.95);
    EXPECT_LE(m.worst, 0.1);
    EXPECT_TRUE(depth.crossEyed);
    EXPECT_DOUBLE_EQ(depth.farSeparation(), depth.range.min);
    EXPECT_NEAR(farSeparationFound(depth), 40, 0.1);
    EXPECT_LE(depth.range.min, 39.5);
    EXPECT_GE(depth.range.max, 46.0);
}

TEST(Reveal, FollowsARampToAFractionOfAPixel) {
    const auto ramp = [](double x, std::int32_t) { return 36.0 + 6.0 * x / 299.0; };
    const Bitmap picture = handMade(300, 24, 4, ramp);
    const RevealedDepth depth = revealDepth(picture, {});
    // The links hold the ramp's separation rounded to a quarter of a pixel.
    // The links hold the ramp's separation rounded to a quarter of a pixel, a window the mean of
    // several such steps: a few pixels come out up to an eighth of a pixel off the ramp.
    const Measured m = measure(depth, ramp, [](std::int32_t, std::int32_t) { return true; });
    EXPECT_GE(m.coverage, 0.95);
    EXPECT_LE(m.rms, 0.05);
    EXPECT_LE(m.worst, 0.25);
}

TEST(Reveal, MarksPointsWithoutARepeatAsNotFound) {
    // Random dots with no repeat at all: nothing is a stereogram, no range is found.
    const Bitmap noise = handMade(240, 24, 1, [](double, std::int32_t) { return 1e9; });
    EXPECT_FALSE(findSeparationRange(noise).has_value());
    try {
        revealDepth(noise, {});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), kNoRepeatMessage);
    }
    // Searched in a given range, hardly any pixel is confident.
    RevealOptions options;
    options.range = SeparationRange{30, 50};
    const RevealedDepth depth = revealDepth(noise, options);
    std::int64_t found = 0;
    for (const float s : depth.separation) {
        found += std::isnan(s) ? 0 : 1;
    }
    EXPECT_LT(static_cast<double>(found) / static_cast<double>(depth.separation.size()), 0.01);
}

TEST(Reveal, RefusesARangeThePictureCannotHold) {
    const Bitmap picture = handMade(100, 8, 1, [](double, std::int32_t) { return 30.0; });
    for (const SeparationRange bad : {SeparationRange{1, 40}, SeparationRange{40, 30}, SeparationRange{30, 100}}) {
        RevealOptions options;
        options.range = bad;
        EXPECT_THROW(revealDepth(picture, options), Error);
    }
}

TEST(Reveal, RefusesASearchBeyondTheLargestSeparationOrSpan) {
    const Bitmap wide(6000, 2);
    for (const SeparationRange bad : {SeparationRange{4000, 4100}, SeparationRange{10, 1100}}) {
        RevealOptions options;
        options.range = bad;
        EXPECT_THROW(revealDepth(wide, options), Error);
    }
}

TEST(Reveal, MatchesTwoViewsAtNegativeAndPositiveDisparities) {
    // Right view = left view shifted: the point at x is at x - d/2 in the left one, x + d/2 in the
    // right one.
    const Bitmap base = handMade(200, 16, 1, [](double, std::int32_t) { return 1e9; });
    for (const int d : {-6, -3, 4}) {
        Bitmap left(200, 16), right(200, 16);
        for (std::int32_t y = 0; y < 16; ++y) {
            for (std::int32_t x = 0; x < 200; ++x) {
                left.setPixel(x, y, base.pixel(x, y));
                right.setPixel(x, y, base.pixel(x - d, y) == kInvalidColor ? clBlack : base.pixel(x - d, y));
            }
        }
        const RevealedDepth depth = matchViews(left, right, SeparationRange{-10, 10});
        for (std::int32_t x = 30; x < 170; ++x) {
            ASSERT_TRUE(depth.found(x, 8)) << d << " at " << x;
            EXPECT_NEAR(depth.at(x, 8), d, 0.05) << d << " at " << x;
        }
    }
}

TEST(RevealFile, GreysRunFromTheSmallestSeparationAtWhiteToTheLargestAtBlack) {
    const SeparationRange range{60, 90};
    struct Case {
        double separation;
        std::uint16_t grey;
    };
    for (const Case c :
         {Case{60, 65535}, Case{90, 0}, Case{75, 32768}, Case{67.5, 49151}, Case{59, 65535}, Case{95, 0}}) {
        EXPECT_EQ(separationGrey(c.separation, range), c.grey) << c.separation;
    }
    EXPECT_DOUBLE_EQ(greySeparation(65535, range), 60);
    EXPECT_DOUBLE_EQ(greySeparation(0, range), 90);

    RevealedDepth depth;
    depth.width = 3;
    depth.height = 1;
    depth.range = range;
    depth.separation = {60.0f, std::nanf(""), 72.25f};
    depth.confidence = {1, 0, 1};
    const DepthLevels levels = depthLevels(depth);
    EXPECT_EQ(levels.grey, (std::vector<std::uint16_t>{65535, 0, 38775}));
    EXPECT_EQ(levels.alpha, (std::vector<std::uint16_t>{65535, 0, 65535}));
    const RevealedDepth back = revealedFromLevels(levels, false);
    EXPECT_NEAR(back.at(2, 0), 72.25, 30.0 / 65535);
    EXPECT_FALSE(back.found(1, 0));
}

TEST(RevealFile, SeparationsTextReadsBackAndRefusesWhatIsNoRange) {
    EXPECT_EQ(separationsText({60, 90}), "60 90");
    EXPECT_EQ(separationsText({59.5, 90.25}), "59.5 90.25");
    struct Case {
        const char* text;
        std::optional<SeparationRange> range;
    };
    for (const Case& c : {Case{"60 90", SeparationRange{60, 90}},
                          Case{"59.5 90.25", SeparationRange{59.5, 90.25}},
                          Case{"60:90", SeparationRange{60, 90}},
                          Case{"  60\t90 ", SeparationRange{60, 90}},
                          Case{"90 60", std::nullopt},
                          Case{"60", std::nullopt},
                          Case{"0 90", std::nullopt},
                          Case{"60 90 100", std::nullopt},
                          Case{"60: 90", std::nullopt},
                          Case{"a b", std::nullopt},
                          Case{"", std::nullopt}}) {
        EXPECT_EQ(parseSeparations(c.text), c.range) << c.text;
    }
}

TEST(Reveal, ShiftedDifferenceIsBlackWhereThePictureRepeats) {
    const auto step = [](double x, std::int32_t) { return x < 100 ? 40.0 : 34.0; };
    const Bitmap picture = handMade(200, 4, 1, step);
    const Bitmap difference = shiftedDifference(picture, 40);
    // Pairs of the far plane, well left of the step, repeat at 40; pairs beyond the picture are
    // mid grey.
    for (std::int32_t x = 0; x < 40; ++x) {
        EXPECT_EQ(difference.pixel(x + 30, 1), clBlack) << x;
    }
    EXPECT_EQ(difference.pixel(19, 1), 0x808080u);
    EXPECT_EQ(difference.pixel(20, 1), clBlack);
    EXPECT_EQ(difference.pixel(180, 1), 0x808080u);
    std::int32_t lit = 0;
    for (std::int32_t x = 110; x < 150; ++x) {
        lit += difference.pixel(x, 1) != clBlack ? 1 : 0;
    }
    EXPECT_GT(lit, 30);
}

} // namespace
} // namespace tessellon::engine
