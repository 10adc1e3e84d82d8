#include "engine/Bitmap.h"
#include "platform/io/Picture.h"
#include "platform/io/Video.h"
#include "tests/cli/RunRender.h"
#include "tests/state/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>

using namespace tessellon;
using engine::Bitmap;
using engine::TColor;
using testsupport::render;
using testsupport::Result;
using testsupport::TempDir;

namespace {

// Frame t of a ball crossing a far plane, as a grey picture.
Bitmap ballFrame(int t, int w = 96, int h = 32) {
    Bitmap b(w, h);
    const double cx = 20 + 2.5 * t;
    const double cy = h / 2.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy) / 10;
            const int g = d < 1 ? static_cast<int>(40 + 200 * std::sqrt(1 - d * d)) : 30;
            b.setPixel(x, y, static_cast<TColor>(g * 0x010101));
        }
    }
    return b;
}

// The frames as BMP files, and their names.
std::vector<std::string> writeFrames(const TempDir& dir, int frames, const std::string& stem = "map") {
    std::vector<std::string> names;
    for (int t = 0; t < frames; ++t) {
        names.push_back(dir.file(stem + std::to_string(100 + t) + ".bmp"));
        platform::Picture::fromBitmap(ballFrame(t)).save(names.back());
    }
    return names;
}

std::vector<Bitmap> decoded(const std::string& video) {
    platform::VideoReader reader(video);
    std::vector<Bitmap> frames;
    Bitmap frame;
    while (reader.nextColour(frame)) {
        frames.push_back(frame);
    }
    return frames;
}

std::vector<Bitmap> numbered(const TempDir& dir, const std::string& stem, int first, int count) {
    std::vector<Bitmap> frames;
    for (int i = first; i < first + count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%03d.bmp", stem.c_str(), i);
        frames.push_back(platform::Picture::load(dir.file(name)).bitmap());
    }
    return frames;
}

bool same(const Bitmap& a, const Bitmap& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + a.pixelCount(), b.data());
}

std::vector<std::string> args(std::vector<std::string> inputs, std::vector<std::string> more) {
    inputs.insert(inputs.end(), more.begin(), more.end());
    return inputs;
}

} // namespace

// The numbered frames of an animation and its lossless videos hold the same pictures, with the
// same seed, whether its depth maps come as files or as a depth video; and they are the frames of
// an animation, not stills: consecutive frames share most pixels (fresh dots, one in four).
TEST(AnimateCommand, VideosAndNumberedFramesHoldTheSameFrames) {
    TempDir dir;
    const int frames = 8;
    const std::vector<std::string> maps = writeFrames(dir, frames);
    ASSERT_EQ(
        render(args(maps, {"--animate", "--full-depth", "--seed", "9", "--quiet", "--prefix", dir.file("f")})).status,
        0);
    const std::vector<Bitmap> expected = numbered(dir, "f", 0, frames);
    int shared = 0;
    for (int t = 1; t < frames; ++t) {
        for (std::size_t i = 0; i < expected[0].pixelCount(); ++i) {
            shared += expected[t].data()[i] == expected[t - 1].data()[i] ? 1 : 0;
        }
    }
    EXPECT_GT(shared, 0.6 * (frames - 1) * static_cast<double>(expected[0].pixelCount()));

    // The maps as a lossless depth video, in.
    {
        platform::VideoWriter depth(dir.file("depth.mkv"), platform::VideoFormat::Mkv, 96, 32, {{25, 1}, {}});
        for (int t = 0; t < frames; ++t) {
            depth.add(ballFrame(t));
        }
        depth.finish();
    }
    for (const char* video : {"out.gif", "out.mp4", "out.webm", "out.mkv"}) {
        SCOPED_TRACE(video);
        const Result r = render(args(maps, {"--animate", "--full-depth", "--seed", "9", "-o", dir.file(video)}));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Bitmap> back = decoded(dir.file(video));
        ASSERT_EQ(back.size(), expected.size());
        for (std::size_t t = 0; t < back.size(); ++t) {
            EXPECT_TRUE(same(back[t], expected[t])) << "frame " << t;
        }
    }
    const Result fromVideo = render({dir.file("depth.mkv"), "--animate", "--seed", "9", "-o", dir.file("v.mkv")});
    ASSERT_EQ(fromVideo.status, 0) << fromVideo.err;
    const std::vector<Bitmap> back = decoded(dir.file("v.mkv"));
    ASSERT_EQ(back.size(), expected.size());
    for (std::size_t t = 0; t < back.size(); ++t) {
        EXPECT_TRUE(same(back[t], expected[t])) << "frame " << t;
    }
    EXPECT_EQ(platform::VideoReader(dir.file("v.mkv")).info().rate, (platform::FrameRate{25, 1}));
}

// Parts of an animation with segments, each from its own first frame (--frames), give exactly the
// frames of the whole run, so that shards on several machines join without a seam.
TEST(AnimateCommand, ShardsGiveTheFramesOfTheWholeRun) {
    TempDir dir;
    const int frames = 130;
    const std::vector<std::string> maps = writeFrames(dir, frames);
    const std::vector<std::string> common{
        "--animate", "--full-depth", "--oversample", "1", "--seed", "3", "--segment", "60", "--quiet"};
    ASSERT_EQ(render(args(args(maps, common), {"--prefix", dir.file("whole")})).status, 0);
    for (const char* range : {"0-59", "60-99", "100-"}) {
        const Result r = render(args(args(maps, common), {"--prefix", dir.file("part"), "--frames", range}));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::vector<Bitmap> whole = numbered(dir, "whole", 0, frames);
    const std::vector<Bitmap> parts = numbered(dir, "part", 0, frames);
    for (int t = 0; t < frames; ++t) {
        ASSERT_TRUE(same(whole[static_cast<std::size_t>(t)], parts[static_cast<std::size_t>(t)])) << "frame " << t;
    }
    // A part renders only its own frames.
    EXPECT_FALSE(std::filesystem::exists(dir.file("part130.bmp")));
    const Result r = render(args(args(maps, common), {"--prefix", dir.file("late"), "--frames", "70-71"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("late069.bmp")));
    EXPECT_TRUE(same(platform::Picture::load(dir.file("late070.bmp")).bitmap(), whole[70]));
}

// A depth video that cannot be read, or ends early, gives its reason and writes nothing, into a
// video or into numbered frames.
TEST(AnimateCommand, AnUnreadableOrTruncatedVideoWritesNothing) {
    TempDir dir;
    {
        platform::VideoWriter depth(dir.file("depth.mp4"), platform::VideoFormat::Mp4, 96, 32, {{30, 1}, {}});
        for (int t = 0; t < 20; ++t) {
            depth.add(ballFrame(t));
        }
        depth.finish();
    }
    const std::string whole = TempDir::readFile(dir.file("depth.mp4"));
    dir.write("cut.mp4", whole.substr(0, whole.size() * 2 / 3));
    dir.write("junk.mp4", "this is no video at all");
    dir.write("out.mp4", "old");
    std::filesystem::create_directory(dir.file("frames"));
    for (const std::string input : {"cut.mp4", "junk.mp4", "missing.mp4"}) {
        SCOPED_TRACE(input);
        for (const std::vector<std::string>& output :
             {std::vector<std::string>{"-o", dir.file("out.mp4")}, {"--prefix", dir.file("frames/f")}}) {
            const Result r = render(args({dir.file(input), "--animate", "--quiet"}, output));
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(dir.file(input) + ": "), std::string::npos) << r.err;
            EXPECT_EQ(dir.read("out.mp4"), "old");
            EXPECT_TRUE(std::filesystem::is_empty(dir.file("frames")));
        }
    }
    EXPECT_EQ(dir.entryCount(), 5);
}
