#include "platform/io/PictureLimits.h"

#include "engine/Error.h"

namespace tessellon::platform {

namespace {

// A size in whole GiB or MiB, as the limits are chosen.
std::string binarySize(std::int64_t bytes) {
    if (bytes % (std::int64_t{1} << 30) == 0) {
        return std::to_string(bytes >> 30).append(" GiB");
    }
    return std::to_string(bytes >> 20).append(" MiB");
}

} // namespace

std::string pictureTooLargeMessage(std::int64_t width, std::int64_t height) {
    std::string message = "Picture is too large: ";
    message.append(std::to_string(width))
        .append(" x ")
        .append(std::to_string(height))
        .append(" pixels, and the largest is ")
        .append(std::to_string(kMaxPicturePixels))
        .append(" pixels (")
        .append(binarySize(kMaxPictureBytes))
        .append(")");
    return message;
}

void checkPictureSize(std::int64_t width, std::int64_t height, int bytesPerPixel) {
    // Both sides are below 2^31, so the product cannot overflow, and the second is only
    // computed for a picture within the pixel count.
    const std::int64_t pixels = width * height;
    if (pixels > kMaxPicturePixels || pixels * bytesPerPixel > kMaxPictureBytes) {
        throw Error(pictureTooLargeMessage(width, height));
    }
}

void checkFileSize(const std::string& kind, std::int64_t size, std::int64_t maxBytes) {
    if (size > maxBytes) {
        std::string message = kind;
        message.append(" is too large: ")
            .append(std::to_string(size))
            .append(" bytes, and the largest is ")
            .append(binarySize(maxBytes));
        throw Error(message);
    }
}

} // namespace tessellon::platform
