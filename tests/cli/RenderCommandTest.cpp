/*
 * Runs the render command as a separate process and checks its exit status, its messages and the
 * files it leaves. A typical test puts its inputs into its own temporary folder, calls render with
 * an argument list, then loads the outputs and compares them pixel by pixel or byte by byte. What
 * the pixels should be comes either from a small model of the random pattern kept here or from the
 * engine run in process on the same input, with the same settings and seed. The two sides must
 * therefore be kept in step: an option changed in the arguments needs the matching change in the
 * in-process run.
 */
#include "engine/BitmapHost.h"
#include "engine/FullDepth.h"
#include "engine/GreyDepth.h"
#include "engine/RunControl.h"
#include "engine/SettingsModel.h"
#include "platform/io/Picture.h"
#include "state/SettingsFile.h"
#include "tests/cli/RunRender.h"
#include "tests/state/TempDir.h"

#include "tests/support/SettingsFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/wait.h>

using namespace tessellon;
using engine::Bitmap;
using engine::TColor;
using testsupport::commandLine;
using testsupport::kDefaultsFile;
using testsupport::render;
using testsupport::Result;
using testsupport::TempDir;

namespace {

// Runs the program once for each argument list, all at the same time, and waits for them all.
std::vector<Result> renderTogether(const std::vector<std::vector<std::string>>& argLists) {
    // Holds three files for each run, numbered by its place in argLists, so that runs going on at
    // once do not mix their output. It has to live until the results are read.
    TempDir logs;
    std::string command;
    for (std::size_t i = 0; i < argLists.size(); ++i) {
        const std::string n = std::to_string(i);
        // Each run is a subshell put in the background. Its exit status goes to a file because the
        // status of the whole shell command would not tell the runs apart. The paths stand in
        // single quotes, so they may have spaces but no single quote.
        command.append("(")
            .append(commandLine(argLists[i]))
            .append(" >'")
            .append(logs.file("out" + n))
            .append("' 2>'")
            .append(logs.file("err" + n))
            .append("' </dev/null; echo $? >'")
            .append(logs.file("status" + n))
            .append("') & ");
    }
    // The shell's wait returns once all the background subshells have ended, so the status files
    // are complete when std::system returns.
    command += "wait";
    std::system(command.c_str());
    std::vector<Result> results;
    for (std::size_t i = 0; i < argLists.size(); ++i) {
        const std::string n = std::to_string(i);
        const std::string status = logs.read("status" + n);
        // An empty status means that the run left none; it becomes -1, since std::stoi throws on
        // an empty string. The results keep the order of argLists.
        results.push_back({status.empty() ? -1 : std::stoi(status), logs.read("out" + n), logs.read("err" + n)});
    }
    return results;
}

// The names in a folder, sorted, with their bytes.
std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
    // The iterator gives entries in no fixed order; the map sorts them by name, so two folders can
    // be compared directly with ==. Subfolders are not entered.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = TempDir::readFile(entry.path().string());
    }
    return files;
}

void save(const Bitmap& bitmap, const std::string& path) {
    platform::Picture::fromBitmap(bitmap).save(path);
}
Bitmap load(const std::string& path) {
    return platform::Picture::load(path).bitmap();
}

// A depth picture: white (depth 0) around a red square and a black bar (depth 6 by default).
Bitmap shapes(int w = 64, int h = 24) {
    // The shapes stay at fixed coordinates whatever the size: the square covers columns 20 to 39
    // and rows 4 to 19, the bar columns 45 to 59 and rows 10 to 13. In a 40 x 10 picture the bar
    // lies wholly outside and the square is cut off after row 9.
    Bitmap b(w, h);
    for (int y = 4; y < 20; ++y) {
        for (int x = 20; x < 40; ++x) {
            b.setPixel(x, y, engine::clRed);
        }
    }
    for (int y = 10; y < 14; ++y) {
        for (int x = 45; x < 60; ++x) {
            b.setPixel(x, y, engine::clBlack);
        }
    }
    return b;
}

// The random strip a run draws with the default palette (Blue, Aqua, White, Black), from the
// generator's definition: s <- s * 22695477 + 1, draw = (s >> 16) & 0x7FFF, one draw per pixel.
Bitmap expectedPattern(std::uint32_t seed, int width, int height) {
    // The order matters, since a draw modulo 4 is an index into this array.
    const TColor palette[] = {engine::clBlue, engine::clAqua, engine::clWhite, engine::clBlack};
    Bitmap p(width, height);
    std::uint32_t s = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The state moves on before the draw, and the unsigned product wraps modulo 2^32 as
            // the generator needs. With seed 7 the first state is 7 * 22695477 + 1 = 158868340;
            // shifted right by 16 it is 2424, and 2424 % 4 = 0 gives Blue at (0, 0). Pixels must
            // be visited row by row, or the draws land in other places.
            s = s * 22695477u + 1u;
            p.setPixel(x, y, palette[((s >> 16) & 0x7FFFu) % 4]);
        }
    }
    return p;
}

} // namespace

// With no depth anywhere, each pixel equals the one a strip width to its left, so the whole output
// follows from the first 30 columns.
TEST(RenderCommand, AFlatPictureGivesTheSeededPatternRepeated) {
    TempDir dir;
    save(Bitmap(70, 12), dir.file("flat.bmp"));
    const auto r = render({dir.file("flat.bmp"),
                           "-o",
                           dir.file("out.bmp"),
                           "--seed",
                           "7",
                           "--save-pattern",
                           dir.file("pattern.bmp"),
                           "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The strip is as wide as the default pattern width, 30, and as high as the picture, 12. A
    // different height would not move the draws, as they run along the rows.
    const Bitmap pattern = expectedPattern(7, 30, 12);
    EXPECT_EQ(load(dir.file("pattern.bmp")), pattern);
    const Bitmap out = load(dir.file("out.bmp"));
    // An assertion that stops the test, because the loop below reads up to column 69.
    ASSERT_EQ(out.width(), 70);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 70; ++x) {
            // Column 65, for example, must show pattern column 5. The assertion stops at the first
            // difference instead of reporting hundreds.
            ASSERT_EQ(out.pixel(x, y), pattern.pixel(x % 30, y)) << x << "," << y;
        }
    }
}

// Checks the output twice: against the engine, which shows that the command passes picture,
// settings and seed on unchanged, and against the rule of a stereogram, which does not depend on
// the engine's own result.
TEST(RenderCommand, AShapedPictureMatchesTheEngineRunInProcess) {
    TempDir dir;
    const Bitmap depth = shapes();
    save(depth, dir.file("shapes.bmp"));
    const auto r = render({dir.file("shapes.bmp"), "-o", dir.file("out.bmp"), "--seed", "12345"});
    ASSERT_EQ(r.status, 0) << r.err;

    engine::BitmapHost host;
    // The run replaces the host's picture with the stereogram, so the depth picture is copied in
    // and the separate copy is kept for the link check below.
    host.picture() = depth;
    engine::GenerationSettings settings;
    settings.presetDotChoices();
    // The seed comes from a callable; a constant one stands in for --seed 12345.
    engine::RunControl run(host, settings, [] { return 12345u; });
    run.go2Click();
    const Bitmap out = load(dir.file("out.bmp"));
    EXPECT_EQ(out, host.picture());

    // And it is a stereogram: right of the first strip, each pixel repeats the one a strip width
    // minus its depth to the left.
    int linked = 0;
    // The depth of output column x is read one column to the right, which is why the loop ends a
    // column before the edge. In row 5, x = 25 looks at column 26, which is red: d = 6, 25 + 6 =
    // 31 reaches past the strip, and the pixel must equal column 1. At x = 40 the depth is 0 and
    // the partner is column 10.
    for (int y = 0; y < depth.height(); ++y) {
        for (int x = 0; x + 1 < depth.width(); ++x) {
            const int d = depth.pixel(x + 1, y) == engine::clWhite ? 0 : 6;
            if (x + d >= 30) {
                ASSERT_EQ(out.pixel(x, y), out.pixel(x + d - 30, y)) << x << "," << y;
                ++linked;
            }
        }
    }
    // Shows that the loop really compared something. The shapes give 888 links: 8 rows without the
    // square have 33 each, the 16 rows with it have 39.
    EXPECT_GT(linked, 700);
}

TEST(RenderCommand, UsesAGivenPatternTiledOrNotAndDrawsWidthDots) {
    TempDir dir;
    Bitmap pattern(10, 5, engine::clBlack);
    // A single red pixel on black makes the place of every copy of the pattern visible.
    pattern.setPixel(3, 2, engine::clRed);
    save(pattern, dir.file("pattern.bmp"));
    save(Bitmap(40, 20), dir.file("flat.bmp"));

    ASSERT_EQ(render({dir.file("flat.bmp"), "-o", dir.file("tiled.bmp"), "--pattern", dir.file("pattern.bmp")}).status,
              0);
    const Bitmap tiled = load(dir.file("tiled.bmp"));
    EXPECT_EQ(tiled.pixel(33, 17), engine::clRed); // (33 mod 10, 17 mod 5)
    EXPECT_EQ(tiled.pixel(34, 17), engine::clBlack);

    ASSERT_EQ(render({dir.file("flat.bmp"),
                      "-o",
                      dir.file("untiled.bmp"),
                      "--pattern",
                      dir.file("pattern.bmp"),
                      "--no-tile",
                      "--width-dots"})
                  .status,
              0);
    const Bitmap untiled = load(dir.file("untiled.bmp"));
    // Without tiling the pattern still repeats across the picture, as 33 mod 10 = 3, but not
    // downwards.
    EXPECT_EQ(untiled.pixel(33, 2), engine::clRed);
    EXPECT_EQ(untiled.pixel(33, 17), engine::clBlack); // below the pattern: black
    // White 8 x 8 dots from row 8, one pattern width setting (30, whatever pattern is used) apart:
    // x = 20 - 15 - 4 = 1 and x = 15 + 20 - 4 = 31.
    for (auto [x, y] : {std::pair{1, 8}, {8, 15}, {31, 8}, {38, 15}}) {
        // Two opposite corners of each dot: the first covers columns 1 to 8, the second columns 31
        // to 38, both rows 8 to 15.
        EXPECT_EQ(untiled.pixel(x, y), engine::clWhite) << x << "," << y;
    }
    // Points one pixel outside the dots: on all four sides of the first, and left and right of the
    // second. Together with the corners they fix the dots' size and position.
    for (auto [x, y] : {std::pair{0, 8}, {9, 8}, {1, 7}, {1, 16}, {30, 8}, {39, 8}}) {
        EXPECT_EQ(untiled.pixel(x, y), engine::clBlack) << x << "," << y;
    }
}

TEST(RenderCommand, WritesTheSettingsInForce) {
    TempDir dir;
    // Writing settings is a complete run by itself; no picture has to be given.
    auto r = render({"--write-settings", dir.file("defaults.kvf")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("defaults.kvf"), kDefaultsFile);

    std::string mine = kDefaultsFile;
    // The text to find must be in the defaults: if it were not, find would give npos and replace
    // would throw std::out_of_range. The new text has the same length, and the rest of the file
    // stays as it was, so the copy can be compared byte for byte.
    mine.replace(mine.find("5 30 6"), 6, "5 45 2"); // pattern width 45, red depth 2
    dir.write("mine.oxl", mine);
    r = render({"--settings", dir.file("mine.oxl"), "--write-settings", dir.file("copy.oxl")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("copy.oxl"), mine);

    dir.write("newer.oxl", "Format2.0 1 1 1");
    r = render({"--settings", dir.file("newer.oxl"), "--write-settings", dir.file("never.oxl")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("newer.oxl: its header is not one this version reads"), std::string::npos) << r.err;
    // The four are defaults.kvf, mine.oxl, copy.oxl and newer.oxl; a refused settings file must
    // not lead to never.oxl being written.
    EXPECT_EQ(dir.entryCount(), 4);

    // A folder with the output's name makes the save itself fail, which counts as a failed file,
    // status 1, and not as bad usage.
    std::filesystem::create_directory(dir.path() / "folder");
    r = render({"--write-settings", dir.file("folder")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unable to save settings to file."), std::string::npos) << r.err;
}

// A picture's first word ("BM...") sorts before the header, so the reader takes it for one; that
// no value follows tells it is no settings file.
TEST(RenderCommand, AFileThatGivesNoSettingIsAnError) {
    TempDir dir;
    save(shapes(), dir.file("depth.bmp"));
    dir.write("words.oxl", "Format1.0 none of these are numbers");
    // The picture serves as depth input and as settings file at once, so the input is good and the
    // settings are the sole cause of the failure.
    for (const char* settings : {"depth.bmp", "words.oxl"}) {
        // Run with and without --quiet, because that option may silence notes but not errors.
        for (bool quiet : {false, true}) {
            std::vector<std::string> args{
                dir.file("depth.bmp"), "-o", dir.file("out.bmp"), "--settings", dir.file(settings)};
            if (quiet) {
                args.push_back("--quiet");
            }
            const auto r = render(args);
            EXPECT_EQ(r.status, 1) << settings;
            EXPECT_NE(r.err.find(std::string(settings) + ": not a settings file: no value could be read from it"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
        }
    }
}

TEST(RenderCommand, CreatesTheFolderOfEveryOutput) {
    TempDir dir;
    save(shapes(), dir.file("depth.bmp"));
    const auto r = render({dir.file("depth.bmp"),
                           "-o",
                           dir.file("new/out.jpg"),
                           "--save-pattern",
                           dir.file("patterns/p.bmp"),
                           "--write-settings",
                           dir.file("settings/s.oxl"),
                           "--seed",
                           "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The extension chose the format. JPEG is lossy, so the kind is checked and not the pixels.
    EXPECT_EQ(platform::Picture::load(dir.file("new/out.jpg")).kind(), platform::PictureKind::Jpeg);
    EXPECT_EQ(load(dir.file("patterns/p.bmp")).height(), 24);
    // The seed given on the command line leaves no trace in the settings file, which still equals
    // the defaults.
    EXPECT_EQ(dir.read("settings/s.oxl"), kDefaultsFile);

    // A file where the folder should be: the output fails and says which folder.
    dir.write("plain", "x");
    const auto blocked = render({dir.file("depth.bmp"), "-o", dir.file("plain/out.bmp")});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("Cannot create " + dir.file("plain")), std::string::npos) << blocked.err;
}

// Status 2 means that the command line could not be used, 1 that a file failed, and 0 success.
// Scripts can rely on the difference, so a new kind of error has to be put in the right group.
TEST(RenderCommand, ExitStatusTellsBadUsageFromFailedFiles) {
    TempDir dir;
    auto r = render({"--seed", "minus-one", "x.bmp", "-o", "y.bmp"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--seed"), std::string::npos) << r.err;
    // No arguments at all is bad usage, while asking for help succeeds and prints to standard
    // output.
    EXPECT_EQ(render({}).status, 2);
    r = render({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--prefix"), std::string::npos);

    r = render({dir.file("missing.bmp"), "-o", dir.file("out.bmp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot open file " + dir.file("missing.bmp")), std::string::npos) << r.err;
    // The failed run must leave nothing behind, not even an empty output.
    EXPECT_EQ(dir.entryCount(), 0);
}

TEST(RenderCommand, NamesABatchAndSkipsExistingFilesUnlessTold) {
    TempDir dir;
    // Two widths, 40 and 50, let the checks below tell which input went to which output name.
    save(shapes(40, 10), dir.file("a.bmp"));
    save(Bitmap(40, 10), dir.file("b.bmp"));
    save(shapes(50, 12), dir.file("c.bmp"));
    const std::string prefix = dir.file("made/here/img");
    std::filesystem::create_directories(dir.path() / "made" / "here");
    const std::string oldBytes = "not a picture";
    dir.write("made/here/img000.bmp", oldBytes);

    // Counters -1, 0, 1, 2; the output for counter 0 exists already.
    const std::vector<std::string> inputs{
        dir.file("a.bmp"), dir.file("b.bmp"), dir.file("missing.bmp"), dir.file("c.bmp")};
    auto args = inputs;
    // The counter is padded to three characters with its sign included: -1 becomes -01 and 0
    // becomes 000.
    for (const char* a : {"--prefix", prefix.c_str(), "--start", "-1", "--seed", "9"}) {
        args.push_back(a);
    }
    auto r = render(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.bmp: Cannot open file"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("img000.bmp: File NOT saved. Already exists."), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("made/here/img000.bmp"), oldBytes);
    // The missing input still uses up counter 1: no 001 is written, and c.bmp keeps counter 2
    // instead of moving up.
    EXPECT_FALSE(std::filesystem::exists(prefix + "001.bmp"));
    EXPECT_EQ(load(prefix + "-01.bmp").width(), 40);
    EXPECT_EQ(load(prefix + "002.bmp").width(), 50);

    // The same arguments are used again with two more, so the files of the first run now exist and
    // have to be replaced.
    args.push_back("--overwrite");
    args.push_back("--quiet");
    r = render(args);
    // The status stays 1, since missing.bmp is still missing; --overwrite affects outputs alone.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Counter 0 belongs to b.bmp, the flat picture. This load would fail on the old bytes, so it
    // also shows that the file was replaced.
    const Bitmap flat = load(prefix + "000.bmp");
    const Bitmap shaped = load(prefix + "-01.bmp");
    // Every picture of the batch is seeded alike: left of the shapes both show the same strip.
    const Bitmap pattern = expectedPattern(9, 30, 10);
    for (int y = 0; y < 10; ++y) {
        // 18 stops short of the square, which starts at column 20, even though the depth is read
        // one column ahead.
        for (int x = 0; x < 18; ++x) {
            ASSERT_EQ(flat.pixel(x, y), pattern.pixel(x, y)) << x << "," << y;
            ASSERT_EQ(shaped.pixel(x, y), pattern.pixel(x, y)) << x << "," << y;
        }
    }
}

TEST(RenderCommand, ReadsAndWritesPng) {
    TempDir dir;
    // The same picture in both formats, so any difference between the outputs would come from
    // reading or writing PNG.
    save(shapes(), dir.file("shapes.png"));
    save(shapes(), dir.file("shapes.bmp"));
    ASSERT_EQ(render({dir.file("shapes.png"),
                      "-o",
                      dir.file("out.png"),
                      "--seed",
                      "5",
                      "--save-pattern",
                      dir.file("pattern.png")})
                  .status,
              0);
    ASSERT_EQ(render({dir.file("shapes.bmp"), "-o", dir.file("out.bmp"), "--seed", "5"}).status, 0);
    // A PNG file starts with a byte that is not text, followed by the letters PNG; hence the
    // offset of 1.
    EXPECT_EQ(dir.read("out.png").substr(1, 3), "PNG");
    EXPECT_EQ(dir.read("pattern.png").substr(1, 3), "PNG");
    EXPECT_EQ(load(dir.file("out.png")), load(dir.file("out.bmp")));

    // Any level gives the same pixels; level 0 stores them.
    ASSERT_EQ(render({dir.file("shapes.bmp"), "-o", dir.file("stored.png"), "--seed", "5", "--png-level", "0"}).status,
              0);
    EXPECT_EQ(load(dir.file("stored.png")), load(dir.file("out.bmp")));
    // Equal pixels alone would not show that the level was used. Stored data must be more than
    // three times as large as the default level's.
    EXPECT_GT(dir.read("stored.png").size(), 3 * dir.read("out.png").size());
}

// The chunk types of a PNG file, in order.
std::vector<std::string> pngChunks(const std::string& file) {
    std::vector<std::string> types;
    // Starts after the 8-byte signature. A chunk takes 12 bytes besides its data: length, type and
    // checksum, 4 each. IHDR has 13 bytes of data, so the chunk after it starts at 8 + 12 + 13 =
    // 33. Fewer than 12 bytes left over end the walk.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        // The step through unsigned char keeps bytes of 0x80 and above from being sign-extended,
        // which would spoil the length put together below.
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(file[i]));
        };
        const std::uint32_t length = (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
        types.push_back(file.substr(at + 4, 4));
        at += 12 + length;
    }
    return types;
}

// Reads four bytes with the lowest first, as BMP stores its numbers, by starting from the last
// one: 01 02 00 00 gives 0x0201. The caller must make sure that at + 4 is within the file.
std::uint32_t le32At(const std::string& file, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

TEST(RenderCommand, PngAndBmpOfAStereogramClaimTheSameResolutionNone) {
    TempDir dir;
    save(shapes(), dir.file("shapes.bmp"));
    ASSERT_EQ(render({dir.file("shapes.bmp"), "-o", dir.file("out.png"), "--seed", "5"}).status, 0);
    ASSERT_EQ(render({dir.file("shapes.bmp"), "-o", dir.file("out.bmp"), "--seed", "5"}).status, 0);
    const std::string bmp = dir.read("out.bmp");
    // 54 bytes are the BMP file header (14) and info header (40); the two resolution fields read
    // below lie inside them.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(le32At(bmp, 38), 0u) << "horizontal pixels per metre";
    EXPECT_EQ(le32At(bmp, 42), 0u) << "vertical pixels per metre";
    // The whole list is compared, so a picture whose data were split into several IDAT chunks
    // would fail here too.
    EXPECT_EQ(pngChunks(dir.read("out.png")), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}))
        << "no pHYs chunk, nor any other that a viewer would apply";
}

// Libraries that read pictures may print lines of their own. Comparing the whole of standard
// error, not searching in it, makes one such extra line fail the test.
TEST(RenderCommand, OnlyItsOwnMessagesReachTheTerminal) {
    TempDir dir;
    save(shapes(), dir.file("shapes.png"));
    const std::string good = dir.read("shapes.png");
    const auto write = [&](const std::string& name, const std::string& bytes) {
        // The stream is a temporary, destroyed at the end of this statement; the bytes are thus
        // written out and the file closed before the command opens it.
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
        return dir.file(name);
    };
    // An icon whose only entry lies 4 GB into the file: Qt's reader says so on its own.
    std::string icon("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x28\0\0\0\xF0\xFF\xFF\xFF", 22);
    // The explicit length 22 above is needed because the literal starts with a zero byte and would
    // otherwise give an empty string. The 64 zeros leave the file far shorter than the offset its
    // entry names.
    icon.append(64, '\0');
    // A checksum wrong in the image data (the picture fails), and in a text chunk before it (the
    // chunk is skipped and the picture loads): libpng has a line for each.
    std::string badImageCrc = good;
    // Index 41 is the first byte of image data when IDAT follows IHDR: 8 of signature, 25 for the
    // IHDR chunk, 8 for the length and type of the next. Flipping its bits leaves the stored
    // checksum wrong.
    badImageCrc[8 + 25 + 8] = static_cast<char>(badImageCrc[8 + 25 + 8] ^ 0xFF);
    std::string badTextCrc = good;
    // Goes in between IHDR and the next chunk. The 13 bytes are a length of 1, the type, one byte
    // of text and a checksum of zeros that does not match.
    badTextCrc.insert(8 + 25, std::string("\0\0\0\1tEXta\0\0\0\0", 13));
    struct Case {
        std::string input;
        int status;
        std::string message;
    };
    // The list writes each damaged file as it is built and keeps the full path, which the expected
    // message repeats.
    const std::vector<Case> cases = {
        {write("far.ico", icon), 1, "Icon image is not valid"},
        {write("bad-image-crc.png", badImageCrc), 1, "PNG image is not valid"},
        {write("bad-text-crc.png", badTextCrc), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Result r = render({c.input, "-o", dir.file("out.bmp"), "--quiet"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.message.empty() ? "" : "tessellon-render: " + c.input + ": " + c.message + "\n");
    }
}

TEST(RenderCommand, GreyDepthMapsBecomeDepthPicturesAndTheirDepths) {
    TempDir dir;
    // A grey ramp, dark at the left, as a grey depth map.
    Bitmap ramp(256, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Multiplying by 0x010101 puts the same value into all three channels: x = 0x80 gives
            // 0x808080. Each of the 256 greys appears once per row.
            ramp.setPixel(x, y, static_cast<TColor>(x) * 0x010101u);
        }
    }
    save(ramp, dir.file("ramp.png"));
    const auto r = render({dir.file("ramp.png"),
                           "-o",
                           dir.file("out.png"),
                           "--seed",
                           "77",
                           "--grey-depth",
                           "--levels",
                           "4",
                           "--near",
                           "9",
                           "--write-settings",
                           dir.file("used.oxl")});
    ASSERT_EQ(r.status, 0) << r.err;

    // The same in process: the conversion, its depths in the settings, a run with the seed.
    engine::GreyDepthOptions options;
    // These must match --levels 4 and --near 9 above; the far depth is left at its default on both
    // sides.
    options.levels = 4;
    options.nearDepth = 9;
    engine::BitmapHost host;
    host.picture() = engine::quantiseGrey(engine::greyFromColors(ramp), options);
    engine::GenerationSettings settings;
    settings.presetDotChoices();
    // The conversion yields a picture of a few colours, and the settings say what depth each
    // colour has. The depths must therefore be set before the run starts.
    engine::applyLevelDepths(settings, engine::levelDepths(options));
    engine::RunControl run(host, settings, [] { return 77u; });
    run.go2Click();
    EXPECT_EQ(load(dir.file("out.png")), host.picture());

    // The settings written hold the levels' depths.
    engine::GenerationSettings written;
    engine::SettingsModel model(written);
    // The model fills the settings object it was built on, so the values are read from written
    // afterwards.
    state::LoadSettingsFile(dir.file("used.oxl"), model);
    EXPECT_EQ(written.captureDepths(), settings.captureDepths());
    // By default white is near and black is far, so these two boxes hold the ends of the range:
    // --near 9 and the default far depth 0.
    EXPECT_EQ(written.text(engine::Box::WhiteDepth), "9");
    EXPECT_EQ(written.text(engine::Box::BlackDepth), "0");
}

// A pattern of no width gives nothing to save: the command says so of the pattern's file before
// it renders or writes anything, on both ways of rendering.
TEST(RenderCommand, APatternOfNoWidthIsNotSavedAndNothingIsWritten) {
    TempDir dir;
    save(shapes(), dir.file("depth.bmp"));
    for (const char* width : {"0", "-4"}) {
        std::string settings = kDefaultsFile;
        settings.replace(settings.find("5 30 6"), 6, std::string("5 ") + width + " 6");
        // Written under the same name for both widths, so the folder count below stays the same in
        // each pass.
        dir.write("narrow.oxl", settings);
        // A BMP input with BMP output is streamed, while PNG output takes the picture as a whole;
        // both must refuse alike.
        for (const char* output : {"out.bmp", "out.png"}) {
            SCOPED_TRACE(std::string(width) + " -> " + output);
            const auto r = render({dir.file("depth.bmp"),
                                   "-o",
                                   dir.file(output),
                                   "--settings",
                                   dir.file("narrow.oxl"),
                                   "--save-pattern",
                                   dir.file("pattern.bmp"),
                                   "--write-settings",
                                   dir.file("written.oxl")});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err,
                      "tessellon-render: " + dir.file("pattern.bmp") +
                          ": Cannot save an empty picture: the pattern width is " + width + "\n");
            // The settings were to be written too, so this also shows that the check comes before
            // the outputs that would have succeeded.
            EXPECT_EQ(dir.entryCount(), 2) << "only the depth picture and the settings";
        }
    }
}

// A grey map's depths are the command's choice: depths that the pattern cannot show are refused
// as bad usage, naming them and the width, before anything is written.
TEST(RenderCommand, GreyDepthsAtOrBeyondThePatternWidthAreRefused) {
    TempDir dir;
    Bitmap ramp(64, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 64; ++x) {
            // 64 columns in steps of 4 cover the greys from 0 to 252.
            ramp.setPixel(x, y, static_cast<TColor>(x * 4) * 0x010101u);
        }
    }
    save(ramp, dir.file("ramp.png"));
    save(Bitmap(12, 4, engine::clNavy), dir.file("pattern12.bmp"));
    std::string settings = kDefaultsFile;
    // Sets the pattern width to 8, below the default near depth of 10, so the first case is
    // refused without any depth option.
    settings.replace(settings.find("5 30 6"), 6, "5 8 6");
    dir.write("width8.oxl", settings);
    const std::string settings8 = dir.file("width8.oxl");
    const std::string pattern12 = dir.file("pattern12.bmp");
    struct Case {
        std::vector<std::string> choices;
        const char* refusal; // nullptr: accepted
    };
    // Most cases come in pairs around the limit: a depth equal to the width is refused and one
    // less is accepted, such as 30 and 29 for the default width. The case with --far 31 shows that
    // the far depth is held to the same limit.
    const Case cases[] = {
        {{"--settings", settings8},
         "The near depth (10) and the far depth (0) must both be less than the pattern width (8)"},
        {{"--settings", settings8, "--near", "7"}, nullptr},
        {{"--near", "30"}, "The near depth (30) and the far depth (0) must both be less than the pattern width (30)"},
        {{"--near", "29"}, nullptr},
        {{"--near", "0", "--far", "31", "--white-far"},
         "The near depth (0) and the far depth (31) must both be less than the pattern width (30)"},
        // A given pattern's width is the one that counts, whatever the settings say.
        {{"--pattern", pattern12, "--near", "12"},
         "The near depth (12) and the far depth (0) must both be less than the pattern width (12)"},
        {{"--pattern", pattern12, "--settings", settings8, "--near", "11"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{dir.file("ramp.png"),
                                      "-o",
                                      dir.file("out.png"),
                                      "--grey-depth",
                                      "--seed",
                                      "1",
                                      "--write-settings",
                                      dir.file("written.oxl")};
        args.insert(args.end(), c.choices.begin(), c.choices.end());
        SCOPED_TRACE(commandLine(args));
        const auto r = render(args);
        if (c.refusal == nullptr) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(std::filesystem::exists(dir.file("out.png")));
            EXPECT_TRUE(std::filesystem::exists(dir.file("written.oxl")));
        } else {
            EXPECT_EQ(r.status, 2);
            // The full text is compared, so the message must be the only line printed.
            EXPECT_EQ(r.err, "tessellon-render: " + std::string(c.refusal) + "\n");
            EXPECT_FALSE(std::filesystem::exists(dir.file("out.png")));
            EXPECT_FALSE(std::filesystem::exists(dir.file("written.oxl")));
        }
        // Clears the outputs, or the next case would find these files and its check for existence
        // would mean nothing. Removing a file that is not there is no error.
        std::filesystem::remove(dir.file("out.png"));
        std::filesystem::remove(dir.file("written.oxl"));
    }
}

// As the Generate List window does: the start is a 32-bit counter, the counters after it go on.
TEST(RenderCommand, CountersPastTheThirtyTwoBitRangeAreWrittenInFull) {
    // The start is 2^31 - 2, so the three counters cross the largest signed 32-bit value,
    // 2147483647. A 32-bit counter could not hold the third.
    TempDir dir;
    save(shapes(30, 6), dir.file("a.bmp"));
    const auto r = render({dir.file("a.bmp"),
                           dir.file("a.bmp"),
                           dir.file("a.bmp"),
                           "--prefix",
                           dir.file("out/img"),
                           "--start",
                           "2147483646",
                           "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    // One input given three times still makes three outputs. All names have ten digits, so the
    // sorted order is also the order of the counters.
    for (const auto& [name, bytes] : filesIn(dir.path() / "out")) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"img2147483646.bmp", "img2147483647.bmp", "img2147483648.bmp"}));
}

// A list split into four parts, each rendered by its own process from its own start with the
// whole list's counter width, gives exactly the files of the whole list rendered as one batch.
TEST(RenderCommand, AListRenderedInPartsNamesAndWritesWhatOneBatchDoes) {
    TempDir dir;
    save(shapes(36, 8), dir.file("a.bmp"));
    save(Bitmap(30, 5), dir.file("b.bmp"));
    save(shapes(40, 6), dir.file("c.png"));
    // 1003 entries: one batch pads its counters to 4 digits, a part of 251 would pad to 3.
    std::vector<std::string> list;
    for (int i = 0; i < 1003; ++i) {
        // Goes through a.bmp, b.bmp and c.png in turn, so that parts start at different inputs and
        // both formats are mixed.
        list.push_back(dir.file(std::string(1, "abc"[i % 3]) + (i % 3 == 2 ? ".png" : ".bmp")));
    }
    std::vector<std::string> whole = list;
    for (const std::string& a : {std::string("--prefix"),
                                 dir.file("whole/img"),
                                 std::string("--start"),
                                 std::string("40"),
                                 std::string("--seed"),
                                 std::string("2024"),
                                 std::string("--quiet")}) {
        whole.push_back(a);
    }
    const auto single = render(whole);
    ASSERT_EQ(single.status, 0) << single.err;

    // 1003 entries make three parts of 251 and a last one of 250.
    constexpr std::size_t kPart = 251;
    std::vector<std::vector<std::string>> parts;
    for (std::size_t first = 0; first < list.size(); first += kPart) {
        // The end is capped at the list's length: the last part starts at 753, and 753 + 251 =
        // 1004 would be one past the end.
        std::vector<std::string> part(list.begin() + static_cast<std::ptrdiff_t>(first),
                                      list.begin() + static_cast<std::ptrdiff_t>(std::min(first + kPart, list.size())));
        // The starts are 40, 291, 542 and 793, so no counter is used twice although the four
        // processes write to one folder at the same time. The seed must be the same in all parts,
        // as it is for every picture of a batch.
        for (const std::string& a : {std::string("--prefix"),
                                     dir.file("parts/img"),
                                     std::string("--start"),
                                     std::to_string(40 + first),
                                     std::string("--digits"),
                                     std::string("4"),
                                     std::string("--seed"),
                                     std::string("2024"),
                                     std::string("--quiet")}) {
            part.push_back(a);
        }
        parts.push_back(part);
    }
    ASSERT_EQ(parts.size(), 4u);
    for (const Result& r : renderTogether(parts)) {
        EXPECT_EQ(r.status, 0) << r.err;
    }

    const auto expected = filesIn(dir.path() / "whole");
    // Stops the test on a wrong count, since begin() and rbegin() below may not be dereferenced on
    // an empty map. The counters run from 40 to 40 + 1002 = 1042.
    ASSERT_EQ(expected.size(), 1003u);
    EXPECT_EQ(expected.begin()->first, "img0040.bmp");
    EXPECT_EQ(expected.rbegin()->first, "img1042.bmp");
    const auto made = filesIn(dir.path() / "parts");
    ASSERT_EQ(made.size(), expected.size());
    // Written as a plain truth check so that a failure does not print the bytes of a thousand
    // pictures.
    EXPECT_TRUE(made == expected) << "the same names with the same bytes";
}

namespace {

// A grey dome on a black ground with a bar in front, as a grey picture.
Bitmap greyDome(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // u and v measure the distance from the centre in units of a third of the width and
            // height, so r = 1 is the edge of the dome.
            const double u = (x - w / 2.0) / (w / 3.0);
            const double v = (y - h / 2.0) / (h / 3.0);
            const double r = u * u + v * v;
            // The height of a half sphere: 255 in the centre and 0 at the edge. In a 400 x 300
            // picture the point 80 to the right of the centre has u = 0.6, which gives 255 * 0.8 =
            // 204. Outside the edge the root would be of a negative number, so 0 is used.
            auto g = static_cast<TColor>(r < 1 ? std::lround(255 * std::sqrt(1 - r)) : 0);
            // Five columns over the full height, 51 to 55 at a width of 400. Set after the dome so
            // that it wins where they overlap, giving the map sharp steps beside the smooth slope.
            if (x > w / 8 && x < w / 8 + 6) {
                g = 255;
            }
            b.setPixel(x, y, g * 0x010101u);
        }
    }
    return b;
}

// The run in process: the map in full depth on a host that is not interactive, with the seed.
Bitmap fullDepthInProcess(const Bitmap& greyMap, const engine::FullDepthOptions& options, std::uint32_t seed) {
    // Mirrors what the command should do for --full-depth; the map is shared with the host and
    // must be set before go2Click.
    auto map = std::make_shared<engine::FullDepthMap>();
    map->grey = engine::greyFromColors(greyMap);
    map->options = options;
    engine::BitmapHost host;
    // A blank picture of the map's size: it carries no depths, which come from the map, and it
    // receives the result.
    host.picture() = Bitmap(greyMap.width(), greyMap.height());
    host.setFullDepthMap(map);
    engine::GenerationSettings settings;
    settings.presetDotChoices();
    engine::RunControl run(host, settings, [seed] { return seed; });
    run.go2Click();
    return host.picture();
}

} // namespace

// Every way through the command, streamed (BMP to BMP) or whole, one picture or a batch, gives the
// engine's full-depth run.
TEST(RenderCommand, FullDepthMapsGiveTheEngineRunOnEveryPath) {
    TempDir dir;
    const Bitmap dome = greyDome(400, 300);
    save(dome, dir.file("dome.bmp"));
    save(dome, dir.file("dome.png"));
    // These options and the seed 5 must say the same as the list of choices below, or all the
    // paths would seem to fail at once.
    engine::FullDepthOptions options;
    options.nearDepth = 12;
    options.oversample = 3;
    options.crossEyed = true;
    const Bitmap expected = fullDepthInProcess(dome, options, 5);
    const std::vector<std::string> choices{
        "--full-depth", "--near", "12", "--oversample", "3", "--cross-eyed", "--seed", "5"};
    struct Case {
        const char* input;
        const char* output;
    };
    // The first case is the streamed one; the other two change the output or the input format and
    // so take the whole picture at a time.
    for (const Case& c : {Case{"dome.bmp", "out.bmp"}, Case{"dome.bmp", "out.png"}, Case{"dome.png", "out.bmp"}}) {
        std::vector<std::string> args{dir.file(c.input), "-o", dir.file(c.output)};
        args.insert(args.end(), choices.begin(), choices.end());
        SCOPED_TRACE(commandLine(args));
        const auto r = render(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // A truth check instead of EXPECT_EQ, so a failure does not try to print two pictures of
        // 120000 pixels.
        EXPECT_TRUE(load(dir.file(c.output)) == expected);
    }
    // The batch takes both input formats and names both outputs .bmp. Each must equal the single
    // run, so nothing may carry over from the first picture to the second.
    std::vector<std::string> batch{dir.file("dome.bmp"), dir.file("dome.png"), "--prefix", dir.file("batch/img")};
    batch.insert(batch.end(), choices.begin(), choices.end());
    const auto r = render(batch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(load(dir.file("batch/img000.bmp")) == expected);
    EXPECT_TRUE(load(dir.file("batch/img001.bmp")) == expected);
}

TEST(RenderCommand, AColourMapInFullDepthIsReadByItsLuminanceWithANote) {
    TempDir dir;
    Bitmap colours = greyDome(90, 40);
    // One coloured pixel is enough for the note. It lies in the black ground, away from the dome
    // and the bar.
    colours.setPixel(3, 3, engine::clRed);
    save(colours, dir.file("colours.bmp"));
    for (const char* output : {"out.bmp", "out.png"}) {
        const auto r = render({dir.file("colours.bmp"), "-o", dir.file(output), "--full-depth", "--seed", "2"});
        // The note goes to standard error, but the run counts as a success.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err,
                  "tessellon-render: " + dir.file("colours.bmp") +
                      ": note: not a greyscale picture; its colours are read as greys by their luminance\n");
        // Compared with a run that reads the same coloured picture through greyFromColors, with
        // default options.
        EXPECT_TRUE(load(dir.file(output)) == fullDepthInProcess(colours, {}, 2));
        const auto quiet =
            render({dir.file("colours.bmp"), "-o", dir.file(output), "--full-depth", "--seed", "2", "--quiet"});
        EXPECT_EQ(quiet.err, "");
    }
}

TEST(RenderCommand, FullDepthChoicesThePatternCannotShowAreRefused) {
    TempDir dir;
    save(greyDome(64, 16), dir.file("map.png"));
    save(Bitmap(12, 4, engine::clNavy), dir.file("pattern12.bmp"));
    std::string settings = kDefaultsFile;
    // Pattern width 8 again, too narrow for the default near depth of 10.
    settings.replace(settings.find("5 30 6"), 6, "5 8 6");
    dir.write("width8.oxl", settings);
    struct Case {
        std::vector<std::string> choices;
        const char* refusal; // nullptr: accepted
    };
    // In full depth a near depth of 0 is refused as well, so the range has two ends: for width 30
    // it is 1 to 29. As with grey depths, the width of a given pattern replaces the one in the
    // settings.
    const Case cases[] = {
        {{"--settings", dir.file("width8.oxl")},
         "The near depth (10) must be from 1 to 7, less than the pattern width (8)"},
        {{"--settings", dir.file("width8.oxl"), "--near", "7"}, nullptr},
        {{"--near", "30"}, "The near depth (30) must be from 1 to 29, less than the pattern width (30)"},
        {{"--near", "0"}, "The near depth (0) must be from 1 to 29, less than the pattern width (30)"},
        {{"--pattern", dir.file("pattern12.bmp"), "--near", "12"},
         "The near depth (12) must be from 1 to 11, less than the pattern width (12)"},
        {{"--pattern", dir.file("pattern12.bmp"), "--near", "11"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{dir.file("map.png"), "-o", dir.file("out.bmp"), "--full-depth", "--seed", "1"};
        args.insert(args.end(), c.choices.begin(), c.choices.end());
        SCOPED_TRACE(commandLine(args));
        const auto r = render(args);
        if (c.refusal == nullptr) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(std::filesystem::exists(dir.file("out.bmp")));
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "tessellon-render: " + std::string(c.refusal) + "\n");
            EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
        }
        // Needed so that a file from an accepted case is not taken for the output of a later,
        // refused one.
        std::filesystem::remove(dir.file("out.bmp"));
    }
}
