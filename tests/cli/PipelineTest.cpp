#include "cli/Pipeline.h"
#include "cli/Render.h"
#include "engine/BitmapHost.h"
#include "engine/Error.h"
#include "engine/RunControl.h"
#include "platform/io/BmpCodec.h"
#include "platform/io/Picture.h"
#include "tests/state/TempDir.h"
#include "tests/support/DamagedPictures.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int k = (x / (1 + (y % 7)) + y / 3) % 17;
            b.setPixel(x, y, k < 16 ? engine::kDepthTable[static_cast<std::size_t>(k)].color : 0x00123456u);
        }
    }
    return b;
}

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
    engine::BitmapHost host;
    host.picture() = depth;
    if (setup.pattern) {
        host.pattern() = *setup.pattern;
    }
    host.setChecked(engine::Item::RndmPattern1, setup.pattern == nullptr);
    host.setChecked(engine::Item::CurrentPattern1, setup.pattern != nullptr);
    host.setChecked(engine::Item::TilePattern1, setup.tile);
    engine::GenerationSettings settings;
    cli::copySettings(*setup.settings, settings);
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
    UnusualDepths() {
        const int depths[16] = {-5, 1, 2, 30, 4, 45, 6, 7, 8, 9, 10, 11, 12, 31, 0, 3};
        for (int i = 0; i < 16; ++i) {
            settings.setText(static_cast<engine::Box>(i), std::to_string(depths[i]));
        }
    }
};

// The same BMP file stored top-down: a negative height and the rows in the other order.
std::string topDownOf(const std::string& bottomUp, std::int32_t width, std::int32_t height) {
    std::string out = bottomUp;
    const auto negative = static_cast<std::uint32_t>(-height);
    for (int i = 0; i < 4; ++i) {
        out[22 + i] = static_cast<char>(negative >> (8 * i));
    }
    const std::size_t rowBytes = platform::bmpRowBytes(width);
    for (std::int32_t r = 0; r < height; ++r) {
        out.replace(platform::kBmpHeaderBytes + static_cast<std::size_t>(height - 1 - r) * rowBytes,
                    rowBytes,
                    bottomUp,
                    platform::kBmpHeaderBytes + static_cast<std::size_t>(r) * rowBytes,
                    rowBytes);
    }
    return out;
}

} // namespace

TEST(BandPipeline, WritesTheBytesOfTheInPlaceRun) {
    TempDir dir;
    const Defaults defaults;
    const UnusualDepths unusualDepths;
    const engine::GenerationSettings& plain = defaults.settings;
    const engine::GenerationSettings& unusual = unusualDepths.settings;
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
        cli::RenderSetup setup{c.settings, c.pattern, c.tile, false, 4242u, 0, {}, {}, {}};
        const InPlace expected = inPlace(c.depth, setup);
        platform::Picture::fromBitmap(c.depth).save(dir.file("in.bmp"));
        dir.write("top-down.bmp", topDownOf(dir.read("in.bmp"), c.depth.width(), c.depth.height()));
        for (const auto& [input, threads] : {std::pair{"in.bmp", 1u},
                                             std::pair{"in.bmp", 2u},
                                             std::pair{"top-down.bmp", 1u},
                                             std::pair{"top-down.bmp", 2u}}) {
            SCOPED_TRACE(c.name + ", " + input + ", threads " + std::to_string(threads));
            const cli::RenderJob job{dir.file(input), dir.file("out.bmp"), true, {}};
            std::vector<int> percents;
            const std::optional<cli::Rendered> rendered = cli::renderInBands(
                job, setup, [&](int p) { percents.push_back(p); }, threads);
            ASSERT_TRUE(rendered);
            EXPECT_TRUE(dir.read("out.bmp") == expected.picture);
            EXPECT_TRUE(bytesOf(rendered->pattern) == expected.pattern);
            ASSERT_FALSE(percents.empty());
            EXPECT_EQ(percents.front(), 1);
            EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        }
    }
}

TEST(BandPipeline, LeavesWhatItCannotStreamToTheInPlaceRun) {
    TempDir dir;
    const Defaults defaults;
    const cli::RenderSetup setup{&defaults.settings, nullptr, true, false, 1u, 1, {}, {}, {}};
    platform::Picture::fromBitmap(mixedDepths(8, 4)).save(dir.file("in.bmp"));
    platform::Picture::fromBitmap(mixedDepths(8, 4)).save(dir.file("in.jpg"));
    std::filesystem::copy_file(dir.file("in.bmp"), dir.file("in.ico"));

    for (const auto& [input, output] : {std::pair{"in.bmp", "out.jpg"},
                                        std::pair{"in.bmp", "out.png"},
                                        std::pair{"in.bmp", "out"},
                                        std::pair{"in.jpg", "out.bmp"},
                                        std::pair{"in.ico", "out.bmp"}}) {
        SCOPED_TRACE(std::string(input) + " -> " + output);
        EXPECT_FALSE(cli::renderInBands({dir.file(input), dir.file(output), true, {}}, setup, {}, 1));
        EXPECT_FALSE(std::filesystem::exists(dir.file(output)));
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

TEST(BandPipeline, AFailureHalfWayLeavesTheOldOutputAndGivesTheInPlaceMessage) {
    TempDir dir;
    // An 8-bit picture, 5 x 300, red and blue, whose last row in the file (its top row) has an
    // index beyond its palette.
    std::string file = "BM";
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file.push_back(static_cast<char>(v >> (8 * i)));
        }
    };
    put(14 + 40 + 8 + 8 * 300, 4);
    put(0, 4);
    put(14 + 40 + 8, 4);
    put(40, 4);
    put(5, 4);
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
            file.push_back(static_cast<char>(row == 299 && x == 2 ? 7 : 0));
        }
    }
    dir.write("damaged.bmp", file);
    dir.write("out.bmp", "the old output");

    const Defaults defaults;
    const cli::RenderSetup setup{&defaults.settings, nullptr, true, false, 1u, 2, {}, {}, {}};
    const cli::RenderJob job{dir.file("damaged.bmp"), dir.file("out.bmp"), true, {}};
    EXPECT_THROW(cli::renderInBands(job, setup, {}, 2), tessellon::Error);
    EXPECT_EQ(dir.read("out.bmp"), "the old output");
    const cli::JobResult result = cli::renderOne(job, setup);
    EXPECT_EQ(result.outcome, cli::JobResult::Outcome::Failed);
    EXPECT_EQ(result.message, "Bitmap image is not valid");
    EXPECT_EQ(dir.read("out.bmp"), "the old output");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no temporary file left";
}

// An output that cannot be written (a folder in its place, a disk that fills while it is written)
// fails the streamed job with the reason, once: the job is not rendered again in place, holding the
// whole picture, only to fail the same way.
TEST(BandPipeline, AnOutputThatCannotBeWrittenFailsTheStreamedJobOnceAndSaysWhy) {
    TempDir dir;
    const Bitmap depth = mixedDepths(300, 200); // a BMP of 180 KB
    platform::Picture::fromBitmap(depth).save(dir.file("in.bmp"));
    const Defaults defaults;
    const cli::RenderSetup setup{&defaults.settings, nullptr, true, false, 5u, 1, {}, {}, {}};
    std::filesystem::create_directory(dir.file("folder.bmp"));
    int starts = 0;
    const cli::JobResult result = cli::renderOne(
        {dir.file("in.bmp"), dir.file("folder.bmp"), true, {}}, setup, [&](int p) { starts += p == 1 ? 1 : 0; });
    EXPECT_EQ(result.outcome, cli::JobResult::Outcome::Failed);
    EXPECT_EQ(result.message, "Cannot create file " + dir.file("folder.bmp"));
    EXPECT_EQ(starts, 0) << "refused before a row was rendered, and not rendered in place";
    const testsupport::ChildReport report = testsupport::inChild([&]() -> std::string {
        const std::string full = dir.file("full");
        std::filesystem::create_directory(full);
        if (std::string skip = testsupport::mountSmallFileSystem(full, 64 * 1024); !skip.empty()) {
            return skip;
        }
        const std::string output = full + "/out.bmp";
        int starts = 0;
        const cli::JobResult result =
            cli::renderOne({dir.file("in.bmp"), output, true, {}}, setup, [&](int p) { starts += p == 1 ? 1 : 0; });
        if (result.outcome != cli::JobResult::Outcome::Failed) {
            return "the job did not fail";
        }
        if (result.message != "Cannot create file " + output + ": No space left on device") {
            return "the job failed with '" + result.message + "'";
        }
        if (starts != 1) {
            return "rendered " + std::to_string(starts) + " times";
        }
        if (std::distance(std::filesystem::directory_iterator(full), {}) != 0) {
            return "a file was left behind";
        }
        return {};
    });
    if (report.skipped()) {
        GTEST_SKIP() << report.text;
    }
    EXPECT_TRUE(report.passed()) << report.text;
}

// A pattern that cannot be saved fails the job once its stereogram is written, and never sends the
// job to be rendered a second time, whichever way it was rendered; one that would be empty fails
// it before anything is read or written.
TEST(BandPipeline, APatternThatCannotBeSavedFailsTheJobWithoutASecondRender) {
    TempDir dir;
    const Defaults defaults;
    const Bitmap depth = mixedDepths(40, 30);
    platform::Picture::fromBitmap(depth).save(dir.file("in.bmp"));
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
        EXPECT_TRUE(platform::Picture::load(dir.file(output)).bitmap() ==
                    platform::Picture::load(dir.file("out.bmp")).bitmap());
    }
    EXPECT_TRUE(dir.read("out.bmp") == expected);

    for (const char* width : {"0", "-3", "0.9"}) {
        SCOPED_TRACE(width);
        engine::GenerationSettings narrow;
        cli::copySettings(defaults.settings, narrow);
        narrow.setText(engine::Box::PatternWidth, width);
        const cli::RenderSetup narrowSetup{&narrow, nullptr, true, false, 5u, 1, {}, {}, {}};
        const cli::RenderJob job{dir.file("in.bmp"), dir.file("narrow.bmp"), true, dir.file("narrow-pattern.bmp")};
        int progress = 0;
        const cli::JobResult result = cli::renderOne(job, narrowSetup, [&](int) { ++progress; });
        EXPECT_EQ(result.outcome, cli::JobResult::Outcome::Failed);
        EXPECT_EQ(result.message,
                  std::string("Cannot save an empty picture: the pattern width is ") + (width[0] == '-' ? "-3" : "0"));
        EXPECT_EQ(progress, 0);
        EXPECT_FALSE(std::filesystem::exists(dir.file("narrow.bmp")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("narrow-pattern.bmp")));
    }
}

TEST(RenderCommand, DamagedPicturesEndInTheirMessageInModestMemory) {
    TempDir dir;
    for (const testsupport::DamagedPicture& d : testsupport::kDamagedPictures) {
        SCOPED_TRACE(d.file);
        const std::string input = TESSELLON_TEST_DATA "/damaged/" + std::string(d.file);
        const std::string command = "'" TESSELLON_RENDER_PATH "' '" + input + "' -o '" + dir.file("out.bmp") +
                                    "' --quiet 2>'" + dir.file("err") + "' </dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        EXPECT_EQ(dir.read("err"), "tessellon-render: " + input + ": " + std::string(d.message) + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    }
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "kilobytes at the peak of the largest run";
}
