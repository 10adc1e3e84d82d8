/*
 * Checks where drawWidthDots puts its two dots, in which colour, and how it behaves when it is
 * stopped or a setting is bad. A test fills in the settings, gives the scripted host a black
 * picture, runs the drawing and compares the result with rectangles filled in pixel by pixel. The
 * host also counts the calls that process events and can switch off the Stop item during one of
 * them, which is how a run is interrupted here.
 */
#include "engine/WidthDots.h"
#include "engine/Error.h"
#include "tests/engine/ScriptedHost.h"

#include <gtest/gtest.h>

using namespace tessellon::engine;
using namespace tessellon::engine::testing;

namespace {

struct DotsFixture : ::testing::Test {
    ScriptedHost host;
    GenerationSettings settings;

    DotsFixture() {
        settings.presetDotChoices();
        // The drawing gives up and returns false once this item is disabled, so the tests that
        // expect true depend on it.
        host.item(Item::Stop1).enabled = true; // a run is active
        host.logging = false;
    }
};

// The picture with two rectangles filled in, drawn the plain way.
Bitmap
withRectangles(Bitmap b, std::int64_t x0, std::int64_t x1, std::int64_t top, std::int64_t w, std::int64_t h, TColor c) {
    // Coordinates are 64-bit and may lie outside the picture, as with x0 = -9 or top = -6 below;
    // setPixel has to ignore such pixels for the comparison to work.
    for (std::int64_t y = top; y < top + h; ++y) {
        for (std::int64_t i = 0; i < w; ++i) {
            b.setPixel(x0 + i, y, c);
            b.setPixel(x1 + i, y, c);
        }
    }
    return b;
}

} // namespace

TEST(WidthDots, HalfTruncatesTowardZero) {
    EXPECT_EQ(half(31), 15);
    EXPECT_EQ(half(-3), -1);
    EXPECT_EQ(half(-4), -2);
    EXPECT_EQ(half(0), 0);
}

TEST_F(DotsFixture, PlacesTheDots) {
    struct Case {
        const char* patternWidth;
        int position; // DotPosition index
        std::int32_t width, height;
        const char* dotWidth;
        const char* dotHeight;
        std::int64_t x0, x1, top;
    };
    // The columns are half(width) - half(P) - half(dot width) and the same with + half(P). For
    // width 400, P 30 and dot width 8 that is 200 - 15 - 4 = 181 and 200 + 15 - 4 = 211. The top
    // row is 8, or height - 2 * dot height at the bottom: 300 - 16 = 284.
    const std::vector<Case> cases{
        {"30", 0, 400, 300, "8", "8", 181, 211, 8},
        {"30", 1, 400, 300, "8", "8", 181, 211, 284},
        {"31", 0, 400, 300, "8", "8", 181, 211, 8}, // odd P: edges P - 1 apart
        {"32", 0, 400, 300, "8", "8", 180, 212, 8},
        {"33", 1, 401, 300, "9", "5", 180, 212, 290},
        {"30", -1, 400, 300, "8", "8", 181, 211, 8}, // no position selected: as "Top"
        {"30", 7, 400, 300, "8", "8", 181, 211, 8},
        {"30", 0, 20, 30, "8", "8", -9, 21, 8},   // narrower than P: only the inside is drawn
        {"30", 1, 100, 10, "8", "8", 31, 61, -6}, // lower than two dots: rows from 0 down
        {"-30", 0, 100, 30, "8", "8", 61, 31, 8}, // a negative P swaps the columns
        {"30", 0, 100, 30, "0", "8", 0, 0, 8},    // nothing
        {"30", 0, 100, 30, "8", "-2", 0, 0, 8},   // nothing
    };
    for (const Case& c : cases) {
        settings.setText(Box::PatternWidth, c.patternWidth);
        settings.setText(Box::DotWidth, c.dotWidth);
        settings.setText(Box::DotHeight, c.dotHeight);
        settings.setChoice(Choice::DotPosition, c.position);
        // A fresh picture for each case, since dots left from the case before would spoil the
        // comparison.
        host.picture = Bitmap(c.width, c.height, clBlack);
        ASSERT_TRUE(drawWidthDots(host, settings));
        const Bitmap expected = withRectangles(Bitmap(c.width, c.height, clBlack),
                                               c.x0,
                                               c.x1,
                                               c.top,
                                               std::stoi(c.dotWidth),
                                               std::stoi(c.dotHeight),
                                               clWhite);
        EXPECT_TRUE(host.picture == expected)
            << "P " << c.patternWidth << " position " << c.position << " in " << c.width << "x" << c.height;
    }
}

// Dots far larger than the picture: the left dot reaches in from far left, the right one covers
// the rest, and only the pairs that draw something are stepped through.
TEST_F(DotsFixture, HugeDotsFillThePictureWithoutStepsOutsideIt) {
    settings.setText(Box::DotWidth, "2147483647");
    settings.setText(Box::DotHeight, "2147483647");
    settings.setText(Box::PatternWidth, "2147483647");
    host.picture = Bitmap(60, 70, clBlack);
    ASSERT_TRUE(drawWidthDots(host, settings));
    EXPECT_TRUE(host.picture == withRectangles(Bitmap(60, 70, clBlack), 0, 0, 8, 60, 62, clWhite));
    // The left dot starts at 30 - 1073741823 - 1073741823 = -2147483616 and ends in column 30, so
    // 31 of its pixels are inside; the right one starts in column 30 and has 30 inside. The two
    // groups fall in different steps, hence the sum.
    EXPECT_EQ(host.processEventsCalls, 31 + 30) << "row 50 only, once per pair with a pixel inside";

    settings.setChoice(Choice::DotPosition, 1); // bottom: 70 - 2 * DotHeight, nothing reaches row 0
    host.picture = Bitmap(60, 70, clBlack);
    ASSERT_TRUE(drawWidthDots(host, settings));
    EXPECT_TRUE(host.picture == Bitmap(60, 70, clBlack));
}

TEST_F(DotsFixture, Colours) {
    host.picture = Bitmap(400, 300, clBlack);
    settings.setChoice(Choice::DotColor, kDotColorCustomIndex);
    settings.setText(Box::DotCustomColor, "255");
    ASSERT_TRUE(drawWidthDots(host, settings));
    // The custom colour 255 is red, because the lowest byte of a TColor holds the red part.
    EXPECT_EQ(host.picture.pixel(181, 8), clRed);

    settings.setChoice(Choice::DotColor, -1);
    ASSERT_TRUE(drawWidthDots(host, settings));
    // The picture still holds the red dots, so white here also shows that the second run painted
    // over them. Row 15 is the last of a dot 8 high that starts in row 8.
    EXPECT_EQ(host.picture.pixel(211, 15), clWhite);
}

TEST_F(DotsFixture, EventsOnlyInRowsThatAreMultiplesOfFiftyAndStopAfterAPair) {
    host.picture = Bitmap(400, 300, clBlack);
    settings.setText(Box::DotHeight, "50"); // rows 8 to 57
    ASSERT_TRUE(drawWidthDots(host, settings));
    // Row 50 is the only multiple of fifty among rows 8 to 57, and its 8 pairs give one call each.
    EXPECT_EQ(host.processEventsCalls, 8);

    host.picture = Bitmap(400, 300, clBlack);
    host.onEvents = [&] { host.item(Item::Stop1).enabled = false; };
    EXPECT_FALSE(drawWidthDots(host, settings));
    // The first call comes after the first pair of row 50, so 42 full rows and that one pair
    // remain.
    Bitmap expected = withRectangles(Bitmap(400, 300, clBlack), 181, 211, 8, 8, 42, clWhite); // rows 8 to 49
    expected.setPixel(181, 50, clWhite);
    expected.setPixel(211, 50, clWhite);
    EXPECT_TRUE(host.picture == expected);
}

TEST_F(DotsFixture, ABadPatternWidthFailsBeforeAnyDot) {
    host.picture = Bitmap(400, 300, clBlack);
    settings.setText(Box::PatternWidth, "30.5");
    settings.setText(Box::DotWidth, "x");
    try {
        // The message is checked as well as the throw, hence the try block. DotWidth holds "x" to
        // show the order: it has already been replaced by "0" when the pattern width throws.
        drawWidthDots(host, settings);
        FAIL() << "no error";
    } catch (const tessellon::Error& e) {
        EXPECT_STREQ(e.what(), "'30.5' is not a valid integer value");
    }
    EXPECT_TRUE(host.picture == Bitmap(400, 300, clBlack));
    EXPECT_EQ(settings.text(Box::DotWidth), "0") << "the dot sizes are read first";
}
