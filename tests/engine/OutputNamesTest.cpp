/*
 * Fixes the names of numbered pictures and the folder part of a name prefix. batchOutputName
 * derives the padding from the number of pictures and paddedOutputName takes it as an argument;
 * both treat it as a minimum, so a longer counter keeps all its digits.
 */
#include "engine/OutputNames.h"

#include <gtest/gtest.h>

using namespace tessellon::engine;

TEST(BatchOutputName, PadsByTheNumberOfPictures) {
    struct Case {
        std::int64_t counter;
        std::int64_t count;
        const char* name;
    };
    // The width is the number of digits in the count, but at least 3: 999 pictures give 3 and 1000
    // give 4. A minus sign takes one of the places, so -1 becomes -01 at width 3 and -001 at width
    // 4.
    const Case cases[] = {
        {0, 3, "out/3DImage000.bmp"},
        {2, 999, "out/3DImage002.bmp"},
        {2, 1000, "out/3DImage0002.bmp"},
        {7, 9999, "out/3DImage0007.bmp"},
        {7, 10000, "out/3DImage00007.bmp"},
        {7, 99999, "out/3DImage00007.bmp"},
        {7, 100000, "out/3DImage000007.bmp"},
        {-1, 3, "out/3DImage-01.bmp"},
        {-1, 1000, "out/3DImage-001.bmp"},
        {-1234, 3, "out/3DImage-1234.bmp"},
        {1000, 5, "out/3DImage1000.bmp"},
        {2147483648LL, 1, "out/3DImage2147483648.bmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(batchOutputName("out/3DImage", c.counter, c.count), c.name) << c.counter << " of " << c.count;
    }
}

TEST(BatchOutputName, AFixedWidthPadsEveryCounterAlike) {
    struct Case {
        std::int64_t counter;
        int digits;
        const char* name;
    };
    // The sign counts here too: -7 to 4 places is -007, and -2147483648 has 11 characters and
    // passes a width of 10 whole.
    const Case cases[] = {
        {7, 3, "img007.bmp"},
        {7, 4, "img0007.bmp"},
        {7, 10, "img0000000007.bmp"},
        {-7, 4, "img-007.bmp"},
        {2147483647, 10, "img2147483647.bmp"},
        {2147483648LL, 10, "img2147483648.bmp"},
        {-2147483648LL, 10, "img-2147483648.bmp"},
        {123456, 3, "img123456.bmp"}, // a minimum, as the width by length
        {7, 2, "img007.bmp"},         // widths outside 3 .. 10 are taken as the nearer end
        {7, 99, "img0000000007.bmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paddedOutputName("img", c.counter, c.digits), c.name) << c.counter << " to " << c.digits;
    }
}

TEST(PrefixFolder, IsEverythingBeforeTheLastSlash) {
    struct Case {
        const char* prefix;
        std::optional<std::string> folder;
    };
    // For a slash in first place the slash itself is the folder, because cutting before it would
    // leave an empty text. A prefix without a slash names no folder, which is kept apart from an
    // empty one.
    const Case cases[] = {
        {"/home/me/Pictures/3DImages/3DImage", "/home/me/Pictures/3DImages"},
        {"a/b/out", "a/b"},
        {"/3DImage", "/"},
        {"/", "/"},
        {"out", std::nullopt},
        {"", std::nullopt},
        {"C:\\My Documents\\3DImages\\3DImage", std::nullopt}, // a backslash is a plain character
        {"/tmp/back\\slash/x", "/tmp/back\\slash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prefixFolder(c.prefix), c.folder) << c.prefix;
    }
}
