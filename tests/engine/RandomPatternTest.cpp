/*
 * Tests the random pattern from the generator's raw draws up to the finished bitmap.
 * generateRandomPattern reads the width, the checked colours and the yield intervals from the
 * settings, takes the height from the host's picture, and returns the width, or nothing after a
 * stop. A fixed clock value serves as the seed, so expected pixels follow from the draws listed in
 * the first test. The failure tests fix the order of its steps: the width is parsed, the pattern
 * is cleared, and only then are missing colours reported.
 */
#include "engine/RandomPattern.h"
#include "engine/Error.h"
#include "tests/engine/ScriptedHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using namespace tessellon::engine;
using namespace tessellon::engine::testing;
using ::testing::Each;
using ::testing::ElementsAre;

TEST(RandomGenerator, FirstDrawsForKnownSeeds) {
    RandomGenerator g;
    g.seed(12345);
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 8; ++i) {
        draws.push_back(g.nextRandom());
    }
    EXPECT_THAT(draws, ElementsAre(15301, 24996, 10921, 23577, 19316, 10386, 21959, 16484));

    // Seeding again must replace the state left by the eight draws above, so that equal clock
    // values start equal sequences.
    g.seedRandomFromClock([] { return 0u; });
    draws.clear();
    for (int i = 0; i < 4; ++i) {
        draws.push_back(g.nextRandom());
    }
    EXPECT_THAT(draws, ElementsAre(0, 346, 130, 10982));
}

TEST(RandomGenerator, DrawModuloIsExactForEveryDrawAndPaletteSize) {
    // Starts at 1 because there is no remainder by 0. All 32768 possible 15-bit draws are tried
    // for each size, since a remainder computed by a shortcut can be wrong for just a few values.
    for (std::uint32_t n = 1; n <= 25; ++n) {
        const DrawModulo modulo(n);
        for (std::uint32_t draw = 0; draw <= 0x7FFF; ++draw) {
            ASSERT_EQ(modulo(draw), draw % n) << draw << " mod " << n;
        }
    }
}

namespace {

struct PatternFixture : ::testing::Test {
    ScriptedHost host;
    GenerationSettings settings;
    std::uint32_t seed = 12345;
    // Reads seed at the time of the call, so a test may change it between two runs. Because it
    // captures this, the clock is valid only as long as the fixture.
    Clock clock = [this] { return seed; };

    // A run counts as active while this item is enabled; disabling it during a yield is how a test
    // stops the run.
    PatternFixture() { host.item(Item::Stop1).enabled = true; }

    std::optional<std::int32_t> generate() { return generateRandomPattern(host, settings, clock); }

    void checkOnly(std::initializer_list<int> rows) {
        // All rows are cleared first, so the outcome does not depend on which colours the settings
        // start with.
        for (int row = 0; row < kPaletteSize; ++row) {
            settings.setFlag(paletteFlag(row), false);
        }
        for (int row : rows) {
            settings.setFlag(paletteFlag(row), true);
        }
    }
};

} // namespace

// Blue, Aqua, White, Black, indexed by the draws of seed 12345 mod 4: 1 0 1 1 / 0 2 3 0.
TEST_F(PatternFixture, DrawsOneColourPerPixelInRowOrder) {
    host.picture = Bitmap(100, 2, clRed);
    // The fraction is cut off, not rounded, hence 4. The picture's width of 100 has no influence;
    // only its height of 2 carries over to the pattern.
    settings.setText(Box::PatternWidth, "4.9");
    ASSERT_EQ(generate(), 4);
    ASSERT_EQ(host.pattern.width(), 4);
    ASSERT_EQ(host.pattern.height(), 2);
    EXPECT_THAT(rowOf(host.pattern, 0), ElementsAre(clAqua, clBlue, clAqua, clAqua));
    EXPECT_THAT(rowOf(host.pattern, 1), ElementsAre(clBlue, clWhite, clBlack, clBlue));
    EXPECT_EQ(host.text(StatusBar::Pattern, 0), "100% Complete");
    EXPECT_EQ(host.text(StatusBar::Main, 0), "") << "the step reports on the pattern window only";
    // Row 0 of 2 reports 1% and row 1 reports 51%. Neither reaches 100, so the closing text is a
    // separate step after the last row.
    EXPECT_THAT(host.logged("pattern 0"),
                ElementsAre("pattern 0: 1% Complete", "pattern 0: 51% Complete", "pattern 0: 100% Complete"));
    EXPECT_TRUE(host.picture == Bitmap(100, 2, clRed));

    const Bitmap first = host.pattern;
    ASSERT_EQ(generate(), 4);
    EXPECT_TRUE(host.pattern == first) << "the same second gives the same pattern";
}

TEST_F(PatternFixture, OneColourGivesAUniformPatternStoredWithoutItsHighByte) {
    host.picture = Bitmap(10, 50, clRed);
    for (auto [row, stored] : {std::pair{15, clBlack}, std::pair{17, TColor{0x00F08000}}}) {
        checkOnly({row});
        // 30 is the width the settings start with, and the height of 50 comes from the picture.
        // With one colour checked each draw gives remainder 0, so all pixels are alike.
        ASSERT_EQ(generate(), 30);
        EXPECT_THAT(std::vector<TColor>(host.pattern.data(), host.pattern.data() + 30 * 50), Each(stored));
    }
}

TEST_F(PatternFixture, EveryColourOfAFullPaletteOccurs) {
    host.picture = Bitmap(10, 200, clRed);
    for (int row = 0; row < kPaletteSize; ++row) {
        settings.setFlag(paletteFlag(row), true);
    }
    settings.setText(Box::Custom1Color, "1193046"); // 0x123456
    settings.setText(Box::Custom2Color, "-1");      // 0xFFFFFFFF, stored as black
    // A pattern of 200 * 200 makes 40000 draws, enough for each checked colour to turn up. The
    // seed is fixed, so the result is the same on each run.
    settings.setText(Box::PatternWidth, "200");
    ASSERT_EQ(generate(), 200);
    std::set<TColor> seen(host.pattern.data(), host.pattern.data() + 200 * 200);
    // Custom 2 is left out of the expected set because its stored black is already there from the
    // palette's own black row.
    std::set<TColor> expected{0x00123456};
    for (int row = 0; row < kCustom1Row; ++row) {
        expected.insert(Bitmap::stored(kPaletteTable[row].color));
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(PatternFixture, NoCheckedColourFailsAfterThePatternIsCleared) {
    host.picture = Bitmap(10, 7, clRed);
    host.pattern = Bitmap(3, 3, clRed);
    checkOnly({});
    try {
        generate();
        FAIL() << "no error";
    } catch (const tessellon::Error& e) {
        EXPECT_STREQ(e.what(), "No colours are selected for the random pattern");
    }
    // The pattern had already been resized to 30 x 7 and filled with white when the missing
    // colours were noticed, so the old 3 x 3 bitmap is gone.
    EXPECT_TRUE(host.pattern == Bitmap(30, 7, clWhite));
}

TEST_F(PatternFixture, ABadPatternWidthFailsBeforeThePatternIsTouched) {
    host.picture = Bitmap(10, 7, clRed);
    host.pattern = Bitmap(3, 3, clRed);
    // The second character is a letter, not a zero, so the text is no number.
    settings.setText(Box::PatternWidth, "3O");
    try {
        generate();
        FAIL() << "no error";
    } catch (const tessellon::Error& e) {
        EXPECT_STREQ(e.what(), "'3O' is not a valid floating point value");
    }
    EXPECT_TRUE(host.pattern == Bitmap(3, 3, clRed));
}

TEST_F(PatternFixture, EmptySizesStillFinish) {
    // A picture of height 0: no rows, "100% Complete" at once.
    host.picture = Bitmap(10, 0);
    ASSERT_EQ(generate(), 30);
    EXPECT_EQ(host.pattern.height(), 0);
    EXPECT_EQ(host.text(StatusBar::Pattern, 0), "100% Complete");
    EXPECT_EQ(host.processEventsCalls, 0);

    // No columns: every row still reaches its row yield point.
    host.picture = Bitmap(10, 12);
    settings.setText(Box::PatternWidth, "-4");
    // The width comes back as it was read, negative, although the bitmap made from it has no
    // columns. A caller must not take the result for the bitmap's width.
    ASSERT_EQ(generate(), -4);
    EXPECT_EQ(host.pattern.width(), 0);
    EXPECT_EQ(host.processEventsCalls, 3); // rows 0, 5, 10
}

TEST_F(PatternFixture, YieldsAtThePatternCadencesAndStops) {
    host.picture = Bitmap(10, 4);
    host.item(Item::Stop1).enabled = true;
    settings.setText(Box::PatternWidth, "10");
    settings.setText(Box::PatternRefreshXs, "3");
    settings.setText(Box::PatternRefreshLines, "x"); // reads as the minimum, 1
    ASSERT_EQ(generate(), 10);
    // Each row of 10 yields after pixels 3, 6 and 9 and once more at its end: 4 * (3 + 1) = 16.
    EXPECT_EQ(host.processEventsCalls, 4 * (3 + 1));
    // The corrected value is written back to the settings and not merely used for this run.
    EXPECT_EQ(settings.text(Box::PatternRefreshLines), "1");

    // Stop at the yield after pixel 6 of row 0: pixels 0 to 6 drawn, the rest white.
    int yields = 0;
    host.onEvents = [&] {
        if (++yields == 2) {
            host.item(Item::Stop1).enabled = false;
        }
    };
    checkOnly({0});
    // An empty result tells a stopped run from a finished one, which can return any width, even a
    // negative one.
    EXPECT_EQ(generate(), std::nullopt);
    EXPECT_THAT(rowOf(host.pattern, 0),
                ElementsAre(clRed, clRed, clRed, clRed, clRed, clRed, clRed, clWhite, clWhite, clWhite));
    EXPECT_THAT(rowOf(host.pattern, 1), Each(clWhite));
    // After a stop there is no closing 100%: the status keeps the text of row 0.
    EXPECT_EQ(host.text(StatusBar::Pattern, 0), "1% Complete");
}
