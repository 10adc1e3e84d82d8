/*
 * Maps each video format to its container, encoder and largest side, recognises formats from file
 * names, and judges whether a requested video can be made. videoProblem brings these together: it
 * tests the rate, then the quality, then the picture size, and returns the message for the first
 * test that fails, or nullopt. No function here keeps state, so they can be called in any order.
 */
#include "platform/io/VideoBackend.h"

#include "platform/io/PictureLimits.h"

#include <algorithm>
#include <cctype>
#include <string>

// The video formats and their limits, known without loading the video library.

namespace tessellon::platform {

namespace {

std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "takes.mp4/clip" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

} // namespace

FormatChoice choiceFor(VideoFormat format, bool lossless) {
    switch (format) {
    case VideoFormat::Mp4:
        return {"mp4", lossless ? "libx264rgb" : "libx264", 16384};
    case VideoFormat::WebM:
        return {"webm", "libvpx-vp9", 65536};
    case VideoFormat::Mkv:
        return {"matroska", "ffv1", 1 << 30};
    case VideoFormat::Gif:
        return {"gif", "gif", 65535};
    }
    // Reached only by a value outside the enumerators; the limit of 0 then makes videoProblem
    // refuse every size.
    return {"", "", 0};
}

const char* formatName(VideoFormat format) {
    switch (format) {
    case VideoFormat::Mp4:
        return "MP4";
    case VideoFormat::WebM:
        return "WebM";
    case VideoFormat::Mkv:
        return "MKV";
    case VideoFormat::Gif:
        return "GIF";
    }
    return "";
}

// Tests whether crf is set, not its value: an MP4 with crf 0 still counts as lossy, and without
// crf even WebM counts as lossless.
bool isLossless(VideoFormat format, const VideoOptions& options) {
    return !options.crf || format == VideoFormat::Mkv || format == VideoFormat::Gif;
}

// Accepts more than videoFormatOf: "m4v" and "mov" pass here but give nullopt there.
bool isVideoFileName(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return ext == "mp4" || ext == "m4v" || ext == "mov" || ext == "webm" || ext == "mkv" || ext == "gif";
}

std::optional<VideoFormat> videoFormatOf(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "mp4") {
        return VideoFormat::Mp4;
    }
    if (ext == "webm") {
        return VideoFormat::WebM;
    }
    if (ext == "mkv") {
        return VideoFormat::Mkv;
    }
    if (ext == "gif") {
        return VideoFormat::Gif;
    }
    return std::nullopt;
}

std::optional<std::string>
videoProblem(VideoFormat format, std::int32_t width, std::int32_t height, const VideoOptions& options) {
    const FrameRate rate = options.rate;
    // Both terms are bounded before value() is asked for, so a zero denominator never reaches it.
    if (rate.num < 1 || rate.den < 1 || rate.num > kMaxFrameRateTerm || rate.den > kMaxFrameRateTerm ||
        rate.value() > kMaxFramesPerSecond || rate.value() * 1000 < 1) {
        std::string message = "The frame rate (";
        message.append(std::to_string(rate.num));
        if (rate.den != 1) {
            message.append("/").append(std::to_string(rate.den));
        }
        message.append(") must be from 0.001 to 1000 frames a second");
        return message;
    }
    if (format == VideoFormat::Gif && rate.value() > kMaxGifFramesPerSecond) {
        return std::string("A GIF plays at most 50 frames a second");
    }
    if (options.crf && !isLossless(format, options)) {
        // MKV and GIF are always lossless, so only MP4 and WebM get this far: crf 60 passes for
        // WebM and fails for MP4.
        const int most = format == VideoFormat::Mp4 ? 51 : 63;
        if (*options.crf < 0 || *options.crf > most) {
            std::string message = "The video quality (";
            message.append(std::to_string(*options.crf))
                .append(") must be from 0 to ")
                .append(std::to_string(most))
                .append(" for ")
                .append(formatName(format));
            return message;
        }
    }
    const std::int32_t most = choiceFor(format, isLossless(format, options)).maxSide;
    if (width < 1 || height < 1 || width > most || height > most) {
        std::string message = "Cannot write a picture of ";
        message.append(std::to_string(width))
            .append(" x ")
            .append(std::to_string(height))
            .append(" pixels as ")
            .append(formatName(format))
            .append(": the largest is ")
            .append(std::to_string(most))
            .append(" pixels a side");
        return message;
    }
    // Widened before multiplying: a WebM of 65536 x 65536 passes the side limit, but its 2^32
    // pixels would overflow 32 bits.
    if (static_cast<std::int64_t>(width) * height > kMaxPicturePixels) {
        return pictureTooLargeMessage(width, height);
    }
    return std::nullopt;
}

} // namespace tessellon::platform
