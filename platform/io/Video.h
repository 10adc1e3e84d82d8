#pragma once

// Video files and animated GIFs, read and written through FFmpeg's libraries (libavformat,
// libavcodec, libswscale); no program is run. Those libraries are loaded with the video library
// (tessellon-video.so, VideoBackend.h) when the first video is opened, not at every start:
// "Cannot load the video library %s" when it is missing or damaged.
//
// Reading: a depth video (MP4, MOV, WebM, MKV or an animated GIF, any codec the libraries
// decode) frame by frame, as grey levels for full depth or as colours. Writing: the frames of an
// animated stereogram, one at a time, into an MP4 (H.264), a WebM (VP9), an MKV (FFV1) or an
// animated GIF, put in place whole or not at all.
//
// Random dots are fragile in lossy video: 4:2:0 colour moves every dot's colour (the depth
// survives through the luma), so the writer is lossless unless told: H.264 in RGB at CRF 0
// (libx264rgb), VP9 lossless in planar RGB, FFV1 and GIF keep every pixel.

#include "engine/Bitmap.h"
#include "engine/GreyDepth.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tessellon::platform {

class VideoReaderBackend;
class VideoWriterBackend;

// Frames a second as a fraction: 30000 / 1001 for NTSC's 29.97.
struct FrameRate {
    int num = 30;
    int den = 1;

    double value() const { return static_cast<double>(num) / den; }
    friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// The frame rates a writer takes: from one frame in 1000 seconds to 1000 frames a second, each
// term from 1 to 1000000. A GIF counts its frames' times in hundredths of a second, and players
// show delays shorter than two hundredths as a tenth, so a GIF takes at most 50 frames a second.
inline constexpr int kMaxFrameRateTerm = 1000000;
inline constexpr double kMaxFramesPerSecond = 1000;
inline constexpr double kMaxGifFramesPerSecond = 50;

// ---- reading ----

// What a video holds, known once it is opened.
struct VideoInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    FrameRate rate;           // the stream's frame rate as the container gives it (or guessed from its times)
    int bits = 8;             // bits per channel of the stream's pictures (8, 10, 12, 16, ...)
    bool colour = false;      // the stream's pictures are RGB or carry colour planes
    std::int64_t frames = -1; // frames the container announces; -1 when it announces none
    std::string format;       // the container's name, "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "gif"
    std::string codec;        // the codec's name, "h264", "vp9", "ffv1", "gif", ...
};

// The extensions the reader takes as videos: .mp4 .m4v .mov .webm .mkv .gif (any case).
bool isVideoFileName(const std::string& path);

// A video read frame by frame. Bounded like every reader here: only a regular file is opened
// (never waiting on a FIFO), only the containers named above are probed, the stream's size is
// checked against the largest picture (PictureLimits) before a decoder starts and every frame
// against the first, decoders stop at the first damage they see rather than concealing it, and
// frames are decoded one at a time, so memory holds a few frames whatever the length.
//
// Messages (thrown as Error): "Cannot open file %s" (not a regular file, or unreadable);
// "Video is not valid" (no container or stream the libraries can read, or damage in it);
// "Stream read error" (the file ends inside a frame or before its announced frames);
// "Video codec is not supported" (no decoder for the stream); the picture limit's message for a
// frame beyond it; "Video changes its size at frame N" (a frame of another size than the first).
class VideoReader {
  public:
    explicit VideoReader(const std::string& path);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    const VideoInfo& info() const;

    // The next frame as grey levels, by luminance: a grey stream's own levels (a limited-range
    // one stretched to the full range), a YUV stream's luma likewise, an RGB or palette stream's
    // luminance as engine::luminance computes it for pictures, so that a grey frame gives exactly
    // its greys. 8 bits for 8-bit streams, 16 for deeper ones. `colour` is set when a frame has
    // colours other than greys (chroma off grey by more than 2 %, or an RGB pixel not grey).
    // False at the end of the video.
    bool nextGrey(engine::GreyImage& frame);
    // The next frame in colour: RGB and palette streams exactly, others converted to 8-bit RGB.
    bool nextColour(engine::Bitmap& frame);

    // Frames returned so far.
    std::int64_t framesRead() const;

  private:
    std::unique_ptr<VideoReaderBackend> m_impl;
};

// ---- writing ----

enum class VideoFormat {
    Mp4,  // H.264: lossless RGB (libx264rgb, CRF 0), or 4:2:0 YUV at a CRF (libx264)
    WebM, // VP9: lossless planar RGB, or 4:2:0 YUV at a CRF (libvpx-vp9)
    Mkv,  // FFV1, always lossless
    Gif,  // an animated GIF, looping forever, always every pixel kept (see VideoWriter)
};

// The format a file name asks for by its extension (.mp4 .webm .mkv .gif, any case).
std::optional<VideoFormat> videoFormatOf(const std::string& path);

// The choices of a written video.
struct VideoOptions {
    FrameRate rate;
    // Lossless unless set: the constant rate factor of a lossy video, H.264 0 .. 51 (18 looks
    // like the original; the dots' colours change, their depth stays within a twentieth of a
    // pixel), VP9 0 .. 63. FFV1 and GIF are lossless whatever it says.
    std::optional<int> crf;
};

// Why these choices cannot make a video of this format and size, if they cannot; nullopt when
// they can. Sizes: at least 1 x 1, H.264 at most 16384 a side, VP9 65536, GIF 65535, FFV1 the
// largest picture; a lossy H.264 or VP9 of odd width or height is written in 4:4:4.
std::optional<std::string>
videoProblem(VideoFormat format, std::int32_t width, std::int32_t height, const VideoOptions& options);

// Writes the frames of a video one at a time. The file appears only when finish() succeeds,
// whole; until then, and when the writer is destroyed without finish() (Stop, an error), the
// target keeps what it held and nothing is left beside it (state::StreamingFile).
//
// A GIF's palette is each frame's own colours, no dithering: every pixel is kept when a frame
// has at most 256 colours (a random-dot pattern's palette at one subpixel a pixel; 60 to 70
// blends at four). A frame with more (a loaded photograph as the pattern, many colours at a high
// oversampling) is given the 256 colours of a median cut of its colours, each pixel the nearest
// of them, still undithered; reducedFrames() counts such frames, so that the caller can say so.
class VideoWriter {
  public:
    // Throws Error(videoProblem()) for choices that do not suit, "Cannot create file %s" when
    // the file cannot be made (followed by ": No space left on device" when that is why, as for
    // every file), "Cannot encode video: %s" when the encoder refuses.
    VideoWriter(const std::string& path,
                VideoFormat format,
                std::int32_t width,
                std::int32_t height,
                const VideoOptions& options);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Encodes the next frame, of the writer's size (Error otherwise). Throws Error
    // ("Cannot encode video: ...", "Cannot create file %s" when writing fails).
    void add(const engine::Bitmap& frame);
    // Ends the video and puts the file in place. At least one frame must have been added. Throws
    // Error as add(); the target is then as it was.
    void finish();

    std::int64_t framesAdded() const;
    std::int64_t reducedFrames() const;

  private:
    std::unique_ptr<VideoWriterBackend> m_impl;
};

// A short animated GIF of frames held together (the 3D preview's wiggle), through the writer
// above, every frame shown `delayCentiseconds` hundredths of a second (2 at least), looped for
// ever, whole or not at all. One palette for all the frames, so that a colour looks the same in
// each: their colours when they have at most 256 between them, else the 256 of a median cut of
// them all, each pixel the nearest, undithered. Throws Error("GIF image is not valid") when there
// is no frame, the frames differ in size, a side is 0 or beyond 65535, or the delay lies outside
// 0 .. 65535; and as the writer throws.
void saveAnimatedGif(const std::string& path, std::span<const engine::Bitmap> frames, int delayCentiseconds);

} // namespace tessellon::platform
