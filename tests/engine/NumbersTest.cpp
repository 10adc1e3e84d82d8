/*
 * Pins down how text becomes numbers. Whole numbers may hold only a sign and digits and are
 * refused outside int32, whereas reals may have a fraction, an exponent and a locale separator,
 * and saturate when they are cut to int32. The parse functions report bad text as an empty
 * optional, and the OrThrow forms raise an error that quotes it.
 */
#include "engine/Numbers.h"
#include "engine/Error.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tessellon::engine;

TEST(WholeNumber, AcceptsSignAndDigitsWithinInt32) {
    // The limits of int32 are tested with their refused neighbours, one step outside. The row of
    // twenty nines is too large even for 64 bits, so it also catches an overflow inside a wider
    // accumulator.
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"+7", 7},
        {"-12", -12},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"4.5", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"0x10", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseWholeNumber(c.text), c.value) << c.text;
    }
}

TEST(Real, AcceptsFractionAndExponentAndTruncatesTowardZero) {
    // Cutting toward zero turns -6.9 into -6 and -0.5 into 0, where rounding down would give -7
    // and -1. 1e400 exceeds the largest double, about 1.8e308, but still counts as a number and
    // ends at the int32 limit.
    struct Case {
        const char* text;
        std::optional<std::int32_t> truncated;
    } cases[] = {
        {"6.9", 6},
        {"-6.9", -6},
        {"-0.5", 0},
        {"7", 7},
        {".5", 0},
        {"5.", 5},
        {"1e3", 1000},
        {"2.5E-1", 0},
        {"+3", 3},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"1,5", std::nullopt},
        {"abc", std::nullopt},
        {"1e400", 2147483647},
        {"-1e400", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        auto v = parseReal(c.text);
        // An empty expectation means that parseReal itself must refuse the text, so there is
        // nothing to truncate.
        if (!c.truncated) {
            EXPECT_FALSE(v.has_value()) << c.text;
        } else {
            ASSERT_TRUE(v.has_value()) << c.text;
            EXPECT_EQ(truncateToInt32(*v), *c.truncated) << c.text;
        }
    }
}

TEST(Real, HonoursTheLocaleSeparatorAndStillReadsAPoint) {
    EXPECT_EQ(parseReal("1,5", ','), 1.5);
    EXPECT_EQ(parseReal("-6,9e1", ','), -69.0);
    EXPECT_EQ(parseReal("1.5", ','), 1.5) << "a text written in another locale";
    EXPECT_FALSE(parseReal("1,5", '.').has_value());
    // Accepting both separators does not allow both in one number: the point is not read as a
    // second separator after the comma.
    EXPECT_FALSE(parseReal("1,5.2", ',').has_value());
    EXPECT_FALSE(parseReal(",", ',').has_value());
}

// Out of a double's range, the value decides, not the spelling: a huge number may carry "e-" and
// a tiny one "e+".
TEST(Real, OutOfRangeIsHugeOrTinyByItsValue) {
    // "1" with 400 zeros is 1e400, already past a double, and e-1 only brings it down to 1e399.
    // Behind "0." the same zeros make the final 1 worth 1e-401, and e+5 lifts it only to 1e-396.
    const std::string zeros(400, '0');
    struct Case {
        std::string text;
        std::int32_t truncated;
    } cases[] = {
        {"1" + zeros + "e-1", std::numeric_limits<std::int32_t>::max()},  // 1e399
        {"-1" + zeros + "e-1", std::numeric_limits<std::int32_t>::min()}, // -1e399
        {"0." + zeros + "1e+5", 0},                                       // about 1e-396
        {"-0." + zeros + "1e5", 0},                                       // about -1e-396
        {"1e-400", 0},
        {"0.1e310", std::numeric_limits<std::int32_t>::max()},                // 1e309
        {"10e-325", 0},                                                       // 1e-324
        {"1e99999999999999999999", std::numeric_limits<std::int32_t>::max()}, // an exponent beyond any integer
        {"1e-99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        const auto v = parseReal(c.text);
        // Only the first 20 characters go into the message, which would otherwise carry the 400
        // zeros.
        ASSERT_TRUE(v.has_value()) << c.text.substr(0, 20);
        EXPECT_EQ(truncateToInt32(*v), c.truncated) << c.text.substr(0, 20) << "...";
    }
}

TEST(ConversionErrors, CarryThePlatformTexts) {
    try {
        wholeNumberOrThrow("2.5");
        // FAIL records the failure and returns without throwing, so the handler below sees only
        // the error under test.
        FAIL();
    } catch (const tessellon::Error& e) {
        EXPECT_STREQ(e.what(), "'2.5' is not a valid integer value");
    }
    try {
        realOrThrow("");
        FAIL();
    } catch (const tessellon::Error& e) {
        EXPECT_STREQ(e.what(), "'' is not a valid floating point value");
    }
}
