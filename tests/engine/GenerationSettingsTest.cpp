/*
 * Checks how the generation settings turn the text, flags and choices of a dialog into numbers,
 * colours and change notices. Each test builds its own GenerationSettings, so it starts from the
 * defaults and no state passes between tests. The boxes hold text that is parsed when read, and
 * the reads differ on bad input: spinValue writes a replacement back into the box, while
 * captureDepths and refreshLines fail with a message. The tests therefore often look at the text
 * again after a read, to see whether it was changed.
 */
#include "engine/GenerationSettings.h"
#include "engine/Error.h"

#include "tests/support/SettingsFixtures.h"
#include <gmock/gmock.h>

#include <gtest/gtest.h>

using namespace tessellon::engine;
using tessellon::testsupport::errorOf;
using ::testing::ElementsAre;

namespace {} // namespace

TEST(GenerationSettings, DefaultsMatchTheSettingsDialog) {
    GenerationSettings s;
    const auto depths = s.captureDepths();
    for (int i = 0; i < kDepthCount; ++i) {
        EXPECT_EQ(depths[i], kDepthTable[i].color == clWhite ? 0 : 6) << kDepthTable[i].name;
    }
    EXPECT_EQ(s.truncatedReal(Box::PatternWidth), 30);
    EXPECT_EQ(s.refreshLines(), 5);
    EXPECT_EQ(s.refreshXs(), 2000);
    EXPECT_EQ(s.patternRefreshLines(), 5);
    EXPECT_EQ(s.patternRefreshXs(), 2000);
    EXPECT_EQ(s.choice(Choice::DotPosition), -1);
    EXPECT_EQ(s.choice(Choice::DotColor), -1);
    // Only the first palette.size entries are compared, as the colours are stored in a container
    // that can hold more than are in use.
    EXPECT_FALSE(s.flag(Flag::SaveWindowAttributes));
    auto palette = s.buildPatternPalette();
    EXPECT_THAT(std::vector<TColor>(palette.colors.begin(), palette.colors.begin() + palette.size),
                ElementsAre(clBlue, clAqua, clWhite, clBlack));
}

TEST(GenerationSettings, SpinValueResetsABadTextToTheMinimumWithoutClamping) {
    GenerationSettings s;
    int notified = 0;
    s.subscribe([&](const SettingsChange&) { ++notified; });

    s.setText(Box::RefreshXs, "2.5");
    EXPECT_EQ(s.spinValue(Box::RefreshXs), 1);
    EXPECT_EQ(s.text(Box::RefreshXs), "1");

    s.setText(Box::RefreshXs, "0");
    EXPECT_EQ(s.spinValue(Box::RefreshXs), 0); // no clamp on a read
    EXPECT_EQ(s.refreshXs(), 1);               // the cadence in force is clamped
    EXPECT_EQ(s.text(Box::RefreshXs), "0");

    s.setText(Box::Custom2Color, "abc");
    EXPECT_EQ(s.spinValue(Box::Custom2Color), 0);
    EXPECT_EQ(s.text(Box::Custom2Color), "0");
    // Three setText calls plus the two resets of "2.5" and "abc". Reading "0" adds nothing,
    // because neither spinValue nor refreshXs writes it back.
    EXPECT_EQ(notified, 5);
}

TEST(GenerationSettings, SetValueClampsOnlyBoundedBoxes) {
    GenerationSettings s;
    s.setValue(Box::RefreshLines, 0);
    EXPECT_EQ(s.text(Box::RefreshLines), "1");
    s.setValue(Box::RefreshXs, 2147483647);
    EXPECT_EQ(s.text(Box::RefreshXs), "2147480000");
    s.setValue(Box::RedDepth, -40);
    EXPECT_EQ(s.text(Box::RedDepth), "-40");
}

TEST(GenerationSettings, NormalizeIsWhatLeavingTheBoxDoes) {
    GenerationSettings s;
    s.setText(Box::RefreshXs, "0");
    s.normalize(Box::RefreshXs);
    EXPECT_EQ(s.text(Box::RefreshXs), "1");
    // A depth box takes whole numbers here, so "6.5" is bad text and becomes 0, although
    // captureDepths accepts a fraction and truncates it.
    s.setText(Box::RedDepth, "6.5");
    s.normalize(Box::RedDepth);
    EXPECT_EQ(s.text(Box::RedDepth), "0");
}

TEST(GenerationSettings, CaptureReportsTheFirstBadBoxInCaptureOrder) {
    GenerationSettings s;
    s.setText(Box::YellowDepth, "y?");
    s.setText(Box::BlackDepth, "k?");
    // Black is reported although yellow was spoilt first and has the lower index, 11 against 15:
    // neither the order of writing nor the index decides.
    EXPECT_EQ(errorOf([&] { s.captureDepths(); }), "'k?' is not a valid floating point value");
    s.setText(Box::BlackDepth, "");
    EXPECT_EQ(errorOf([&] { s.captureDepths(); }), "'' is not a valid floating point value");
    s.setText(Box::BlackDepth, "-6.9");
    s.setText(Box::YellowDepth, "6.9");
    const auto d = s.captureDepths();
    // Truncation is towards zero: rounding down would give -7 here, and rounding to nearest would
    // give 7 for yellow.
    EXPECT_EQ(d[15], -6);
    EXPECT_EQ(d[11], 6);
}

TEST(GenerationSettings, RefreshLinesFailsWithTheIntegerMessage) {
    GenerationSettings s;
    s.setText(Box::RefreshLines, "2.5");
    EXPECT_EQ(errorOf([&] { s.refreshLines(); }), "'2.5' is not a valid integer value");
    // The failed read leaves the text alone, where spinValue would have replaced it.
    EXPECT_EQ(s.text(Box::RefreshLines), "2.5");
}

TEST(GenerationSettings, PaletteReadsCheckedCustomColoursOnly) {
    GenerationSettings s;
    s.setFlag(Flag::Custom1Box, true);   // custom 1 is 0: black twice
    s.setText(Box::Custom2Color, "abc"); // unchecked: neither read nor reset
    auto p = s.buildPatternPalette();
    // The four default colours and custom 1, which comes after them.
    ASSERT_EQ(p.size, 5);
    EXPECT_EQ(p.colors[3], clBlack);
    EXPECT_EQ(p.colors[4], clBlack);
    EXPECT_EQ(s.text(Box::Custom2Color), "abc");

    for (int row = 0; row < kPaletteSize; ++row) {
        s.setFlag(paletteFlag(row), true);
    }
    s.setText(Box::Custom1Color, "-1");
    p = s.buildPatternPalette();
    ASSERT_EQ(p.size, 25);
    EXPECT_EQ(p.colors[17], 0x0FF08000u);
    EXPECT_EQ(p.colors[23], 0xFFFFFFFFu);
    EXPECT_EQ(p.colors[24], 0u);
    // With every row checked, custom 2 is read at last, so its "abc" is now reset and supplies the
    // 0 in the last entry.
    EXPECT_EQ(s.text(Box::Custom2Color), "0");
}

TEST(GenerationSettings, WidthDotColourFollowsTheList) {
    GenerationSettings s;
    EXPECT_EQ(s.widthDotColor(), clWhite); // no selection
    s.presetDotChoices();
    EXPECT_EQ(s.widthDotColor(), clWhite);
    s.setChoice(Choice::DotColor, 11);
    EXPECT_EQ(s.widthDotColor(), clRed);
    s.setChoice(Choice::DotColor, 16);
    s.setText(Box::DotCustomColor, "255");
    EXPECT_EQ(s.widthDotColor(), 0x000000FFu);
    // An index past the custom entry at 16 falls back to white, just as no selection does.
    s.setChoice(Choice::DotColor, 20);
    EXPECT_EQ(s.widthDotColor(), clWhite);
}

TEST(GenerationSettings, ListenersSeeOnlyRealChangesAndWhoMadeThem) {
    GenerationSettings s;
    std::vector<SettingsChange> seen;
    s.subscribe([&](const SettingsChange& c) { seen.push_back(c); });
    // This write and the next repeat the defaults, so they notify nobody; changing a default would
    // alter the count below.
    s.setText(Box::RedDepth, "6");     // unchanged
    s.setFlag(Flag::CheckBox3, true);  // unchanged
    s.setChoice(Choice::DotColor, 3);  // program write
    s.pickChoice(Choice::DotColor, 3); // user pick of the same item still runs the handler
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].byUser);
    EXPECT_TRUE(seen[1].byUser);
}
