/*
 * Turns an image or a picture file into grey levels, keeping 16 bits where the source has them.
 * Images in a 16-bit format go through grey16(); others become a Picture first, whose pixels are
 * reduced by engine::greyFromColors. A file is decoded by its kind's own grey decoder if there is
 * one, else by its ordinary reader and the same reduction.
 */
#include "platform/io/GreyLevels.h"

#include "platform/io/FileBytes.h"
#include "platform/io/Picture.h"
#include "platform/io/PictureKinds.h"

namespace tessellon::platform {

namespace {

// A 16-bit channel c with alpha a (both 0 .. 65535) over white.
std::uint32_t overWhite(std::uint32_t c, std::uint32_t a) {
    // Adding 32767 rounds to nearest. The largest sum, 65535 * 65535 + 32767 = 4294868992, still
    // fits in 32 unsigned bits.
    return (c * a + 65535u * (65535u - a) + 32767u) / 65535u;
}

engine::GreyImage grey16(const QImage& image) {
    engine::GreyImage grey;
    grey.width = image.width();
    grey.height = image.height();
    grey.bits = 16;
    grey.levels.resize(static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height));
    std::size_t i = 0;
    for (int y = 0; y < grey.height; ++y) {
        // Copied row by row because QImage pads scan lines to four bytes (3 pixels take 8 bytes,
        // not 6), while levels is packed.
        if (image.format() == QImage::Format_Grayscale16) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
            std::copy(row, row + grey.width, grey.levels.begin() + static_cast<std::ptrdiff_t>(i));
            i += static_cast<std::size_t>(grey.width);
            continue;
        }
        const auto* row = reinterpret_cast<const QRgba64*>(image.constScanLine(y));
        for (int x = 0; x < grey.width; ++x) {
            const QRgba64 p = row[x];
            // RGBX64 counts as opaque, and an alpha of 65535 makes overWhite() return the channel
            // unchanged.
            const std::uint32_t a = image.format() == QImage::Format_RGBA64 ? p.alpha() : 65535u;
            // One pixel with unequal channels marks the whole image, even a fully transparent one
            // that comes out white.
            grey.colour |= p.red() != p.green() || p.red() != p.blue();
            grey.levels[i++] = static_cast<std::uint16_t>(
                engine::luminance(overWhite(p.red(), a), overWhite(p.green(), a), overWhite(p.blue(), a)));
        }
    }
    return grey;
}

} // namespace

engine::GreyImage greyLevelsOf(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        return grey16(image);
    default:
        return engine::greyFromColors(Picture::fromImage(image).pixels());
    }
}

engine::GreyImage loadGreyLevels(const std::string& path) {
    const PictureFileKind& kind = pictureFileKindToRead(path);
    const InputFile input(path);
    if (kind.greyLevels != nullptr) {
        return kind.greyLevels(input);
    }
    return engine::greyFromColors(kind.read(input).pixels);
}

} // namespace tessellon::platform
