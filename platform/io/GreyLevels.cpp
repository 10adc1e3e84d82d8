/*
 * Turns a picture, in memory or in a file, into one grey level per pixel. Three 16-bit formats go
 * row by row through greyRow16, which also tells whether the row held colour; other formats are
 * reduced from their ordinary pixels. A file takes its kind's own grey decoder when there is one.
 */
#include "platform/io/GreyLevels.h"

#include "platform/io/FileBytes.h"
#include "platform/io/Picture.h"
#include "platform/io/PictureKinds.h"

#include <cstring>

namespace tessellon::platform {

namespace {

// A 16-bit channel c with alpha a (both 0 .. 65535) over white.
std::uint32_t overWhite(std::uint32_t c, std::uint32_t a) {
    // The 32767 rounds to nearest; the largest sum, 65535 * 65535 + 32767, still fits 32 bits.
    // Black at alpha 32768 gives 32767.
    return (c * a + 65535u * (65535u - a) + 32767u) / 65535u;
}

engine::GreyImage grey16(const QImage& image) {
    engine::GreyImage grey;
    grey.width = image.width();
    grey.height = image.height();
    grey.bits = 16;
    grey.levels.resize(static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height));
    for (int y = 0; y < grey.height; ++y) {
        // Unlike ||, |= still converts the rows after the first coloured one.
        grey.colour |=
            greyRow16(image.format(),
                      image.constScanLine(y),
                      grey.width,
                      grey.levels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(grey.width));
    }
    return grey;
}

} // namespace

bool greyRow16(QImage::Format format, const std::uint8_t* row, std::int32_t width, std::uint16_t* levels) {
    if (format == QImage::Format_Grayscale16) {
        std::memcpy(levels, row, sizeof(std::uint16_t) * static_cast<std::size_t>(width));
        return false;
    }
    bool colour = false;
    const auto* pixels = reinterpret_cast<const QRgba64*>(row);
    for (std::int32_t x = 0; x < width; ++x) {
        const QRgba64 p = pixels[x];
        // Without an alpha format the fourth channel is ignored and the pixel counts as opaque.
        const std::uint32_t a = format == QImage::Format_RGBA64 ? p.alpha() : 65535u;
        // Tested before blending, so a fully transparent red pixel counts as colour though its
        // level is white.
        colour |= p.red() != p.green() || p.red() != p.blue();
        levels[x] = static_cast<std::uint16_t>(
            engine::luminance(overWhite(p.red(), a), overWhite(p.green(), a), overWhite(p.blue(), a)));
    }
    return colour;
}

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
