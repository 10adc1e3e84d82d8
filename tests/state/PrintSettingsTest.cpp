/*
 * Checks the print settings file, which holds four words kept as text and not parsed as numbers.
 * Saving must therefore reproduce odd spellings such as "-0" or "3,25" unchanged. Loading hands
 * out words in order and leaves a field empty when the words run out, so a short or missing file
 * is not an error.
 */
#include "state/PrintSettings.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace tessellon::state;
using tessellon::testsupport::TempDir;

TEST(PrintSettingsFile, WritesTheTextsAsTheyStand) {
    TempDir dir;
    ASSERT_TRUE(WritePrintSettings(dir.file("PrintSet.kvf"), PrintSettingsTexts{}));
    EXPECT_EQ(dir.read("PrintSet.kvf"), "5 5 7.5 7.5");
    ASSERT_TRUE(WritePrintSettings(dir.file("PrintSet.kvf"), {"10", "-0", "7.50", "3,25"}));
    EXPECT_EQ(dir.read("PrintSet.kvf"), "10 -0 7.50 3,25");
    EXPECT_EQ(LoadPrintSettings(dir.file("PrintSet.kvf")), (LoadedPrintSettings{"10", "-0", "7.50", "3,25"}));
}

TEST(PrintSettingsFile, FillsTheFieldsItHasWords) {
    TempDir dir;
    const std::string longWord(5000, '7');
    struct Case {
        std::string text;
        LoadedPrintSettings expected;
    };
    // Byte 0x1A ends the input, so the 2 and 3 after it stay unread. The 5000-digit words must
    // arrive uncut.
    const Case cases[] = {
        {"10 20 2 3", {"10", "20", "2", "3"}},
        {"\r\n10\t20\n\n2   3 extra", {"10", "20", "2", "3"}},
        {"10 20", {"10", "20", std::nullopt, std::nullopt}},
        {"10 20 \x1A 2 3", {"10", "20", std::nullopt, std::nullopt}},
        {"", {}},
        {longWord + " " + longWord + " x y", {longWord, longWord, "x", "y"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadPrintSettings(dir.write("p.kvf", c.text)), c.expected) << c.text.substr(0, 40);
    }
    EXPECT_EQ(LoadPrintSettings(dir.file("missing.kvf")), LoadedPrintSettings{});
}
