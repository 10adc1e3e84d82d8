// tessellon-render's reveal, previews and sizes, run as a user runs them.
#include "engine/Bitmap.h"
#include "platform/io/DepthPng.h"
#include "platform/io/Picture.h"
#include "tests/cli/RunRender.h"
#include "tests/state/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sys/wait.h>

using namespace tessellon;
using engine::Bitmap;
using testsupport::render;
using testsupport::Result;
using testsupport::TempDir;

namespace {

// A grey map: a far plane (black) with a near box (white) from (80, 30) to (160, 90).
void saveBoxMap(const std::string& path) {
    // The loops below use half-open bounds, so the box covers columns 80 to 159 and rows 30 to 89.
    // The sample points in the tests rely on these edges: moving the box means moving them too.
    Bitmap map(240, 120, engine::clBlack);
    for (std::int32_t y = 30; y < 90; ++y) {
        for (std::int32_t x = 80; x < 160; ++x) {
            map.setPixel(x, y, engine::clWhite);
        }
    }
    platform::Picture::fromBitmap(map).save(path);
}

// Makes a stereogram from a known map, reveals it, and compares the separations read back with
// those the map must have produced. The fixed seed keeps the pattern the same from run to run.
TEST(RevealCommand, RevealsAStereogramIntoTheDepthFileContract) {
    TempDir dir;
    saveBoxMap(dir.file("map.png"));
    // The default pattern width 30 and near depth 10: the plane repeats at 30, the box at 20.
    ASSERT_EQ(render({dir.file("map.png"), "--full-depth", "--seed", "3", "-o", dir.file("st.png")}).status, 0);
    const Result r = render({"--reveal", dir.file("st.png"), "-o", dir.file("depth.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    // No range is given here, so the command has to find one. The expected 19 to 31 is one pixel
    // wider on each side than the true repeats of 20 and 30. The place of the repeat is left out
    // of the match.
    EXPECT_NE(r.err.find(": separations 19 to 31 px, a repeat found at "), std::string::npos) << r.err;
    const platform::DepthPng depth = platform::loadDepthPng(dir.file("depth.png"));
    EXPECT_EQ(depth.levels.range, (engine::SeparationRange{19, 31}));
    EXPECT_FALSE(depth.crossEyed);
    // The file holds levels within a range, so they are turned back into separations in pixels
    // before being compared.
    const engine::RevealedDepth found = engine::revealedFromLevels(depth.levels, false);
    // Column 60 lies left of the box, which starts at 80, so the plane's 30 px is expected in each
    // sampled row from 5 to 105, including rows that cross the box.
    for (std::int32_t y = 5; y < 115; y += 10) {
        EXPECT_NEAR(found.at(60, y), 30, 0.1) << y; // left of the box
        EXPECT_FALSE(found.found(2, y));            // the pair would leave the picture
    }
    // Column 120 is the middle of the box, and rows 40 to 70 stay at least ten rows inside its top
    // and bottom edges.
    for (std::int32_t y = 40; y < 80; y += 10) {
        EXPECT_NEAR(found.at(120, y), 20, 0.1) << y;
    }

    // A range given is the one searched and written; --cross-eyed is written beside it.
    const Result given = render({"--reveal",
                                 dir.file("st.png"),
                                 "-o",
                                 dir.file("given.png"),
                                 "--separations",
                                 "15:35",
                                 "--cross-eyed",
                                 "--quiet",
                                 "--shifted-difference",
                                 dir.file("diff.bmp")});
    ASSERT_EQ(given.status, 0) << given.err;
    // The quiet option must silence even the separations line that the first reveal printed.
    EXPECT_EQ(given.err, "");
    const auto info = platform::readDepthPngInfo(dir.file("given.png"));
    // Stops the test here if the information is absent, since the lines below dereference the
    // optional.
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->range, (engine::SeparationRange{15, 35}));
    EXPECT_TRUE(info->crossEyed);
    EXPECT_EQ(platform::Picture::load(dir.file("diff.bmp")).width(), 240);
}

TEST(RevealCommand, ReportsWhatIsNoStereogramAndRangesThePictureCannotHold) {
    TempDir dir;
    Bitmap noise(200, 40);
    // The standard fixes the output of mt19937 for a given seed, so the noise is the same on every
    // platform. The mask below keeps 24 bits for the colour.
    std::mt19937 random(5);
    for (std::int32_t y = 0; y < 40; ++y) {
        for (std::int32_t x = 0; x < 200; ++x) {
            noise.setPixel(x, y, random() & 0xFFFFFFu);
        }
    }
    platform::Picture::fromBitmap(noise).save(dir.file("noise.bmp"));
    Result r = render({"--reveal", dir.file("noise.bmp"), "-o", dir.file("d.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "tessellon-render: " + dir.file("noise.bmp") +
                  ": No repeating pattern found: this does not look like a stereogram\n");
    // The picture is 200 px wide, so the largest separation that still leaves a pair inside it is
    // 199, and 250 is refused. The status is 2 for an unusable argument, against 1 for a picture
    // that cannot be read or revealed.
    r = render({"--reveal", dir.file("noise.bmp"), "-o", dir.file("d.png"), "--separations", "20:250"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "tessellon-render: " + dir.file("noise.bmp") +
                  ": The separations (20 250) must lie from 2 to 199, the smaller first\n");
    r = render({"--reveal", dir.file("missing.bmp"), "-o", dir.file("d.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "tessellon-render: " + dir.file("missing.bmp") + ": Cannot open file " + dir.file("missing.bmp") + "\n");
    // All three runs name the same output, so this one check shows that none of the failures left
    // a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("d.png")));
}

TEST(RevealCommand, PreviewsADepthMapOrARevealedDepth) {
    TempDir dir;
    saveBoxMap(dir.file("map.png"));
    // No -o is given: the previews are asked for on their own, and the last check of this group
    // makes sure that no stereogram appears beside the map.
    const Result r = render({dir.file("map.png"),
                             "--anaglyph",
                             dir.file("a.png"),
                             "--stereo-pair",
                             dir.file("p.bmp"),
                             "--crossed",
                             "--wiggle",
                             dir.file("w.gif")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(platform::Picture::load(dir.file("a.png")).width(), 240);
    // The two views stand side by side at full width with 16 px more: 2 * 240 + 16 = 496.
    EXPECT_EQ(platform::Picture::load(dir.file("p.bmp")).width(), 2 * 240 + 16);
    const std::string gif = TempDir::readFile(dir.file("w.gif"));
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    // A GIF ends with the trailer byte 0x3B, so this shows that the file was written to its end.
    EXPECT_EQ(gif.back(), '\x3B');
    EXPECT_FALSE(std::filesystem::exists(dir.file("map.bmp")));

    // A revealed depth is previewed at its own separations; and with the reveal itself.
    ASSERT_EQ(render({dir.file("map.png"), "--full-depth", "--seed", "3", "-o", dir.file("st.png")}).status, 0);
    ASSERT_EQ(render({"--reveal", dir.file("st.png"), "-o", dir.file("depth.png"), "--quiet"}).status, 0);
    const Result fromFile = render({dir.file("depth.png"), "--anaglyph", dir.file("b.png")});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    const Result together = render({"--reveal", dir.file("st.png"), "--wiggle", dir.file("r.gif"), "--quiet"});
    ASSERT_EQ(together.status, 0) << together.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("r.gif")));
}

TEST(RevealCommand, SizesTheStereogramForTheMediumAndWarns) {
    TempDir dir;
    saveBoxMap(dir.file("map.png"));
    Result r = render({dir.file("map.png"), "--full-depth", "--dpi", "96", "--seed", "3", "-o", dir.file("s.bmp")});
    ASSERT_EQ(r.status, 0) << r.err;
    // One pixel at 96 dpi is 25.4 / 96 mm, so 120 px is 31.75 mm. The nearest repeat is 120 - 24 =
    // 96 px, or 25.4 mm, and 24 px of depth in quarter-pixel steps gives 24 * 4 + 1 = 97 depths.
    // Comparing the whole text also proves that no warning is printed at this size.
    EXPECT_EQ(r.err,
              "tessellon-render: at 96 dpi: Pattern width 31.75 mm (120 px), near depth 6.35 mm (24 px), "
              "nearest repeat 25.4 mm: 97 distinct depths at 4 subpixels a pixel\n");
    // The far plane above the box repeats at the planned 120 pixels.
    const Bitmap st = platform::Picture::load(dir.file("s.bmp")).bitmap();
    // Row 5 is above the box, which starts at row 30. The picture holds exactly two repeats, so x
    // + 120 reaches column 239, the last one.
    for (std::int32_t x = 0; x < 120; ++x) {
        ASSERT_EQ(st.pixel(x, 5), st.pixel(x + 120, 5)) << x;
    }
    // A loaded pattern keeps its width: 200 px at 72 dpi is wider than the eyes are apart.
    platform::Picture::fromBitmap(Bitmap(200, 8, engine::clTeal)).save(dir.file("pattern.bmp"));
    r = render({dir.file("map.png"),
                "--full-depth",
                "--dpi",
                "72",
                "--pattern",
                dir.file("pattern.bmp"),
                "-o",
                dir.file("t.bmp")});
    ASSERT_EQ(r.status, 0) << r.err;
    // 200 px at 72 dpi is 200 * 25.4 / 72 = 70.56 mm. This is only a warning: the status above is
    // still 0.
    EXPECT_NE(r.err.find("tessellon-render: warning: The far separation (70.56 mm) exceeds the eye separation"),
              std::string::npos)
        << r.err;
    // A depth range the far separation cannot hold stops the command before anything is written.
    r = render({dir.file("map.png"), "--full-depth", "--dpi", "96", "--depth-range", "40", "-o", dir.file("u.bmp")});
    EXPECT_EQ(r.status, 2);
    // 40 mm at 96 dpi is 40 * 96 / 25.4, about 151 px, more than the 120 px the far plane repeats
    // at.
    EXPECT_EQ(r.err,
              "tessellon-render: The depth range (40 mm, 151 px) must be less than the far separation (120 "
              "px)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("u.bmp")));
}

} // namespace
