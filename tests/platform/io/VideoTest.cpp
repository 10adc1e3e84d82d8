/*
 * Tests writing and reading of GIF, MP4, WebM and Matroska videos by sending small generated
 * frames through VideoWriter into a temporary folder and back through VideoReader. The seeded
 * generators let a test build an expected frame again instead of keeping it. Helpers write a list
 * of frames, read all frames back and turn a thrown Error into its message, so that refusals can
 * be compared as text. Other tests cut files short, abandon writers before finish(), and use
 * FFmpeg directly to make deeper streams than VideoWriter does. Since loading of the video library
 * is itself under test, that check runs in a separate process.
 */
#include "IoTestSupport.h"

#include "engine/Error.h"
#include "engine/GreyDepth.h"
#include "platform/io/Video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <link.h>
#include <random>
#include <set>
#include <string>

using namespace tessellon;
using namespace tessellon::platform;
using engine::Bitmap;
using engine::TColor;
using test::TempFolder;

namespace {

// Red, green, blue and white, with red in the low byte and the top byte zero.
constexpr std::array<TColor, 4> kDots{0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0x00FFFFFFu};

// Random dots of the four colours, as an animation's frames are at one subpixel a pixel.
Bitmap dots(std::int32_t w, std::int32_t h, unsigned seed) {
    std::mt19937 random(seed);
    Bitmap b(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            b.row(y)[x] = kDots[random() % kDots.size()];
        }
    }
    return b;
}

// Blends of four dots, as at four subpixels a pixel: some tens of colours.
Bitmap blends(std::int32_t w, std::int32_t h, unsigned seed) {
    std::mt19937 random(seed);
    Bitmap b(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // One sum for each channel, red first. Four channel values of at most 255 add up to at
            // most 1020.
            std::array<unsigned, 3> sum{};
            for (int k = 0; k < 4; ++k) {
                const TColor c = kDots[random() % kDots.size()];
                for (int ch = 0; ch < 3; ++ch) {
                    sum[static_cast<std::size_t>(ch)] += (c >> (8 * ch)) & 0xFFu;
                }
            }
            // Adding 2 rounds to the nearest. A channel's sum is a multiple of 255, so it becomes
            // 0, 64, 128, 191 or 255; for example (255 + 2) / 4 is 64. Four dots in four colours
            // can be combined in 35 ways, so a frame stays well within a GIF's 256 colours.
            b.row(y)[x] = ((sum[0] + 2) / 4) | (((sum[1] + 2) / 4) << 8) | (((sum[2] + 2) / 4) << 16);
        }
    }
    return b;
}

// Six frames in all: four of dots with seeds 1 to 4, one of blends, and a copy of the second.
std::vector<Bitmap> someFrames(std::int32_t w, std::int32_t h) {
    std::vector<Bitmap> frames;
    for (unsigned i = 0; i < 4; ++i) {
        frames.push_back(dots(w, h, i + 1));
    }
    frames.push_back(blends(w, h, 9));
    // A vector may be given its own element here, even when it has to grow.
    frames.push_back(frames[1]); // a repeated frame
    return frames;
}

// The video takes its size from the first frame, so the list must not be empty, and a later frame
// of another size makes add() throw.
void writeVideo(const std::string& path,
                VideoFormat format,
                const std::vector<Bitmap>& frames,
                const VideoOptions& options = {}) {
    VideoWriter writer(path, format, frames[0].width(), frames[0].height(), options);
    for (const Bitmap& f : frames) {
        writer.add(f);
    }
    // Without this call the writer would leave no file behind.
    writer.finish();
}

std::vector<Bitmap> readColours(const std::string& path) {
    VideoReader reader(path);
    std::vector<Bitmap> frames;
    Bitmap frame;
    while (reader.nextColour(frame)) {
        // The frame is copied into the list, as the same bitmap is handed to the reader again for
        // the next one.
        frames.push_back(frame);
    }
    return frames;
}

// The sizes are compared first: 2 x 3 and 3 x 2 pixels have equal counts but are different
// pictures, and a smaller b would be read past its end.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + a.pixelCount(), b.data());
}

struct LosslessCase {
    // Used as the file name in the test's folder and as the trace label when a check fails.
    const char* name;
    VideoFormat format;
};

// These formats give the frames back exactly when no quality is asked for. For the GIF this also
// needs frames of at most 256 colours.
const LosslessCase kLossless[] = {
    {"clip.gif", VideoFormat::Gif},
    {"clip.mp4", VideoFormat::Mp4},
    {"clip.webm", VideoFormat::WebM},
    {"clip.mkv", VideoFormat::Mkv},
};

// Returns an empty string when the action throws nothing, which callers take as success.
// Exceptions other than Error pass through and fail the test.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Whether the video library is loaded into this process.
bool videoLibraryLoaded() {
    bool found = false;
    // The callback is a C function pointer and so cannot capture; the result goes through the data
    // pointer instead. Returning 0 carries on to the next loaded object.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // The name is usually a full path, so the library's file name is looked for within it.
            if (std::strstr(info->dlpi_name, "tessellon-video.so") != nullptr) {
                *static_cast<bool*>(data) = true;
            }
            return 0;
        },
        &found);
    return found;
}

} // namespace

// FFmpeg's libraries come with the video library, loaded when the first video is opened: a run
// without videos never pays for them, and a choice that cannot make a video is refused first.
// Checked in a process of its own (the "threadsafe" style starts the test program again).
TEST(Video, TheVideoLibraryIsLoadedOnlyWhenAVideoIsOpened) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process cannot pass variables back, so it prints its findings on stderr, where
    // they are matched with the expected line, and ends with code 0. The checks run in order:
    // before anything, after a refusal, after a real video.
    EXPECT_EXIT(
        {
            TempFolder dir;
            const bool before = videoLibraryLoaded();
            const bool named = isVideoFileName("a.MP4") && videoFormatOf("a.webm") == VideoFormat::WebM;
            const std::string refused = messageOf([&] {
                // 60 frames a second is too fast for a GIF, so the constructor throws, and the
                // library must still not be loaded afterwards.
                VideoWriter(dir.path("a.gif"), VideoFormat::Gif, 64, 64, {{60, 1}, std::nullopt});
            });
            const bool afterRefusal = videoLibraryLoaded();
            writeVideo(dir.path("a.gif"), VideoFormat::Gif, someFrames(16, 8), {{24, 1}, std::nullopt});
            const bool afterWriting = videoLibraryLoaded();
            const bool readBack = readColours(dir.path("a.gif")).size() == someFrames(16, 8).size();
            std::fprintf(stderr,
                         "before %d named %d refused '%s' after refusal %d after writing %d read %d\n",
                         before,
                         named,
                         refused.c_str(),
                         afterRefusal,
                         afterWriting,
                         readBack);
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "before 0 named 1 refused 'A GIF plays at most 50 frames a second' after refusal 0 after writing 1 read 1");
}

TEST(Video, LosslessFormatsDecodeBackToExactlyTheFrames) {
    for (const LosslessCase& c : kLossless) {
        SCOPED_TRACE(c.name);
        // Odd sizes too, and one as large as the measured sequences' (where libvpx's realtime mode
        // on several threads wrote out of bounds).
        for (const auto& [w, h] : {std::pair{64, 48}, std::pair{37, 23}, std::pair{600, 400}}) {
            // A new folder for each size, so that the count of entries below sees one video's
            // files alone.
            TempFolder dir;
            const std::vector<Bitmap> frames = someFrames(w, h);
            writeVideo(dir.path(c.name), c.format, frames, {{24, 1}, std::nullopt});
            // Nothing but the finished video may remain, so no temporary file either.
            EXPECT_EQ(dir.entries().size(), 1u);
            const std::vector<Bitmap> back = readColours(dir.path(c.name));
            // Stops the test here on a wrong count, as the loop below indexes both lists.
            ASSERT_EQ(back.size(), frames.size());
            for (std::size_t i = 0; i < frames.size(); ++i) {
                EXPECT_TRUE(samePixels(back[i], frames[i])) << "frame " << i;
            }
            const VideoInfo info = VideoReader(dir.path(c.name)).info();
            EXPECT_EQ(info.width, w);
            EXPECT_EQ(info.height, h);
            // At 24 frames a second a frame lasts 100 / 24 = 4.17 hundredths, which has no exact
            // whole number.
            if (c.format != VideoFormat::Gif) { // a GIF counts in hundredths of a second
                // The extra parentheses keep the macro from taking the comma in the braces as the
                // end of an argument.
                EXPECT_EQ(info.rate, (FrameRate{24, 1}));
            }
        }
    }
}

TEST(Video, AGifFrameOfManyColoursIsReducedTo256WithoutDithering) {
    TempFolder dir;
    Bitmap many(64, 64);
    for (std::int32_t y = 0; y < 64; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) {
            // Red and green step by 4 from 0 to 252 and blue stays at 128, which gives each of the
            // 4096 pixels a colour of its own.
            many.row(y)[x] = static_cast<TColor>(x * 4) | (static_cast<TColor>(y * 4) << 8) | 0x00800000u;
        }
    }
    VideoWriter writer(dir.path("many.gif"), VideoFormat::Gif, 64, 64, {});
    writer.add(many);
    writer.add(dots(64, 64, 3));
    writer.finish();
    // Only the first frame counts as reduced, as the second has four colours and fits a palette
    // unchanged.
    EXPECT_EQ(writer.reducedFrames(), 1);

    const std::vector<Bitmap> back = readColours(dir.path("many.gif"));
    ASSERT_EQ(back.size(), 2u);
    std::set<TColor> colours(back[0].data(), back[0].data() + back[0].pixelCount());
    EXPECT_LE(colours.size(), 256u);
    // With 16 colours to a box, a square box holds four steps in red and four in green, such as 0,
    // 4, 8 and 12. Their mean is 6, so no channel is off by more than 6, and 8 leaves a little
    // room.
    EXPECT_LE(test::maxChannelDifference(back[0], many), 8); // 4096 colours into 256 boxes
    EXPECT_TRUE(samePixels(back[1], dots(64, 64, 3)));       // the next frame is exact again
}

TEST(Video, GreyFramesReadAsTheirGreysAndColourByLuminance) {
    TempFolder dir;
    Bitmap grey(40, 30);
    Bitmap colour(40, 30);
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            // The sum reaches 39 * 6 + 29 = 263, so the mask wraps it: at x = 39, y = 22 it is 256
            // and becomes 0.
            const TColor v = static_cast<TColor>((x * 6 + y) & 0xFF);
            grey.row(y)[x] = v | (v << 8) | (v << 16);
            // All three channels follow from v, so there can be no more colours than values of v,
            // and the GIF keeps them exactly.
            colour.row(y)[x] =
                v | (static_cast<TColor>(255 - v) << 8) | (static_cast<TColor>(v / 2) << 16); // <= 256 colours
        }
    }
    for (const LosslessCase& c : kLossless) {
        SCOPED_TRACE(c.name);
        writeVideo(dir.path(c.name), c.format, {grey, colour});
        VideoReader reader(dir.path(c.name));
        engine::GreyImage frame;
        ASSERT_TRUE(reader.nextGrey(frame));
        EXPECT_EQ(frame.bits, 8);
        // The flag belongs to the frame, not to the video: the second frame of the same file must
        // set it.
        EXPECT_FALSE(frame.colour);
        EXPECT_EQ(frame.levels, engine::greyFromColors(grey).levels);
        ASSERT_TRUE(reader.nextGrey(frame));
        EXPECT_TRUE(frame.colour);
        EXPECT_EQ(frame.levels, engine::greyFromColors(colour).levels);
        EXPECT_FALSE(reader.nextGrey(frame));
        // The call that found the end of the video does not count as a frame.
        EXPECT_EQ(reader.framesRead(), 2);
    }

    // A lossy video keeps its greys in the luma, in the limited range, stretched back on reading:
    // a smooth ramp from black to white comes back within a few levels.
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            // The ramp runs from 0 to 39 * 6 + 7 = 241 without wrapping, so there is no sharp edge
            // for the lossy encoder to blur.
            const TColor v = static_cast<TColor>(std::min(255, x * 6 + y / 4));
            grey.row(y)[x] = v | (v << 8) | (v << 16);
        }
    }
    // Giving a quality, here 18, is what makes the MP4 lossy; the files above were written without
    // one.
    writeVideo(dir.path("lossy.mp4"), VideoFormat::Mp4, {grey, grey}, {{30, 1}, 18});
    VideoReader reader(dir.path("lossy.mp4"));
    engine::GreyImage frame;
    ASSERT_TRUE(reader.nextGrey(frame));
    const engine::GreyImage exact = engine::greyFromColors(grey);
    int worst = 0;
    for (std::size_t i = 0; i < exact.levels.size(); ++i) {
        worst = std::max(worst, std::abs(int{frame.levels[i]} - int{exact.levels[i]}));
    }
    // Black is stored as 16 in the limited range, so without the stretch the darkest pixel alone
    // would miss this limit.
    EXPECT_LE(worst, 5); // unstretched, white would read as 235
    EXPECT_FALSE(frame.colour);
}

TEST(Video, UnreadableFilesGiveAClearMessage) {
    TempFolder dir;
    test::writeAll(dir.path("empty.mp4"), {});
    test::Bytes noise(5000);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    test::writeAll(dir.path("noise.mkv"), noise);
    // A GIF's signature and a width of 1, low byte first; the file ends before the height.
    test::writeAll(dir.path("text.gif"), {'G', 'I', 'F', '8', '9', 'a', 1, 0});
    // A folder with a video's name must get the same message as a missing file.
    std::filesystem::create_directory(dir.path("folder.mp4"));

    EXPECT_EQ(messageOf([&] { VideoReader r(dir.path("missing.mp4")); }),
              "Cannot open file " + dir.path("missing.mp4"));
    EXPECT_EQ(messageOf([&] { VideoReader r(dir.path("folder.mp4")); }), "Cannot open file " + dir.path("folder.mp4"));
    for (const char* name : {"empty.mp4", "noise.mkv", "text.gif"}) {
        // The whole file is read, not only opened, because the fault may show at either step; both
        // messages are accepted below.
        const std::string message = messageOf([&] { readColours(dir.path(name)); });
        EXPECT_TRUE(message == "Video is not valid" || message == "Stream read error") << name << ": " << message;
    }
}

// A file cut anywhere either gives its message or every frame whole (a cut in what follows the
// frames, an index or a trailer): never fewer frames, never a damaged one, never a crash.
TEST(Video, ATruncatedVideoGivesAClearMessageOrEveryFrame) {
    for (const LosslessCase& c : kLossless) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::vector<Bitmap> frames = someFrames(48, 32);
        writeVideo(dir.path(c.name), c.format, frames);
        const test::Bytes whole = test::readAll(dir.path(c.name));
        int refused = 0;
        for (const double share : {0.05, 0.3, 0.5, 0.7, 0.9, 0.97}) {
            // The product is cut down to whole bytes: a share of 0.05 keeps 500 bytes of 10000.
            const auto cut = static_cast<std::size_t>(static_cast<double>(whole.size()) * share);
            test::writeAll(dir.path("cut"),
                           test::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
            // The cut file is given its format's own extension. The rename replaces the file left
            // by the previous share.
            std::filesystem::rename(dir.path("cut"), dir.path(std::string("cut-") + c.name));
            std::vector<Bitmap> back;
            // If reading throws, the assignment does not happen and back stays empty; the message
            // then decides what is checked.
            const std::string message = messageOf([&] { back = readColours(dir.path(std::string("cut-") + c.name)); });
            if (!message.empty()) {
                EXPECT_TRUE(message == "Stream read error" || message == "Video is not valid")
                    << share << ": " << message;
                ++refused;
                continue;
            }
            ASSERT_EQ(back.size(), frames.size()) << "cut at " << share;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                EXPECT_TRUE(samePixels(back[i], frames[i])) << "cut at " << share << ", frame " << i;
            }
        }
        // Of the six cuts at most one may come back whole, so the test cannot pass on files that
        // all read well.
        EXPECT_GE(refused, 5);
    }
}

TEST(Video, AWriterLeftUnfinishedLeavesNothing) {
    TempFolder dir;
    const std::vector<Bitmap> frames = someFrames(32, 32);
    // Stands for an earlier file that the abandoned writer below is meant to replace.
    test::writeAll(dir.path("old.mp4"), {'o', 'l', 'd'});
    for (const LosslessCase& c : kLossless) {
        SCOPED_TRACE(c.name);
        // Goes out of scope at the end of each round with two frames added and no finish(), so its
        // destructor has to clear up.
        VideoWriter fresh(dir.path(c.name), c.format, 32, 32, {});
        fresh.add(frames[0]);
        fresh.add(frames[1]);
    }
    {
        // The inner block destroys this writer before the folder is examined.
        VideoWriter replacing(dir.path("old.mp4"), VideoFormat::Mp4, 32, 32, {});
        replacing.add(frames[0]);
        // A frame of another size fails, and the writer is then abandoned.
        EXPECT_EQ(messageOf([&] { replacing.add(dots(16, 32, 1)); }),
                  "Cannot encode video: a frame of 16 x 32 pixels in a video of 32 x 32");
    }
    // The four unfinished videos are gone, and no temporary files remain beside the old one.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.mp4"});
    // The old file keeps its contents although a writer was opened on its path and given a frame,
    // so the target must not be touched before finish().
    EXPECT_EQ(test::readAll(dir.path("old.mp4")), (test::Bytes{'o', 'l', 'd'}));

    // The folder does not exist, so the constructor itself fails, before a frame is given.
    EXPECT_EQ(messageOf([&] { VideoWriter w(dir.path("missing/a.gif"), VideoFormat::Gif, 8, 8, {}); }),
              "Cannot create file " + dir.path("missing/a.gif"));
    VideoWriter empty(dir.path("empty.webm"), VideoFormat::WebM, 8, 8, {});
    // A video without frames is refused only at finish(), since until then one could still be
    // added.
    EXPECT_EQ(messageOf([&] { empty.finish(); }), "Cannot encode video: it has no frames");
}

TEST(Video, RefusesChoicesThatCannotMakeAVideo) {
    struct Case {
        VideoFormat format;
        std::int32_t width, height;
        VideoOptions options;
        const char* message; // "" when the choices suit
    };
    // Most refused cases lie just past a limit: 2001/2 is 1000.5 frames a second, a quality of 52
    // is one over 51, and 16385 pixels one over 16384. The accepted ones include odd sizes, a
    // fractional rate and the GIF's limit of 50. A rate with a denominator of 1 is shown as a
    // plain number.
    const Case cases[] = {
        {VideoFormat::Mp4, 1920, 1080, {{30, 1}, std::nullopt}, ""},
        {VideoFormat::Mp4, 1921, 1081, {{30000, 1001}, 18}, ""},
        {VideoFormat::Gif, 600, 400, {{50, 1}, std::nullopt}, ""},
        {VideoFormat::Mp4,
         64,
         64,
         {{0, 1}, std::nullopt},
         "The frame rate (0) must be from 0.001 to 1000 frames a second"},
        {VideoFormat::WebM,
         64,
         64,
         {{2001, 2}, std::nullopt},
         "The frame rate (2001/2) must be from 0.001 to 1000 frames a second"},
        {VideoFormat::Gif, 64, 64, {{60, 1}, std::nullopt}, "A GIF plays at most 50 frames a second"},
        {VideoFormat::Mp4, 64, 64, {{30, 1}, 52}, "The video quality (52) must be from 0 to 51 for MP4"},
        {VideoFormat::WebM, 64, 64, {{30, 1}, -1}, "The video quality (-1) must be from 0 to 63 for WebM"},
        {VideoFormat::Mkv, 64, 64, {{30, 1}, 99}, ""}, // FFV1 is lossless whatever the quality
        {VideoFormat::Mp4,
         16385,
         8,
         {},
         "Cannot write a picture of 16385 x 8 pixels as MP4: the largest is 16384 pixels a side"},
        {VideoFormat::Gif,
         0,
         8,
         {},
         "Cannot write a picture of 0 x 8 pixels as GIF: the largest is 65535 pixels a side"},
    };
    for (const Case& c : cases) {
        const auto problem = videoProblem(c.format, c.width, c.height, c.options);
        // When there is no problem, value_or gives the empty string that marks a suitable case in
        // the table.
        EXPECT_EQ(problem.value_or(""), c.message);
    }
    EXPECT_EQ(videoFormatOf("a/b.MP4"), VideoFormat::Mp4);
    EXPECT_EQ(videoFormatOf("x.webm"), VideoFormat::WebM);
    EXPECT_EQ(videoFormatOf("x.mkv"), VideoFormat::Mkv);
    EXPECT_EQ(videoFormatOf("x.Gif"), VideoFormat::Gif);
    EXPECT_EQ(videoFormatOf("x.bmp"), std::nullopt);
    // Only the file's own extension counts, not one in a folder's name.
    EXPECT_EQ(videoFormatOf("dir.mp4/x"), std::nullopt);
    EXPECT_TRUE(isVideoFileName("clip.MOV"));
    EXPECT_FALSE(isVideoFileName("clip.png"));
}

namespace {

// An FFV1 video of one frame in a deeper format than the writer makes: 16-bit grey, or 10-bit
// limited-range YUV with neutral chroma, its luma planes given.
void writeDeepFfv1(
    const std::string& path, AVPixelFormat format, int w, int h, const std::vector<std::uint16_t>& luma) {
    // The ASSERT macros return from this function only, which is why it must return void. The
    // calling test goes on after a failure here and then meets a missing or incomplete file.
    AVFormatContext* muxer = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&muxer, nullptr, "matroska", path.c_str()), 0);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    AVCodecContext* e = avcodec_alloc_context3(codec);
    e->width = w;
    e->height = h;
    e->pix_fmt = format;
    e->time_base = {1, 25};
    // FFmpeg calls the full range JPEG and the limited range MPEG. The mark tells a reader whether
    // black is 0 or, at 10 bits, 64.
    e->color_range = format == AV_PIX_FMT_GRAY16LE ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // Such a container keeps the codec's setup data in its own header. The flag must be set before
    // the encoder is opened, which is when that data is made.
    if ((muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    ASSERT_GE(avcodec_open2(e, codec, nullptr), 0);
    AVStream* st = avformat_new_stream(muxer, nullptr);
    st->time_base = e->time_base;
    // Copied after the encoder is opened, so that its setup data goes along, and before the header
    // is written from it.
    avcodec_parameters_from_context(st->codecpar, e);
    ASSERT_GE(avio_open(&muxer->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(muxer, nullptr), 0);
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = w;
    f->height = h;
    // The buffer's size follows from the format, width and height, so those must be set first.
    av_frame_get_buffer(f, 0);
    for (int y = 0; y < h; ++y) {
        // Rows are copied one by one because FFmpeg may pad them: linesize counts bytes and can
        // exceed w * 2, while the given luma has no gaps.
        std::memcpy(f->data[0] + y * f->linesize[0], luma.data() + y * w, static_cast<std::size_t>(w) * 2);
    }
    if (format != AV_PIX_FMT_GRAY16LE) {
        // 512 is the middle of the 10-bit range and means no colour. Both chroma planes are filled
        // at the full w x h, which fits 4:4:4 formats, where chroma is as large as luma.
        for (int p = 1; p <= 2; ++p) {
            for (int y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<std::uint16_t*>(f->data[p] + y * f->linesize[p]);
                std::fill(row, row + w, std::uint16_t{512});
            }
        }
    }
    f->pts = 0;
    AVPacket* pkt = av_packet_alloc();
    // After the real frame, a null one tells the encoder that no more will come, so that it gives
    // out the packets it still holds.
    for (AVFrame* sent : {f, static_cast<AVFrame*>(nullptr)}) {
        avcodec_send_frame(e, sent);
        while (avcodec_receive_packet(e, pkt) == 0) {
            // Writing the header may have changed the stream's time base, so the encoder's times
            // are converted to whatever it is now.
            av_packet_rescale_ts(pkt, e->time_base, st->time_base);
            pkt->stream_index = 0;
            // The muxer takes over the packet's data and leaves pkt blank, ready for the next
            // receive.
            av_interleaved_write_frame(muxer, pkt);
        }
    }
    // The trailer is written while the file is still open; only then may the file be closed and
    // the contexts freed.
    av_write_trailer(muxer);
    avio_closep(&muxer->pb);
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&e);
    avformat_free_context(muxer);
}

} // namespace

TEST(Video, DeepStreamsReadAtSixteenBits) {
    TempFolder dir;
    const int w = 32;
    const int h = 8;
    std::vector<std::uint16_t> grey16(static_cast<std::size_t>(w * h));
    std::vector<std::uint16_t> luma10(static_cast<std::size_t>(w * h));
    for (int i = 0; i < w * h; ++i) {
        // With 256 pixels, i * 257 runs from 0 to 255 * 257 = 65535, the whole 16-bit range in
        // even steps.
        grey16[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 257 % 65536);
        // The 876 steps from 64 to 940 are spread over the pixels; i = 128 gives 64 + 112128 / 255
        // = 503 after the division drops its fraction.
        luma10[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(64 + i * 876 / (w * h - 1)); // 64 .. 940
    }
    writeDeepFfv1(dir.path("grey16.mkv"), AV_PIX_FMT_GRAY16LE, w, h, grey16);
    writeDeepFfv1(dir.path("yuv10.mkv"), AV_PIX_FMT_YUV444P10LE, w, h, luma10);

    VideoReader grey(dir.path("grey16.mkv"));
    EXPECT_EQ(grey.info().bits, 16);
    engine::GreyImage frame;
    ASSERT_TRUE(grey.nextGrey(frame));
    EXPECT_EQ(frame.bits, 16);
    // Any stretching or passage through 8 bits would change these levels, so equality shows that
    // all 16 bits were kept.
    EXPECT_EQ(frame.levels, grey16); // full range, as it is
    EXPECT_FALSE(frame.colour);

    VideoReader yuv(dir.path("yuv10.mkv"));
    // The information gives the stream's own depth of 10 bits, while the grey frame below comes at
    // 16.
    EXPECT_EQ(yuv.info().bits, 10);
    ASSERT_TRUE(yuv.nextGrey(frame));
    EXPECT_EQ(frame.bits, 16);
    EXPECT_EQ(frame.levels.front(), 0);                                     // limited-range black
    EXPECT_EQ(frame.levels.back(), 65535);                                  // and white, stretched
    // For luma 503 this is (439 * 65535 + 438) / 876 = 32842. The 438 is half the divisor, which
    // makes the integer division round to the nearest.
    EXPECT_EQ(frame.levels[128], ((luma10[128] - 64) * 65535 + 438) / 876); // rounded
    // Neutral chroma means that a YUV stream still counts as grey.
    EXPECT_FALSE(frame.colour);
}
