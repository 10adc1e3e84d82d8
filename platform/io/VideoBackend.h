#pragma once

// What the video library (tessellon-video.so, built from Video.cpp with FFmpeg's libraries)
// gives the program. It is loaded on first use by Video's front (VideoLoader.cpp), so that a run
// that reads or writes no video does not pay for loading FFmpeg's hundred or so libraries, some
// 25 ms and 20 MB at every start of the command-line renderer.
//
// Both sides are built together from this tree with the same compiler and library: the table
// below is C++ (strings, pictures, exceptions pass as they are), its version only guards against
// a stray library from another build being found first.

#include "platform/io/Video.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tessellon::platform {

class VideoReaderBackend {
  public:
    virtual ~VideoReaderBackend() = default;
    virtual const VideoInfo& info() const = 0;
    virtual bool nextGrey(engine::GreyImage& frame) = 0;
    virtual bool nextColour(engine::Bitmap& frame) = 0;
    virtual std::int64_t framesRead() const = 0;
};

class VideoWriterBackend {
  public:
    virtual ~VideoWriterBackend() = default;
    virtual void add(const engine::Bitmap& frame) = 0;
    virtual void finish() = 0;
    virtual std::int64_t framesAdded() const = 0;
    virtual std::int64_t reducedFrames() const = 0;
};

// Raised whenever the table or the classes above change.
inline constexpr int kVideoBackendVersion = 1;

struct VideoBackend {
    int version = kVideoBackendVersion;
    // As VideoReader's and VideoWriter's constructors and saveAnimatedGif (Video.h), throwing the
    // same errors.
    std::unique_ptr<VideoReaderBackend> (*openReader)(const std::string& path);
    std::unique_ptr<VideoWriterBackend> (*openWriter)(const std::string& path,
                                                      VideoFormat format,
                                                      std::int32_t width,
                                                      std::int32_t height,
                                                      const VideoOptions& options);
    void (*saveAnimatedGif)(const std::string& path, std::span<const engine::Bitmap> frames, int delayCentiseconds);
};

// The formats' choices, shared by the front (videoProblem) and the library (the encoders).
struct FormatChoice {
    const char* container; // libavformat's muxer
    const char* encoder;
    std::int32_t maxSide;
};
FormatChoice choiceFor(VideoFormat format, bool lossless);
const char* formatName(VideoFormat format);
bool isLossless(VideoFormat format, const VideoOptions& options);

} // namespace tessellon::platform

// The library's one entry point.
extern "C" const tessellon::platform::VideoBackend* tessellon_video_backend();
