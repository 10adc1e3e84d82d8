#pragma once

// What a picture file may cost, whatever it claims or weighs: one largest picture for every kind,
// and a largest file for the kinds that must be read whole.

#include "engine/Bitmap.h"

#include <cstdint>
#include <string>

namespace tessellon::platform {

// The largest picture any reader makes: 536,870,912 pixels (23,170 pixels a side, well beyond the
// 16,000 of a poster printed at 300 dpi), which as a bitmap of four bytes a pixel is 2 GiB of pixel
// memory. A file whose header claims more is refused before any pixel memory is taken. It is the
// bitmap's own cap, so nothing that loads can fail to become a bitmap. Decoders that hold a picture
// at more than four bytes a pixel (16-bit grey levels of a colour PNG) are held to the bytes.
inline constexpr std::int64_t kMaxPicturePixels = engine::Bitmap::kMaxPixels;
inline constexpr std::int64_t kMaxPictureBytes = kMaxPicturePixels * 4;

// Kinds read whole before they are decoded, each refused by its size before a byte is read:
// - an icon holds pictures of at most 256 x 256 (a few hundred kilobytes even uncompressed, with
//   every size in one file); 16 MiB leaves room for odd writers, and Qt decodes the icon whole;
// - a metafile is a list of drawing records, usually some kilobytes; one that embeds photographs
//   reaches megabytes. Its drawing helper works within 384 MB of address space, of which the file
//   is a part, so a larger file could not be drawn anyway.
inline constexpr std::int64_t kMaxIconFileBytes = std::int64_t{16} << 20;
inline constexpr std::int64_t kMaxMetafileFileBytes = std::int64_t{64} << 20;

// "Picture is too large: W x H pixels, and the largest is 536870912 pixels (2 GiB)"
std::string pictureTooLargeMessage(std::int64_t width, std::int64_t height);

// Throws Error(pictureTooLargeMessage()) when width x height exceeds kMaxPicturePixels, or when
// the picture at bytesPerPixel exceeds kMaxPictureBytes.
void checkPictureSize(std::int64_t width, std::int64_t height, int bytesPerPixel = 4);

// Throws Error("<kind> is too large: N bytes, and the largest is M MiB") when the file's size
// exceeds maxBytes; kind is "Icon file" or "Metafile".
void checkFileSize(const std::string& kind, std::int64_t size, std::int64_t maxBytes);

} // namespace tessellon::platform
