/*
 * Pins down how a SpinRule turns the text of a number box into a value and back. Tables of texts
 * go through read and normalized, which hand back a replacement only when the text has to change,
 * while clamp, text and stepped are checked on single values. Two constant rules, one without
 * bounds and one with them, serve all the tests, so no state passes between them.
 */
#include "engine/SpinRule.h"

#include <gtest/gtest.h>

#include <limits>

using tessellon::engine::SpinRule;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The three numbers are the step, the minimum and the maximum. With both bounds 0 nothing is
// clamped, so -40 stays -40, yet the minimum still stands in for a bad text: "6.5" becomes "0".
constexpr SpinRule kUnbounded{1, 0, 0};
constexpr SpinRule kCadence{200, 1, 2147480000};

TEST(SpinRule, AReadGivesTheValueOfAWholeNumberAndReplacesAnyOtherTextByTheMinimum) {
    const struct {
        SpinRule rule;
        const char* text;
        std::int32_t value;
        const char* replacement; // nullptr: the text stays
    } cases[] = {
        {kUnbounded, "12", 12, nullptr},
        {kUnbounded, "+7", 7, nullptr},
        {kUnbounded, "-2147483648", kMin, nullptr},
        {kUnbounded, "2147483648", 0, "0"},
        {kUnbounded, "6.5", 0, "0"},
        {kUnbounded, "", 0, "0"},
        {kUnbounded, "-", 0, "0"},
        {kCadence, "0", 0, nullptr}, // a read never clamps
        {kCadence, "2.5", 1, "1"},
        {kCadence, "x", 1, "1"},
    };
    for (const auto& c : cases) {
        const SpinRule::Read read = c.rule.read(c.text);
        EXPECT_EQ(read.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(read.replacement.has_value(), c.replacement != nullptr) << '"' << c.text << '"';
        if (c.replacement != nullptr && read.replacement) {
            EXPECT_EQ(*read.replacement, c.replacement) << '"' << c.text << '"';
        }
    }
}

TEST(SpinRule, SetValueClampsOnlyABoundedBox) {
    EXPECT_EQ(kUnbounded.text(-40), "-40");
    EXPECT_EQ(kUnbounded.text(kMax), "2147483647");
    EXPECT_EQ(kCadence.text(0), "1");
    EXPECT_EQ(kCadence.text(kMax), "2147480000");
    EXPECT_EQ(kCadence.text(400), "400");
    EXPECT_EQ(kCadence.clamp(-5), 1);
    EXPECT_EQ(kUnbounded.clamp(-5), -5);
}

TEST(SpinRule, StepsStopAtTheEndsOfTheRangeInsteadOfWrapping) {
    EXPECT_EQ(kUnbounded.stepped(5, 1), 6);
    EXPECT_EQ(kUnbounded.stepped(5, -10), -5);
    EXPECT_EQ(kUnbounded.stepped(kMax, 1), kMax);
    EXPECT_EQ(kUnbounded.stepped(kMin, -1), kMin);
    EXPECT_EQ(kCadence.stepped(2000, 1), 2200);
    // One step adds 200, and kMax - 100 + 200 does not fit in 32 bits, so the result stops at
    // kMax. That is still above the rule's own maximum, which only text applies.
    EXPECT_EQ(kCadence.stepped(kMax - 100, 1), kMax) << "set-value clamps it afterwards";
    EXPECT_EQ(kCadence.text(kCadence.stepped(kMax - 100, 1)), "2147480000");
}

TEST(SpinRule, LeavingTheBoxReplacesABadTextByTheMinimumAndAValueOutOfBoundsByItsBound) {
    const struct {
        SpinRule rule;
        const char* text;
        const char* left; // nullptr: the text stays
    } cases[] = {
        {kUnbounded, "007", nullptr},
        {kUnbounded, "-5", nullptr},
        {kUnbounded, "6.5", "0"},
        {kUnbounded, "-", "0"},
        {kCadence, "0", "1"},
        {kCadence, "2147483647", "2147480000"},
        {kCadence, "2.5", "1"},
        {kCadence, "400", nullptr},
    };
    for (const auto& c : cases) {
        // Unlike read, this applies the bounds as well: "0" is a valid number but lies below
        // kCadence's minimum, so it comes back as "1".
        const std::optional<std::string> left = c.rule.normalized(c.text);
        EXPECT_EQ(left.has_value(), c.left != nullptr) << '"' << c.text << '"';
        if (c.left != nullptr && left) {
            EXPECT_EQ(*left, c.left) << '"' << c.text << '"';
        }
    }
}

} // namespace
