/*
 * Pins down the text file that keeps the depth-map choices: a "DepthMap1" tag followed by seven
 * whole numbers. Choices are written into a fresh temporary folder, compared with the exact text
 * and loaded back. Hand-written texts then show what the loader tolerates and what makes it return
 * no choices at all. Numbers outside a field's range are pulled to a limit, while a wrong tag or
 * an unreadable or absent number rejects the whole file.
 */
#include "state/DepthMapChoices.h"

#include "state/StateFiles.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessellon;
using namespace tessellon::state;
using tessellon::testsupport::TempDir;

namespace {

// The values differ from the defaults in every field, so a field that is dropped or left at its
// default breaks the round trip.
DepthMapChoices chosen() {
    DepthMapChoices c;
    c.mode = DepthMapMode::DepthColours;
    c.grey = {5, -12, 3, false};
    c.oversample = 7;
    c.crossEyed = true;
    return c;
}

} // namespace

TEST(DepthMapChoicesFile, RoundTripsEveryChoice) {
    TempDir dir;
    const std::string path = dir.file(std::string(kDepthMapChoicesFileName));
    ASSERT_TRUE(WriteDepthMapChoices(path, DepthMapChoices{}));
    EXPECT_EQ(dir.read("DepthMap.kvf"), "DepthMap1 1 11 10 0 1 4 0");
    EXPECT_EQ(LoadDepthMapChoices(path), DepthMapChoices{});

    ASSERT_TRUE(WriteDepthMapChoices(path, chosen()));
    EXPECT_EQ(dir.read("DepthMap.kvf"), "DepthMap1 0 5 -12 3 0 7 1");
    EXPECT_EQ(LoadDepthMapChoices(path), chosen());
    EXPECT_EQ(dir.entryCount(), 1) << "no temporary file left";

    // The full-depth options are partly built from the grey settings: -12 is grey's second value
    // and the final false its fourth, while 7 and true come from oversample and crossEyed.
    const engine::FullDepthOptions full = chosen().fullDepth();
    EXPECT_EQ(full, (engine::FullDepthOptions{-12, 7, true, false})) << "near depth and near end are shared";
}

TEST(DepthMapChoicesFile, ReadsAnyWhiteSpaceAndClampsWhatLiesOutOfRange) {
    TempDir dir;
    struct Case {
        std::string text;
        DepthMapChoices expected;
    };
    DepthMapChoices clamped;
    clamped.mode = DepthMapMode::FullDepth;
    clamped.grey = {16, -9999, 9999, true};
    clamped.oversample = 1;
    clamped.crossEyed = true;
    DepthMapChoices low = clamped;
    low.grey = {2, 9999, -9999, true};
    low.oversample = 8;
    // Each limit is met from both sides: 99 becomes 16 and 1 becomes 2, 10000 becomes 9999 and
    // -10000 becomes -9999, an oversample of 0 becomes 1 and 9 becomes 8. Modes 7 and -1 both fall
    // back to FullDepth, and a nonzero flag, even a negative one, counts as true.
    const Case cases[] = {
        {"DepthMap1 0 5 -12 3 0 7 1", chosen()},
        {"\r\nDepthMap1\t0\n5 -12\n\n 3 0 7 +1 and then anything", chosen()},
        {"DepthMap1 0 5 -12 3 0 7 1\x1A garbage", chosen()},
        {"DepthMap1 7 99 -2147483648 10000 -1 0 2", clamped},
        {"DepthMap1 -1 1 2147483647 -10000 5 9 -5", low},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadDepthMapChoices(dir.write("d.kvf", c.text)), c.expected) << c.text;
    }
}

TEST(DepthMapChoicesFile, AMissingOrDamagedFileGivesNothing) {
    TempDir dir;
    const std::string tooLong(100000, '1');
    // Byte 0x1A ends the text, so a seventh number behind it does not count. 2147483648 is one
    // more than a signed 32-bit integer holds and is refused, not clamped.
    for (const std::string& text : std::vector<std::string>{"",
                                                            "DepthMap1",
                                                            "DepthMap1 0 5 -12 3 0 7",
                                                            "DepthMap1 0 5 -12 3 0 7 \x1A 1",
                                                            "DepthMap1 0 5 -12 3.5 0 7 1",
                                                            "DepthMap1 0 5 -12 3 0 7 2147483648",
                                                            "DepthMap2 0 5 -12 3 0 7 1",
                                                            "depthmap1 0 5 -12 3 0 7 1",
                                                            "Format1.0 0 5 -12 3 0 7 1",
                                                            "DepthMap1 0 5 -12 3 0 7 " + tooLong,
                                                            "\x89PNG\r\n\x1a\n"}) {
        EXPECT_EQ(LoadDepthMapChoices(dir.write("d.kvf", text)), std::nullopt) << text.substr(0, 40);
    }
    EXPECT_EQ(LoadDepthMapChoices(dir.file("missing.kvf")), std::nullopt);
    EXPECT_EQ(LoadDepthMapChoices(dir.path().string()), std::nullopt) << "a folder";
}
