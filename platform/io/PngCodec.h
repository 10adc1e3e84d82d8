#pragma once

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"

#include <QImage>

#include <cstdint>
#include <span>
#include <string_view>

namespace tessellon::platform {

// Whether the file name's extension (the text after the last dot of the name) is "png" in any case.
bool hasPngExtension(std::string_view path);

// Decodes a whole PNG file held in memory with Qt's reader, at the depth the file has: 16-bit
// files give Format_Grayscale16, Format_RGBX64 or Format_RGBA64, palette files Format_Indexed8,
// the others 8-bit formats, with alpha when the file has any. The pixels are the file's values;
// no gamma or colour profile in the file is applied. The file's structure and header are checked
// (PngCodec.cpp) before any pixel memory is allocated. All or nothing. Throws Error with:
//   "PNG image is not valid"              no PNG signature, a bad header, no image data, or data
//                                         the decoder rejects (a bad checksum, a broken stream)
//   "Stream read error"                   the file ends before its last chunk, or holds too few
//                                         bytes of image data for the size its header claims
//   "PNG image is too large (%d x %d pixels)"  more pixels than engine::Bitmap::kMaxPixels
QImage decodePngImage(std::span<const std::uint8_t> file);

// decodePngImage() reduced to colours: 16-bit values to 8, and pixels with transparency drawn
// over white, as for every other kind of picture.
engine::Bitmap decodePng(std::span<const std::uint8_t> file);

// Writes the bitmap as an 8-bit RGB PNG into sink: exactly the bitmap's colours, with no alpha, no
// colour profile and no gamma or sRGB chunk a viewer would apply. Returns false when the sink
// refused a write. Throws Error("PNG image is not valid") if the encoder fails (a 0 x 0 bitmap).
bool encodePng(const engine::Bitmap& bitmap, const ByteSink& sink);

} // namespace tessellon::platform
