/*
 * Tests the render that turns a depth picture into a stereogram in place, together with the colour
 * lookup and the percentage it relies on. A fixture test puts a picture and a pattern into the
 * host, calls render with depths and the width W, and reads the result back from the host's
 * picture. Short rows worked out by hand fix the copying rules, and referencePass confirms them on
 * random pictures with interactive and non-interactive hosts. The other tests deal with yields:
 * when they come, what may change during one, and how a stop, a bad interval or a missing bitmap
 * ends the pass.
 */
#include "engine/RenderPass.h"
#include "engine/Error.h"
#include "engine/Progress.h"
#include "tests/engine/ReferencePass.h"
#include "tests/engine/ScriptedHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tessellon::engine;
using namespace tessellon::engine::testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Pattern colours that are no depth colour, so a test sees where each pixel came from.
constexpr TColor A = 0x000A0A0A, B = 0x000B0B0B, C = 0x000C0C0C, D = 0x000D0D0D;

// Colours that are not named keep depth 0. A colour missing from the depth table is passed over
// silently, so the result would be as if it had not been given.
DepthValues depthsWith(std::initializer_list<std::pair<TColor, int>> set) {
    DepthValues depths{};
    for (auto [color, depth] : set) {
        for (std::size_t i = 0; i < kDepthTable.size(); ++i) {
            if (kDepthTable[i].color == color) {
                depths[i] = depth;
            }
        }
    }
    return depths;
}

struct PassFixture : ::testing::Test {
    ScriptedHost host;
    GenerationSettings settings;

    PassFixture() {
        // Left off because the tests here mostly judge pixels; the one that reads the log turns it
        // on again.
        host.logging = false;
        host.item(Item::Stop1).enabled = true; // a run is active
    }

    // Makes a new lookup from the depths for each call, so nothing is carried over between
    // renders. The result is false when the run was stopped.
    bool render(const DepthValues& depths, std::int32_t W, const PassOptions& options = {}) {
        return renderStereogram(host, settings, DepthLookup(depths), W, options);
    }
};

} // namespace

TEST(DepthLookup, MatchesTheWholeColourExactly) {
    DepthValues depths{};
    for (int i = 0; i < kDepthCount; ++i) {
        // Gives 1000, -2000, 3000 and so on: all different and none 0, so neither a mixed-up index
        // nor a miss can pass for the right depth.
        depths[i] = (i % 2 == 0 ? 1 : -1) * (i + 1) * 1000;
    }
    const DepthLookup lookup(depths);
    for (int i = 0; i < kDepthCount; ++i) {
        const TColor c = kDepthTable[i].color;
        EXPECT_EQ(lookup.depthForColor(c), depths[i]) << kDepthTable[i].name;
        // Flips the lowest bit of one channel at a time. The result is the closest different
        // colour in that channel, which a lookup comparing only part of the value would still
        // accept.
        for (TColor step : {0x000001u, 0x000100u, 0x010000u}) {
            EXPECT_EQ(lookup.depthForColor(c ^ step), 0) << kDepthTable[i].name << " off by " << step;
        }
        EXPECT_EQ(lookup.depthForColor(c | 0x01000000u), 0) << kDepthTable[i].name << " with a high byte";
    }
    EXPECT_EQ(lookup.depthForColor(kInvalidColor), 0);
    EXPECT_EQ(lookup.depthForColor(0x00FEFEFE), 0); // one step from white in every channel
    EXPECT_EQ(lookup.depthForColor(0x00FFFFFE), 0);
}

TEST_F(PassFixture, WorkedExample) {
    host.pattern = pictureOf(4, 1, {A, B, C, D});
    host.picture = Bitmap(8, 1, clRed);
    ASSERT_TRUE(render(depthsWith({{clRed, 1}}), 4));
    // Column 0 has depth 1 and reads pattern column 1, B. At column 3, 3 + 1 reaches W = 4, so it
    // copies column 0. The last column has no right neighbour and so depth 0: it copies column 7 -
    // 4 = 3, B, where depth 1 would have copied column 4, C.
    EXPECT_THAT(rowOf(host.picture, 0), ElementsAre(B, C, D, B, C, D, B, B));

    host.picture = Bitmap(8, 1, clRed);
    ASSERT_TRUE(render(DepthValues{}, 4));
    // With all depths 0 nothing is shifted, and the pattern repeats every 4 pixels.
    EXPECT_THAT(rowOf(host.picture, 0), ElementsAre(A, B, C, D, A, B, C, D));
}

// The pass writes into the picture it reads: a depth equal to W keeps the depth colour, a depth
// greater than W copies a depth colour from the right, a negative depth reads pattern columns
// left of 0 (black).
TEST_F(PassFixture, ReadsSeeThePartlyRenderedPicture) {
    struct Case {
        const char* name;
        int redDepth;
        std::vector<TColor> row;
        std::vector<TColor> expected;
    };
    const TColor W_ = clWhite, R = clRed, K = clBlack;
    // Red at column 1 decides column 0. At depth 3 that column copies itself and stays white. At
    // depth 5 it copies column 0 + 5 - 3 = 2, still the black of the depth picture, and column 3
    // later copies this black from column 0. At depth -2 columns 0 and 1 read pattern columns -2
    // and -1, which gives two blacks.
    const std::vector<Case> cases{
        {"depth equal to W", 3, {W_, R, W_, W_, W_, W_}, {W_, B, C, W_, B, C}},
        {"depth greater than W", 5, {W_, R, K, W_, W_, W_}, {K, B, C, K, B, C}},
        {"negative depth", -2, {W_, R, R, W_, W_, W_}, {K, K, C, K, K, C}},
    };
    for (const Case& c : cases) {
        host.pattern = pictureOf(3, 1, {A, B, C});
        host.picture = pictureOf(6, 1, c.row);
        ASSERT_TRUE(render(depthsWith({{clRed, c.redDepth}}), 3));
        EXPECT_THAT(rowOf(host.picture, 0), ElementsAreArray(c.expected)) << c.name;
    }
}

TEST_F(PassFixture, AShortPatternRepeatsDownwardsOnlyWhenTiled) {
    for (bool tile : {true, false}) {
        host.item(Item::TilePattern1).checked = tile;
        host.pattern = pictureOf(2, 2, {A, B, C, D});
        host.picture = Bitmap(4, 5, clWhite);
        ASSERT_TRUE(render(DepthValues{}, 2));
        EXPECT_THAT(rowOf(host.picture, 0), ElementsAre(A, B, A, B));
        EXPECT_THAT(rowOf(host.picture, 1), ElementsAre(C, D, C, D));
        if (tile) {
            EXPECT_THAT(rowOf(host.picture, 2), ElementsAre(A, B, A, B));
            EXPECT_THAT(rowOf(host.picture, 3), ElementsAre(C, D, C, D));
            EXPECT_THAT(rowOf(host.picture, 4), ElementsAre(A, B, A, B));
        } else {
            // Pattern reads below its last row give black, and columns 2 and 3 then copy that
            // black from the left.
            for (int y = 2; y < 5; ++y) {
                EXPECT_THAT(rowOf(host.picture, y), ElementsAre(clBlack, clBlack, clBlack, clBlack)) << y;
            }
        }
    }
}

TEST_F(PassFixture, ColoursThatAreNoDepthColourCountAsDepthZero) {
    host.pattern = pictureOf(3, 1, {A, B, C});
    const TColor nearWhite = 0x00FEFEFE;
    host.picture = pictureOf(6, 1, {nearWhite, nearWhite, 0x00FFFFFE, nearWhite, 0x000000FE, nearWhite});
    DepthValues depths;
    // All table colours get depth 2, so a near miss taken for white or black would shift its
    // pixel. The unshifted pattern shows that none was matched.
    depths.fill(2);
    ASSERT_TRUE(render(depths, 3));
    EXPECT_THAT(rowOf(host.picture, 0), ElementsAre(A, B, C, A, B, C));
}

// The fast pass against the plain one, over random depth pictures (pixel by pixel, and in runs of
// one colour) with depths below 0, equal to and above W, patterns narrower, wider and shorter
// than needed, tiled and not, with cadences that cut rows into short spans, and with rows spread
// over threads.
TEST_F(PassFixture, MatchesThePlainPassOnRandomPictures) {
    struct Case {
        std::int32_t width, height, W, patternWidth, patternHeight;
        bool tile;
        const char* refreshXs;
        const char* refreshLines;
        int minDepth, maxDepth; // relative to W: depths lie in [minDepth, W + maxDepth]
    };
    const std::vector<Case> cases{
        {37, 23, 8, 8, 23, false, "5", "2", -3, 3},
        {37, 23, 8, 5, 7, true, "1", "1", -3, 3},
        {37, 23, 8, 12, 7, false, "2000", "5", -3, 3},
        {37, 23, 8, 8, 23, false, "5", "2", 0, 0},
        {37, 23, 8, 8, 23, false, "6", "3", 1, -2},
        {64, 9, 1, 1, 9, false, "3", "4", -3, 3},
        {50, 10, 0, 4, 10, true, "7", "3", -3, 3},
        {50, 10, -3, 4, 10, false, "7", "3", -3, 3},
        {1, 5, 4, 4, 5, false, "1", "1", -3, 3},
        {700, 400, 30, 30, 400, false, "2000", "5", -3, 3},
        {700, 400, 30, 30, 13, true, "2000", "5", 0, -20},
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        std::mt19937 rng(seed);
        DepthValues depths{};
        // The distribution needs its lower bound to be no greater than the upper one, also for
        // small widths: W = -3 with -3 and 3 gives depths from -3 to 0.
        std::uniform_int_distribution<int> depth(c.minDepth, c.W + c.maxDepth);
        for (auto& d : depths) {
            d = depth(rng);
        }
        const Bitmap pattern = randomPicture(c.patternWidth, c.patternHeight, seed + 100);
        for (const Bitmap& depthPicture :
             {randomDepthPicture(c.width, c.height, seed), runDepthPicture(c.width, c.height, seed)}) {
            // A copy, because the plain pass overwrites its input, and the depth picture is needed
            // again for both renders below.
            Bitmap expected = depthPicture;
            referencePass(expected, pattern, c.tile, depths, c.W);

            settings.setText(Box::RefreshXs, c.refreshXs);
            settings.setText(Box::RefreshLines, c.refreshLines);
            host.item(Item::TilePattern1).checked = c.tile;
            host.pattern = pattern;
            for (bool interactive : {true, false}) {
                host.isInteractive = interactive;
                // Restored before each render, since the previous one left a stereogram in its
                // place.
                host.picture = depthPicture;
                ASSERT_TRUE(render(depths, c.W, {3}));
                EXPECT_TRUE(host.picture == expected)
                    << c.width << "x" << c.height << " W " << c.W << (interactive ? " interactive" : " threaded");
            }
        }
        ++seed;
    }
}

TEST(Progress, PercentageInExtendedPrecision) {
    struct Case {
        std::int64_t row, rows, percent;
    };
    // Whole-number arithmetic, row * 100 / rows + 1, would give 54 for row 53 and 60 for row 59.
    // The expected 53 and 59 come from a fraction that falls just short of the whole percent
    // before it is cut, so replacing the calculation with integers would change the texts.
    for (const Case& c : std::vector<Case>{
             {0, 100, 1}, {52, 100, 53}, {53, 100, 53}, {59, 100, 59}, {49, 50, 99}, {399, 400, 100}, {0, 1, 1}}) {
        EXPECT_EQ(progressPercent(c.row, c.rows), c.percent) << c.row << " of " << c.rows;
    }
}

TEST_F(PassFixture, ShowsEachPercentageOnceAndRepaints) {
    host.logging = true;
    // Intervals beyond the picture's size leave only the yield after row 0, so the texts counted
    // below do not depend on yields.
    settings.setText(Box::RefreshXs, "100000");
    settings.setText(Box::RefreshLines, "100000");
    // With 50 rows each row has its own percentage and the last one is 99; the pass adds no
    // closing 100%. With 400 rows about four share a percentage, so only 100 texts appear.
    for (auto [rows, last, texts] : {std::tuple{50, "99% Complete", 50}, std::tuple{400, "100% Complete", 100}}) {
        host.log.clear();
        host.picture = Bitmap(3, rows, clWhite);
        host.pattern = Bitmap(3, rows, A);
        ASSERT_TRUE(render(DepthValues{}, 3));
        const auto shown = host.logged("main 0: ");
        ASSERT_EQ(static_cast<int>(shown.size()), texts) << rows;
        EXPECT_EQ(shown.front(), "main 0: 1% Complete");
        EXPECT_EQ(host.text(StatusBar::Main, 0), last);
        EXPECT_EQ(static_cast<int>(host.logged("repaint main").size()), texts);
    }
}

TEST_F(PassFixture, YieldsAtBothCadences) {
    struct Case {
        std::int32_t width, height;
        const char* refreshXs;
        const char* refreshLines;
        int yields;
    };
    // A pixel yield comes at each multiple of the interval except column 0, so 10 columns at
    // interval 1 give 9. A row yield comes at each multiple including row 0, so even one row with
    // a large interval has one.
    const std::vector<Case> cases{
        {10, 12, "100", "5", 3},          // after rows 0, 5, 10
        {10, 1, "3", "5", 3 + 1},         // after pixels 3, 6, 9 and row 0
        {10, 2, "0", "1", 2 * 9 + 2},     // a 0 being typed counts as 1: every pixel but the first
        {10, 2, "2.5", "100", 2 * 9 + 1}, // a bad text reads as the minimum, 1
        {2001, 1, "2000", "5", 2},        // after pixel 2000 and row 0
        {10, 0, "1", "1", 0},
    };
    for (const Case& c : cases) {
        settings.setText(Box::RefreshXs, c.refreshXs);
        settings.setText(Box::RefreshLines, c.refreshLines);
        host.picture = Bitmap(c.width, c.height, clWhite);
        host.pattern = Bitmap(5, c.height, A);
        host.processEventsCalls = 0;
        ASSERT_TRUE(render(DepthValues{}, 5));
        EXPECT_EQ(host.processEventsCalls, c.yields)
            << c.width << "x" << c.height << " " << c.refreshXs << "/" << c.refreshLines;
        if (std::string_view(c.refreshXs) == "2.5") {
            EXPECT_EQ(settings.text(Box::RefreshXs), "1"); // the spin value rule rewrites a bad text
        }
    }
}

TEST_F(PassFixture, ABadRowCadenceFailsAtTheEndOfTheFirstRow) {
    for (bool interactive : {true, false}) {
        host.isInteractive = interactive;
        // Unlike the pixel interval, which falls back to 1, a bad row interval raises an error,
        // and only when it is first needed at the end of row 0.
        settings.setText(Box::RefreshLines, "2.5");
        host.picture = Bitmap(600, 400, clWhite);
        host.pattern = Bitmap(4, 400, A);
        try {
            render(DepthValues{}, 4);
            FAIL() << "no error";
        } catch (const tessellon::Error& e) {
            EXPECT_STREQ(e.what(), "'2.5' is not a valid integer value");
        }
        EXPECT_EQ(host.picture.pixel(0, 0), A);
        EXPECT_EQ(host.picture.pixel(599, 0), A);
        // Holds for the non-interactive host too: no later row may reach the picture before the
        // row interval has been read.
        EXPECT_EQ(host.picture.pixel(0, 1), clWhite);
        EXPECT_EQ(host.processEventsCalls, 0);
    }
}

TEST_F(PassFixture, APictureOrPatternWithoutPixelAccessFailsAtTheFirstAccess) {
    host.picture = Bitmap(4, 2, clWhite);
    host.pattern = Bitmap(4, 2, A);
    host.pictureIsBitmap = false;
    EXPECT_THROW(render(DepthValues{}, 4), tessellon::Error);

    host.pictureIsBitmap = true;
    host.patternIsBitmap = false;
    for (bool interactive : {true, false}) {
        host.isInteractive = interactive;
        try {
            // Column 0 has depth 0, which is below W = 4, so the very first pixel already needs
            // the pattern.
            render(DepthValues{}, 4);
            FAIL() << "no error";
        } catch (const tessellon::Error& e) {
            EXPECT_STREQ(e.what(), "Can only modify an image if it contains a bitmap");
        }
        EXPECT_TRUE(host.picture == Bitmap(4, 2, clWhite)) << "nothing drawn before the first pattern read";
    }
}

// Whatever runs in a yield may replace the picture, the pattern or the tiling; the pass goes on
// with what it finds.
TEST_F(PassFixture, TakesChangesMadeDuringAYield) {
    settings.setText(Box::RefreshXs, "100");
    // With an interval of 1, and the pixel interval wider than the picture, there is exactly one
    // yield after each row.
    settings.setText(Box::RefreshLines, "1");
    host.picture = Bitmap(10, 10, clWhite);
    host.pattern = pictureOf(2, 1, {A, B});
    int yields = 0;
    host.onEvents = [&] {
        // The first yield comes after row 0 of the old picture. The pass goes on at row 1 of the
        // new one, whose row 0 therefore stays white, and its height of 3 ends the pass after
        // three yields.
        if (++yields == 1) {
            host.picture = Bitmap(3, 3, clWhite); // a smaller picture opened during the run
            host.pattern = pictureOf(1, 2, {C, D});
            host.item(Item::TilePattern1).checked = true;
        }
    };
    // W stays 2 for the whole pass because it is an argument, even though the new pattern is only
    // one column wide.
    ASSERT_TRUE(render(DepthValues{}, 2));
    EXPECT_THAT(rowOf(host.picture, 0), ElementsAre(clWhite, clWhite, clWhite));
    EXPECT_THAT(rowOf(host.picture, 1), ElementsAre(D, clBlack, D)); // pattern column 1 is outside
    EXPECT_THAT(rowOf(host.picture, 2), ElementsAre(C, clBlack, C)); // tiled: row 2 reads pattern row 0
    EXPECT_EQ(yields, 3);
}

TEST_F(PassFixture, StopsAtTheFirstYieldAfterStop) {
    settings.setText(Box::RefreshXs, "4");
    host.item(Item::Stop1).enabled = true;
    host.picture = Bitmap(10, 3, clWhite);
    host.pattern = Bitmap(2, 3, A);
    // The stop is noticed once the events of the yield have run. Pixel 4 is drawn before that
    // first yield, so five pixels are finished, and the yield at the end of the row is not
    // reached.
    host.onEvents = [&] { host.item(Item::Stop1).enabled = false; };
    EXPECT_FALSE(render(DepthValues{}, 2));
    EXPECT_THAT(rowOf(host.picture, 0),
                ElementsAre(A, A, A, A, A, clWhite, clWhite, clWhite, clWhite, clWhite)); // up to pixel 4
    // A stop undoes nothing and finishes nothing: the drawn pixels stay, and the later rows keep
    // their depth colours.
    EXPECT_THAT(rowOf(host.picture, 1), ::testing::Each(clWhite));
}
