/*
 * Renders the same depth picture along two paths and requires equal bytes: cli::renderInBands,
 * which streams rows from file to file, and a reference that holds the whole picture in a
 * BitmapHost. The helpers build depth pictures and grey maps in many file formats and run the
 * reference; the tests then compare output files, patterns, progress reports and error messages. A
 * fixed seed goes to both paths, without which the random dots would differ. The later tests cover
 * jobs that cannot be streamed, damaged inputs and outputs that cannot be written, where an old
 * output has to survive or the reason has to be exact. The last one runs the real program and
 * limits its memory.
 */
#include "cli/Pipeline.h"
#include "cli/Render.h"
#include "engine/BitmapHost.h"
#include "engine/Error.h"
#include "engine/RunControl.h"
#include "platform/io/BmpCodec.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/Picture.h"
#include "tests/state/TempDir.h"
#include "tests/support/DamagedPictures.h"
#include "tests/support/FileFaults.h"
#include "tests/support/PngFiles.h"
#include "tests/support/SettingsFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

using namespace tessellon;
using engine::Bitmap;
using engine::TColor;
using testsupport::TempDir;

namespace {

// A depth picture in all sixteen depth colours and one other, with runs of every length.
Bitmap mixedDepths(int w, int h) {
    // The divisor 1 + y % 7 sets the run length of a row, from 1 pixel in row 0 to 7 in row 6, and
    // y / 3 shifts the colours every three rows. For x = 20, y = 6: 20 / 7 = 2, plus 6 / 3 = 2,
    // gives entry 4 of the depth table.
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int k = (x / (1 + (y % 7)) + y / 3) % 17;
            // k = 16 has no entry in the table; it becomes the one colour that is not a depth
            // colour, so the pass also meets a pixel it cannot look up.
            b.setPixel(x, y, k < 16 ? engine::kDepthTable[static_cast<std::size_t>(k)].color : 0x00123456u);
        }
    }
    return b;
}

// Encodes into memory with the same BMP encoder the platform offers for files, so a picture can be
// compared with a file's content without being saved first.
std::string bytesOf(const Bitmap& b) {
    std::string out;
    platform::encodeBmp(b, [&](std::span<const std::uint8_t> s) {
        out.append(reinterpret_cast<const char*>(s.data()), s.size());
        return true;
    });
    return out;
}

// What the in-place run gives: the picture loaded whole, Go on a host that is not interactive,
// the stereogram and the pattern as they are saved.
struct InPlace {
    std::string picture;
    std::string pattern;
};
InPlace inPlace(const Bitmap& depth, const cli::RenderSetup& setup) {
    // The host's picture is both input and output: it holds the depth map before the run and the
    // stereogram after it.
    engine::BitmapHost host;
    host.picture() = depth;
    if (setup.pattern) {
        host.pattern() = *setup.pattern;
    }
    // The two sources of the pattern are set as opposites, so exactly one is checked, as with a
    // choice of radio buttons.
    host.setChecked(engine::Item::RndmPattern1, setup.pattern == nullptr);
    host.setChecked(engine::Item::CurrentPattern1, setup.pattern != nullptr);
    host.setChecked(engine::Item::TilePattern1, setup.tile);
    // The run gets its own copy, because the setup only points to settings that are const and
    // shared by several runs.
    engine::GenerationSettings settings;
    cli::copySettings(*setup.settings, settings);
    // The seed source returns the setup's seed whenever it is asked, which makes the random
    // pattern repeat; without a seed it is 0.
    engine::RunControl run(host, settings, [seed = setup.seed.value_or(0)] { return seed; });
    run.go2Click();
    return {bytesOf(host.picture()), bytesOf(host.pattern())};
}

// The settings as start-up leaves them.
struct Defaults {
    engine::GenerationSettings settings;
    Defaults() { settings.presetDotChoices(); }
};

// Depths that reach every case of the pass: negative ones (pattern columns left of 0), one equal
// to the pattern width (the pixel keeps its colour) and ones beyond it (copies from the right).
struct UnusualDepths : Defaults {
    // The Defaults base is constructed first, so its presets are already in place when the sixteen
    // depth boxes are overwritten.
    UnusualDepths() {
        const int depths[16] = {-5, 1, 2, 30, 4, 45, 6, 7, 8, 9, 10, 11, 12, 31, 0, 3};
        for (int i = 0; i < 16; ++i) {
            // Relies on the sixteen depth boxes having the values 0 to 15 in engine::Box.
            settings.setText(static_cast<engine::Box>(i), std::to_string(depths[i]));
        }
    }
};

// The same BMP file stored top-down: a negative height and the rows in the other order.
std::string topDownOf(const std::string& bottomUp, std::int32_t width, std::int32_t height) {
    // Starts from a full copy, so everything except the height and the order of the rows stays as
    // it was.
    std::string out = bottomUp;
    // Unsigned, so the shifts below work on the two's complement bits: a height of 4 becomes
    // 0xFFFFFFFC, stored as FC FF FF FF.
    const auto negative = static_cast<std::uint32_t>(-height);
    for (int i = 0; i < 4; ++i) {
        // Offset 22 is the height field: 14 bytes of file header, then the 4 bytes of header size
        // and 4 of width. BMP stores it with the low byte first.
        out[22 + i] = static_cast<char>(negative >> (8 * i));
    }
    const std::size_t rowBytes = platform::bmpRowBytes(width);
    for (std::int32_t r = 0; r < height; ++r) {
        // Row r moves to height - 1 - r, so of three rows the first and last change places. The
        // source is the untouched bottomUp; reading from out would pick up rows already replaced.
        // Both lengths are one stored row, padding included, so the file keeps its size.
        out.replace(platform::kBmpHeaderBytes + static_cast<std::size_t>(height - 1 - r) * rowBytes,
                    rowBytes,
                    bottomUp,
                    platform::kBmpHeaderBytes + static_cast<std::size_t>(r) * rowBytes,
                    rowBytes);
    }
    return out;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // flushed and closed before the caller reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What the whole path writes (cli/Render's renderWhole): the picture, or the map's grey levels,
// loaded whole, the same run on a host that holds the picture, Picture::save.
std::string wholePath(const std::string& input, const cli::RenderSetup& setup, const std::string& output) {
    // The reference for the streamed jobs. It takes the same setup, thread count and save options
    // included, so any difference in the bytes comes from the path taken.
    engine::BitmapHost host;
    if (setup.fullDepth) {
        // In full depth the grey levels travel in a separate map, and the host's picture is a
        // blank one of the same size that receives the result.
        auto map = std::make_shared<engine::FullDepthMap>();
        map->grey = platform::loadGreyLevels(input);
        map->options = *setup.fullDepth;
        // Has to come before the map is moved into the host, because the size is read from it.
        host.picture() = Bitmap(map->grey.width, map->grey.height);
        host.setFullDepthMap(std::move(map));
    } else {
        host.picture() = platform::Picture::load(input).bitmap();
    }
    cli::runJob(host, setup, {}, setup.passThreads);
    // Moves the picture out of the host, which is not used afterwards.
    platform::Picture::fromBitmap(std::move(host.picture())).save(output, setup.save);
    return TempDir::readFile(output);
}

// A grey dome with a flat rim, in 8 bits: the map of the full-depth cases.
std::uint32_t domeGrey(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    // Maps pixel centres to the range -1 to 1, evenly about the middle: with w = 4, x = 0 gives 1
    // / 4 - 1 = -0.75 and x = 3 gives 0.75.
    const double dx = (2.0 * x + 1) / w - 1;
    const double dy = (2.0 * y + 1) / h - 1;
    const double r = dx * dx + dy * dy;
    // On and outside the unit circle the grey is 20; inside it rises towards 255 = 20 + 235. It
    // reaches 255 only where r is 0, which takes a pixel exactly in the middle and so an odd width
    // and height.
    return r >= 1 ? 20 : static_cast<std::uint32_t>(20 + 235 * (1 - r));
}

// The depth pictures of both passes in every kind of file the pipeline reads, written into `dir`:
// the names of those for the sixteen-colour pass and of the maps for full depth.
struct Inputs {
    std::vector<std::string> depthPictures;
    std::vector<std::string> maps;
};
Inputs writeInputs(const TempDir& dir, std::uint32_t w, std::uint32_t h) {
    Inputs inputs;
    const Bitmap depth = mixedDepths(static_cast<int>(w), static_cast<int>(h));
    platform::Picture::fromBitmap(depth).save(dir.file("depth.bmp"));
    // Made from the file just saved, so the two BMPs hold the same picture and differ only in how
    // the rows are stored.
    dir.write("depth-top-down.bmp", topDownOf(dir.read("depth.bmp"), depth.width(), depth.height()));
    platform::Picture::fromBitmap(depth).save(dir.file("depth-rgb8.png"));
    // The same colours as a palette, and at 16 bits with an alpha, all opaque.
    std::vector<TColor> colours;
    // Collects the colours in the order they first appear; the position of a colour becomes its
    // palette index. There are at most 17, so the linear search stays cheap.
    for (int y = 0; y < depth.height(); ++y) {
        for (int x = 0; x < depth.width(); ++x) {
            if (std::find(colours.begin(), colours.end(), depth.pixel(x, y)) == colours.end()) {
                colours.push_back(depth.pixel(x, y));
            }
        }
    }
    auto channel = [](TColor c, int i) { return (c >> (8 * i)) & 0xFFu; }; // R, G, B of a stored pixel
    testsupport::PngLayout palette;
    palette.width = w;
    palette.height = h;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    for (const TColor c : colours) {
        palette.palette.push_back({static_cast<std::uint8_t>(channel(c, 0)),
                                   static_cast<std::uint8_t>(channel(c, 1)),
                                   static_cast<std::uint8_t>(channel(c, 2))});
    }
    // The samples of a palette picture are indices. The search always succeeds, as each pixel's
    // colour was collected above.
    writeBytes(dir.file("depth-palette.png"), testsupport::pngFile(palette, [&](std::uint32_t x, std::uint32_t y, int) {
                   const TColor c = depth.pixel(static_cast<int>(x), static_cast<int>(y));
                   return static_cast<std::uint32_t>(std::find(colours.begin(), colours.end(), c) - colours.begin());
               }));
    testsupport::PngLayout rgba16;
    rgba16.width = w;
    rgba16.height = h;
    rgba16.colourType = PNG_COLOR_TYPE_RGBA;
    rgba16.depth = 16;
    // Multiplying by 257 spreads 8 bits over 16 exactly (255 * 257 = 65535), so the high byte is
    // the original value. The alpha stays at its maximum.
    writeBytes(dir.file("depth-rgba16.png"), testsupport::pngFile(rgba16, [&](std::uint32_t x, std::uint32_t y, int c) {
                   return c == 3 ? 65535u : channel(depth.pixel(static_cast<int>(x), static_cast<int>(y)), c) * 257u;
               }));
    inputs.depthPictures = {
        "depth.bmp", "depth-top-down.bmp", "depth-rgb8.png", "depth-palette.png", "depth-rgba16.png"};

    Bitmap dome(static_cast<int>(w), static_cast<int>(h));
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            dome.setPixel(static_cast<int>(x), static_cast<int>(y), domeGrey(x, y, w, h) * 0x010101u);
        }
    }
    platform::Picture::fromBitmap(dome).save(dir.file("map.bmp"));
    dir.write("map-top-down.bmp", topDownOf(dir.read("map.bmp"), dome.width(), dome.height()));
    // Writes one PNG map and adds its name to the list, so a new kind of map is tested by adding a
    // single call here.
    auto mapOfKind =
        [&](const char* name, int colourType, int depth, bool transparency, const testsupport::PngSample& sample) {
            testsupport::PngLayout layout;
            layout.width = w;
            layout.height = h;
            layout.colourType = colourType;
            layout.depth = depth;
            layout.transparency = transparency;
            layout.key = 20 * (depth == 16 ? 257 : 1); // the rim, where a key applies
            // Small chunks, so that a larger picture's compressed data is split over several IDAT
            // chunks and the reader has to continue across their borders.
            layout.idatBytes = 1000;
            writeBytes(dir.file(name), testsupport::pngFile(layout, sample));
            inputs.maps.push_back(name);
        };
    // Assigns the whole list, so it has to stay ahead of the calls below, which append to it.
    inputs.maps = {"map.bmp", "map-top-down.bmp"};
    mapOfKind("map-grey8.png", PNG_COLOR_TYPE_GRAY, 8, false, [&](std::uint32_t x, std::uint32_t y, int) {
        return domeGrey(x, y, w, h);
    });
    // The lowest grey gives 20 * 257 = 5140 and at most 199 is taken off, so the unsigned
    // subtraction cannot wrap.
    mapOfKind("map-grey16.png", PNG_COLOR_TYPE_GRAY, 16, false, [&](std::uint32_t x, std::uint32_t y, int) {
        return domeGrey(x, y, w, h) * 257 - (x + y) % 200; // values 8 bits cannot hold
    });
    mapOfKind("map-grey8-key.png", PNG_COLOR_TYPE_GRAY, 8, true, [&](std::uint32_t x, std::uint32_t y, int) {
        return domeGrey(x, y, w, h);
    });
    // Dividing by 16 brings 0 to 255 down to 0 to 15, the indices that 4 bits can hold.
    mapOfKind("map-palette4.png", PNG_COLOR_TYPE_PALETTE, 4, false, [&](std::uint32_t x, std::uint32_t y, int) {
        return domeGrey(x, y, w, h) / 16;
    });
    // That single point is the only one whose channels differ, so a check for colour that looks at
    // part of the picture only would miss it.
    mapOfKind("map-rgb8.png", PNG_COLOR_TYPE_RGB, 8, false, [&](std::uint32_t x, std::uint32_t y, int c) {
        return x == w / 2 && y == h / 3 && c == 0 ? 255 : domeGrey(x, y, w, h); // one red point
    });
    // The alpha runs through 255, 195 and 135 from column to column, so partly transparent pixels
    // stand next to opaque ones.
    mapOfKind("map-grey-alpha8.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, [&](std::uint32_t x, std::uint32_t y, int c) {
        return c == 1 ? 255 - (x % 3) * 60 : domeGrey(x, y, w, h);
    });
    // The channels differ by 3 and 6 at 16 bits, too little to show at 8. The sizes used all have
    // an even side, which keeps the grey at 254 or less, so the largest sample is 254 * 257 + 6 =
    // 65284 and still fits.
    mapOfKind("map-rgba16.png", PNG_COLOR_TYPE_RGBA, 16, false, [&](std::uint32_t x, std::uint32_t y, int c) {
        return c == 3 ? 65535 - (y % 4) * 9000 : domeGrey(x, y, w, h) * 257 + static_cast<std::uint32_t>(c) * 3;
    });
    return inputs;
}

} // namespace

// Covers the sixteen-colour pass from BMP to BMP with random and given patterns, and compares the
// pattern as well as the picture.
TEST(BandPipeline, WritesTheBytesOfTheInPlaceRun) {
    TempDir dir;
    const Defaults defaults;
    const UnusualDepths unusualDepths;
    const engine::GenerationSettings& plain = defaults.settings;
    const engine::GenerationSettings& unusual = unusualDepths.settings;
    // 17 x 5 is smaller than the 64 x 40 picture it is used for, so the pattern runs out in both
    // directions, once with tiling and once without.
    Bitmap shortPattern = mixedDepths(17, 5);
    struct Case {
        std::string name;
        Bitmap depth;
        const engine::GenerationSettings* settings;
        const Bitmap* pattern;
        bool tile;
    };
    const std::vector<Case> cases = {
        {"random_pattern_odd_size", mixedDepths(333, 257), &plain, nullptr, true},
        {"unusual_depths", mixedDepths(301, 70), &unusual, nullptr, true},
        {"short_pattern_tiled", mixedDepths(64, 40), &unusual, &shortPattern, true},
        {"short_pattern_not_tiled", mixedDepths(64, 40), &plain, &shortPattern, false},
        {"rows_wider_than_a_band", mixedDepths(70001, 3), &unusual, nullptr, true},
        {"one_pixel", Bitmap(1, 1, engine::clRed), &plain, nullptr, true},
    };
    for (const Case& c : cases) {
        // The setup is filled by position, so a field added in the middle of RenderSetup moves the
        // values after it, here and in the tests below.
        cli::RenderSetup setup{c.settings, c.pattern, c.tile, false, 4242u, 0, {}, {}, {}};
        // Computed once for each case: neither the row order of the file nor the number of threads
        // may change the result.
        const InPlace expected = inPlace(c.depth, setup);
        platform::Picture::fromBitmap(c.depth).save(dir.file("in.bmp"));
        dir.write("top-down.bmp", topDownOf(dir.read("in.bmp"), c.depth.width(), c.depth.height()));
        for (const auto& [input, threads] : {std::pair{"in.bmp", 1u},
                                             std::pair{"in.bmp", 2u},
                                             std::pair{"top-down.bmp", 1u},
                                             std::pair{"top-down.bmp", 2u}}) {
            SCOPED_TRACE(c.name + ", " + input + ", threads " + std::to_string(threads));
            const cli::RenderJob job{dir.file(input), dir.file("out.bmp"), true, {}};
            // Kept in the order of the calls, so that the checks below can see a report that goes
            // backwards.
            std::vector<int> percents;
            const std::optional<cli::Rendered> rendered = cli::renderInBands(
                job, setup, [&](int p) { percents.push_back(p); }, threads);
            // An empty result means the pipeline left the job to the other path, which must not
            // happen for these inputs; the lines below also dereference it.
            ASSERT_TRUE(rendered);
            // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both files in
            // full on a mismatch.
            EXPECT_TRUE(dir.read("out.bmp") == expected.picture);
            EXPECT_TRUE(bytesOf(rendered->pattern) == expected.pattern);
            ASSERT_FALSE(percents.empty());
            EXPECT_EQ(percents.front(), 1);
            // Equal neighbours are allowed, so the same percentage may be reported twice, but it
            // must not fall.
            EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        }
    }
}

// BMP and PNG, either way into either: both passes stream, and write the whole path's bytes, for
// 8- and 16-bit maps, grey, palette and RGB(A) ones, pictures of one row or one column, on one
// thread and on several.
TEST(BandPipeline, EveryPairOfKindsWritesTheBytesOfTheWholePath) {
    TempDir dir;
    const Defaults defaults;
    engine::FullDepthOptions fullDepth;
    // Values set here rather than defaults, so that options which fail to reach the streamed pass
    // would show.
    fullDepth.nearDepth = 12;
    fullDepth.oversample = 3;
    for (const auto& [w, h] : {std::pair{301u, 470u}, std::pair{1u, 300u}, std::pair{500u, 1u}}) {
        const Inputs inputs = writeInputs(dir, w, h);
        // Five depth pictures and nine maps, each into two kinds of output on one and on three
        // threads, make 56 renders for each size and 168 in all.
        for (const bool full : {false, true}) {
            for (const std::string& input : full ? inputs.maps : inputs.depthPictures) {
                for (const char* output : {"out.bmp", "out.png"}) {
                    for (const unsigned threads : {1u, 3u}) {
                        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", " + input + " -> " + output +
                                     (full ? ", full depth" : ", sixteen colours") + ", threads " +
                                     std::to_string(threads));
                        cli::RenderSetup setup{&defaults.settings, nullptr, true, false, 77u, threads, {}, {}, {}};
                        if (full) {
                            setup.fullDepth = fullDepth;
                        }
                        // The thread count of the PNG encoder follows that of the pass. As the
                        // reference uses the same setup, both files are compressed under the same
                        // settings and can be compared byte by byte.
                        setup.save.png.threads = threads;
                        // The reference goes to a name of its own, so the streamed job cannot pass
                        // by leaving the reference file in place.
                        const std::string expected =
                            wholePath(dir.file(input), setup, dir.file(std::string("whole-") + output));
                        const cli::RenderJob job{dir.file(input), dir.file(output), true, {}};
                        const std::optional<cli::Rendered> rendered = cli::renderInBands(job, setup, {}, threads);
                        ASSERT_TRUE(rendered);
                        EXPECT_TRUE(dir.read(output) == expected);
                        if (full) {
                            // The streamed pass has to report whether the map held colour just as
                            // the loader does that sees the whole picture at once.
                            EXPECT_EQ(rendered->colourMap, platform::loadGreyLevels(dir.file(input)).colour);
                        }
                    }
                }
            }
        }
    }
}

// renderInBands declines a job by returning an empty optional, and it must do so before it creates
// the output. That lets the caller render the picture whole without clearing anything away.
TEST(BandPipeline, LeavesWhatItCannotStreamToTheInPlaceRun) {
    TempDir dir;
    const Defaults defaults;
    const cli::RenderSetup setup{&defaults.settings, nullptr, true, false, 1u, 1, {}, {}, {}};
    platform::Picture::fromBitmap(mixedDepths(8, 4)).save(dir.file("in.bmp"));
    platform::Picture::fromBitmap(mixedDepths(8, 4)).save(dir.file("in.jpg"));
    // The bytes are those of in.bmp, which can be streamed; only the name differs, so the ending
    // is enough to decline it.
    std::filesystem::copy_file(dir.file("in.bmp"), dir.file("in.ico"));
    testsupport::PngLayout interlaced;
    interlaced.width = 8;
    interlaced.height = 4;
    // The rows of an interlaced PNG come in several passes over the picture, so they are not
    // complete from top to bottom as bands need them.
    interlaced.interlaced = true;
    writeBytes(dir.file("interlaced.png"),
               testsupport::pngFile(interlaced, [](std::uint32_t x, std::uint32_t y, int c) {
                   return x * 30 + y * 7 + static_cast<std::uint32_t>(c);
               }));

    // Each pair has one side that cannot be streamed: an output that is a JPEG or has no ending,
    // or an input that is a JPEG, has an unknown ending or is interlaced.
    for (const auto& [input, output] : {std::pair{"in.bmp", "out.jpg"},
                                        std::pair{"in.bmp", "out"},
                                        std::pair{"in.jpg", "out.bmp"},
                                        std::pair{"in.ico", "out.bmp"},
                                        std::pair{"interlaced.png", "out.bmp"},
                                        std::pair{"interlaced.png", "out.png"}}) {
        SCOPED_TRACE(std::string(input) + " -> " + output);
        EXPECT_FALSE(cli::renderInBands({dir.file(input), dir.file(output), true, {}}, setup, {}, 1));
        EXPECT_FALSE(std::filesystem::exists(dir.file(output)));
    }
    // Rendered whole instead, into the same bytes.
    for (const char* output : {"out.bmp", "out.png"}) {
        const std::string expected =
            wholePath(dir.file("interlaced.png"), setup, dir.file(std::string("whole-") + output));
        // renderOne is the level above: it has to turn the declined job into a whole render and
        // report it as written.
        EXPECT_EQ(cli::renderOne({dir.file("interlaced.png"), dir.file(output), true, {}}, setup).outcome,
                  cli::JobResult::Outcome::Written);
        EXPECT_TRUE(dir.read(output) == expected) << output;
        // Removed so that the checks at the end, which expect no out.bmp, do not find this one.
        std::filesystem::remove(dir.file(output));
    }
    cli::RenderSetup dots = setup;
    dots.widthDots = true;
    EXPECT_FALSE(cli::renderInBands({dir.file("in.bmp"), dir.file("out.bmp"), true, {}}, dots, {}, 1));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    cli::RenderSetup grey = setup; // a grey depth map is quantised first
    grey.greyDepth = engine::GreyDepthOptions{};
    EXPECT_FALSE(cli::renderInBands({dir.file("in.bmp"), dir.file("out.bmp"), true, {}}, grey, {}, 1));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
}

// The input is damaged as late as possible, so the streamed job has read nearly the whole picture
// when it fails; the old output must still be there with no temporary file beside it.
TEST(BandPipeline, AFailureHalfWayLeavesTheOldOutputAndGivesTheInPlaceMessage) {
    TempDir dir;
    // An 8-bit picture, 5 x 300, red and blue, whose last row in the file (its top row) has an
    // index beyond its palette.
    std::string file = "BM";
    // Appends the low bytes first, the order BMP uses for its numbers.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file.push_back(static_cast<char>(v >> (8 * i)));
        }
    };
    // The file size: 14 + 40 bytes of headers, 8 for a palette of two entries, and 300 rows of 8
    // bytes, 2462 in all. A row has 5 pixels and is padded to a multiple of four.
    put(14 + 40 + 8 + 8 * 300, 4);
    put(0, 4);
    // The pixels start at byte 62, right after the two palette entries.
    put(14 + 40 + 8, 4);
    put(40, 4);
    put(5, 4);
    // A positive height stores the rows from the bottom up, which makes the last row in the file
    // the top one.
    put(300, 4);
    put(1, 2);
    put(8, 2);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    put(2, 4);
    put(0, 4);
    put(0x000000FF, 4); // red
    put(0x00FF0000, 4); // blue
    for (int row = 0; row < 300; ++row) {
        for (int x = 0; x < 8; ++x) {
            // Index 7 is beyond the two palette entries. It stands at x = 2, inside the 5 real
            // pixels; in the padding from x = 5 on it would be no damage.
            file.push_back(static_cast<char>(row == 299 && x == 2 ? 7 : 0));
        }
    }
    dir.write("damaged.bmp", file);
    dir.write("out.bmp", "the old output");

    const Defaults defaults;
    const cli::RenderSetup setup{&defaults.settings, nullptr, true, false, 1u, 2, {}, {}, {}};
    const cli::RenderJob job{dir.file("damaged.bmp"), dir.file("out.bmp"), true, {}};
    // The low-level call reports damage by throwing, while renderOne below turns the same error
    // into a result with a message.
    EXPECT_THROW(cli::renderInBands(job, setup, {}, 2), tessellon::Error);
    EXPECT_EQ(dir.read("out.bmp"), "the old output");
    const cli::JobResult result = cli::renderOne(job, setup);
    EXPECT_EQ(result.outcome, cli::JobResult::Outcome::Failed);
    EXPECT_EQ(result.message, "Bitmap image is not valid");
    EXPECT_EQ(dir.read("out.bmp"), "the old output");
    // The two entries are damaged.bmp and out.bmp.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no temporary file left";
}

// A damaged PNG map or depth picture fails the job with the whole path's message, into either
// kind (a BMP's rows placed from its end), in either pass, and leaves the old output; one damaged
// only past its last row (the checksum of the chunk that holds it, which no reader reads) is
// written as the whole path writes it.
TEST(BandPipeline, ADamagedPngGivesTheWholePathsMessageOrItsPicture) {
    TempDir dir;
    const Defaults defaults;
    testsupport::PngLayout layout;
    layout.width = 120;
    layout.height = 400;
    // Chunks of 100 bytes split the image data so that there is one in the middle to damage, with
    // good rows before it.
    layout.idatBytes = 100;
    const std::vector<std::uint8_t> good = testsupport::pngFile(layout, [](std::uint32_t x, std::uint32_t y, int c) {
        return (x / 7 + y / 5 + static_cast<std::uint32_t>(c)) % 3 * 100;
    });
    // The offsets of the IDAT chunks' length fields.
    auto be32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
        // PNG stores its numbers with the high byte first.
        return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
               b[at + 3];
    };
    std::vector<std::size_t> idats;
    // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte checksum, so the next one begins 12 bytes plus the length further on.
    for (std::size_t at = 8; at + 12 <= good.size(); at += 12 + be32(good, at)) {
        if (std::equal(good.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       good.begin() + static_cast<std::ptrdiff_t>(at + 8),
                       "IDAT")) {
            idats.push_back(at);
        }
    }
    // With five chunks or more, the middle one has others on both sides, so the damage lies
    // neither at the start nor at the end of the data.
    ASSERT_GT(idats.size(), 4u);
    std::vector<std::uint8_t> middle = good;
    // The checksum follows the 8 bytes of length and type and the data itself. Flipping one bit
    // leaves the data intact and makes only the check fail.
    middle[idats[idats.size() / 2] + 8 + be32(good, idats[idats.size() / 2])] ^= 1; // a checksum
    writeBytes(dir.file("middle.png"), middle);
    // One chunk of image data, its checksum damaged.
    layout.idatBytes = 1 << 20;
    std::vector<std::uint8_t> last = testsupport::pngFile(layout, [](std::uint32_t x, std::uint32_t y, int c) {
        return (x / 7 + y / 5 + static_cast<std::uint32_t>(c)) % 3 * 100;
    });
    // Finds the single IDAT chunk. The loop has no end test, so it relies on the file having one.
    std::size_t idat = 8;
    while (!std::equal(last.begin() + static_cast<std::ptrdiff_t>(idat + 4),
                       last.begin() + static_cast<std::ptrdiff_t>(idat + 8),
                       "IDAT")) {
        idat += 12 + be32(last, idat);
    }
    last[idat + 8 + be32(last, idat)] ^= 1;
    writeBytes(dir.file("last.png"), last);

    for (const bool full : {false, true}) {
        for (const char* output : {"out.bmp", "out.png"}) {
            SCOPED_TRACE(std::string(output) + (full ? ", full depth" : ", sixteen colours"));
            cli::RenderSetup setup{&defaults.settings, nullptr, true, false, 3u, 0, {}, {}, {}};
            if (full) {
                setup.fullDepth = engine::FullDepthOptions{};
            }
            // Takes the message from the whole path itself, so the comparison with the streamed
            // job below follows it if the wording changes.
            const std::string whole =
                testsupport::errorOf([&] { wholePath(dir.file("middle.png"), setup, dir.file(output)); });
            EXPECT_EQ(whole, "PNG image is not valid");
            // Written only now, after the whole path has been tried on the same file name, so the
            // old content is known before the streamed job starts.
            dir.write(output, "the old output");
            const cli::RenderJob job{dir.file("middle.png"), dir.file(output), true, {}};
            EXPECT_THROW(cli::renderInBands(job, setup, {}, 3), tessellon::Error);
            EXPECT_EQ(dir.read(output), "the old output");
            const cli::JobResult result = cli::renderOne(job, setup);
            EXPECT_EQ(result.outcome, cli::JobResult::Outcome::Failed);
            // Whichever path renderOne takes on the way, the user has to see the message of the
            // whole path.
            EXPECT_EQ(result.message, whole);
            EXPECT_EQ(dir.read(output), "the old output");

            const std::string expected =
                wholePath(dir.file("last.png"), setup, dir.file(std::string("whole-") + output));
            EXPECT_EQ(cli::renderOne({dir.file("last.png"), dir.file(output), true, {}}, setup).outcome,
                      cli::JobResult::Outcome::Written);
            EXPECT_TRUE(dir.read(output) == expected);
        }
    }
}

// An output that cannot be written (a folder in its place, a disk that fills while it is written)
// fails the streamed job with the reason, once: the job is not rendered again in place, holding the
// whole picture, only to fail the same way.
TEST(BandPipeline, AnOutputThatCannotBeWrittenFailsTheStreamedJobOnceAndSaysWhy) {
    TempDir dir;
    const Bitmap depth = mixedDepths(300, 200); // a BMP of 180 KB
    platform::Picture::fromBitmap(depth).save(dir.file("in.bmp"));
    platform::Picture::fromBitmap(depth).save(dir.file("in.png")); // its rows placed into a BMP
    const Defaults defaults;
    const cli::RenderSetup setup{&defaults.settings, nullptr, true, false, 5u, 1, {}, {}, {}};
    std::filesystem::create_directory(dir.file("folder.bmp"));
    for (const char* input : {"in.bmp", "in.png"}) {
        SCOPED_TRACE(input);
        // The first report of a render is 1 percent, so counting the ones counts how often a
        // render was started.
        int starts = 0;
        const cli::JobResult result = cli::renderOne(
            {dir.file(input), dir.file("folder.bmp"), true, {}}, setup, [&](int p) { starts += p == 1 ? 1 : 0; });
        EXPECT_EQ(result.outcome, cli::JobResult::Outcome::Failed);
        EXPECT_EQ(result.message, "Cannot create file " + dir.file("folder.bmp"));
        EXPECT_EQ(starts, 0) << "refused before a row was rendered, and not rendered in place";
        // The mount and the render happen in a child process. It reports by text: empty means
        // passed, and anything else is either a reason to skip or what went wrong.
        const testsupport::ChildReport report = testsupport::inChild([&]() -> std::string {
            const std::string full = dir.file("full");
            std::filesystem::create_directory(full);
            // 64 KB is less than the 180 KB of the output, so the file can be created and the
            // space runs out while it is being written.
            if (std::string skip = testsupport::mountSmallFileSystem(full, 64 * 1024); !skip.empty()) {
                return skip;
            }
            // On the small file system itself, so the limit applies to this job and not to the
            // inputs, which stay outside it.
            const std::string output = full + "/out.bmp";
            int starts = 0;
            const cli::JobResult result =
                cli::renderOne({dir.file(input), output, true, {}}, setup, [&](int p) { starts += p == 1 ? 1 : 0; });
            if (result.outcome != cli::JobResult::Outcome::Failed) {
                return "the job did not fail";
            }
            if (result.message != "Cannot create file " + output + ": No space left on device") {
                return "the job failed with '" + result.message + "'";
            }
            // 0 would mean the job was refused before it began, and 2 that it was rendered again
            // after the disk was full.
            if (starts != 1) {
                return "rendered " + std::to_string(starts) + " times";
            }
            // The folder has to be empty again, so neither a partial output nor a temporary file
            // may stay behind.
            if (std::distance(std::filesystem::directory_iterator(full), {}) != 0) {
                return "a file was left behind";
            }
            return {};
        });
        // Without the small file system the case cannot be tested; skipping ends the test here, so
        // a second input is not tried.
        if (report.skipped()) {
            GTEST_SKIP() << report.text;
        }
        EXPECT_TRUE(report.passed()) << report.text;
    }
}

// A pattern that cannot be saved fails the job once its stereogram is written, and never sends the
// job to be rendered a second time, whichever way it was rendered; one that would be empty fails
// it before anything is read or written.
TEST(BandPipeline, APatternThatCannotBeSavedFailsTheJobWithoutASecondRender) {
    TempDir dir;
    const Defaults defaults;
    const Bitmap depth = mixedDepths(40, 30);
    platform::Picture::fromBitmap(depth).save(dir.file("in.bmp"));
    // A plain file takes the place of the folder in plain/pattern.bmp, so creating the pattern
    // fails whatever rights the test runs with.
    dir.write("plain", "a file where a folder should be");
    const cli::RenderSetup setup{&defaults.settings, nullptr, true, false, 5u, 1, {}, {}, {}};
    const std::string expected = inPlace(depth, setup).picture;
    for (const char* output : {"out.bmp", "out.png"}) { // in bands, and whole
        SCOPED_TRACE(output);
        const cli::RenderJob job{dir.file("in.bmp"), dir.file(output), true, dir.file("plain/pattern.bmp")};
        int starts = 0;
        const cli::JobResult result = cli::renderOne(job, setup, [&](int percent) { starts += percent == 1 ? 1 : 0; });
        EXPECT_EQ(result.outcome, cli::JobResult::Outcome::Failed);
        EXPECT_EQ(result.message, "Cannot create file " + dir.file("plain/pattern.bmp"));
        EXPECT_EQ(starts, 1) << "rendered once";
        // The stereogram stays although the job counts as failed. The second round compares the
        // pixels of the PNG with the BMP of the first, as the bytes of the two formats differ.
        EXPECT_TRUE(platform::Picture::load(dir.file(output)).bitmap() ==
                    platform::Picture::load(dir.file("out.bmp")).bitmap());
    }
    // Ties the BMP, and through the comparison above the PNG, to the reference run.
    EXPECT_TRUE(dir.read("out.bmp") == expected);

    // Three widths that leave no columns: zero, a negative one, and a fraction below one that
    // becomes 0.
    for (const char* width : {"0", "-3", "0.9"}) {
        SCOPED_TRACE(width);
        engine::GenerationSettings narrow;
        // Works on a copy, so that the narrow width does not reach the shared defaults.
        cli::copySettings(defaults.settings, narrow);
        narrow.setText(engine::Box::PatternWidth, width);
        const cli::RenderSetup narrowSetup{&narrow, nullptr, true, false, 5u, 1, {}, {}, {}};
        const cli::RenderJob job{dir.file("in.bmp"), dir.file("narrow.bmp"), true, dir.file("narrow-pattern.bmp")};
        int progress = 0;
        const cli::JobResult result = cli::renderOne(job, narrowSetup, [&](int) { ++progress; });
        EXPECT_EQ(result.outcome, cli::JobResult::Outcome::Failed);
        // The message gives the number as it was read: -3 stays -3, while both "0" and "0.9"
        // appear as 0.
        EXPECT_EQ(result.message,
                  std::string("Cannot save an empty picture: the pattern width is ") + (width[0] == '-' ? "-3" : "0"));
        // No report at all means that the width was checked before the render started.
        EXPECT_EQ(progress, 0);
        EXPECT_FALSE(std::filesystem::exists(dir.file("narrow.bmp")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("narrow-pattern.bmp")));
    }
}

// Runs the real program on each damaged picture, so the exit status, the text on standard error
// and the memory are those a user would get.
TEST(RenderCommand, DamagedPicturesEndInTheirMessageInModestMemory) {
    TempDir dir;
    for (const testsupport::DamagedPicture& d : testsupport::kDamagedPictures) {
        SCOPED_TRACE(d.file);
        const std::string input = TESSELLON_TEST_DATA "/damaged/" + std::string(d.file);
        // The single quotes keep paths with spaces in one piece for the shell. Standard error goes
        // to a file to be compared, and standard input is empty, so the program cannot wait for a
        // terminal.
        const std::string command = "'" TESSELLON_RENDER_PATH "' '" + input + "' -o '" + dir.file("out.bmp") +
                                    "' --quiet 2>'" + dir.file("err") + "' </dev/null";
        const int raw = std::system(command.c_str());
        // A run that did not exit normally counts as -1, so a crash is not mistaken for the
        // orderly refusal with status 1.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        // The comparison covers all of standard error, so a warning beside the one expected line
        // fails too.
        EXPECT_EQ(dir.read("err"), "tessellon-render: " + input + ": " + std::string(d.message) + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    }
    // Read after the loop, when std::system has waited for its children; only children that were
    // waited for are counted.
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // The value is the peak of the largest single child and not a sum, and Linux gives it in
    // kilobytes, so the limit is 256 MB. It covers all children of this test process, those of
    // earlier tests included.
    EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "kilobytes at the peak of the largest run";
}
