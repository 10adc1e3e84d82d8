#pragma once

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tessellon::platform {

inline constexpr std::string_view kNotAJpegFile = "Not a JPEG file";

// What a copy of a decoded JPEG file needs: the file from its start to the end of its end-of-image
// marker, less its comment and application segments (camera data, colour profiles, thumbnails,
// text), which no decoder needs; JFIF's and Adobe's segments stay, since they say how the samples
// are to be read.
struct JpegExtent {
    struct Range {
        std::int64_t begin;
        std::int64_t end;
    };
    std::int64_t end = 0;           // where the end-of-image marker ends
    std::int64_t metadataBytes = 0; // the bytes of the comment and application segments
    std::vector<Range> metadata;    // where they lie, in order, neighbours merged
    bool metadataListed = true;     // false when they lie in too many pieces to list
};

// Decodes a JPEG file from `in` (standing at its start) with libjpeg, reading it in chunks, row by
// row straight into the bitmap (JpegCodec.cpp describes how the file is walked first and what that
// bounds). Grey, YCbCr, RGB and CMYK/YCCK files are accepted. All or nothing: a file whose data
// ends early or is damaged anywhere (any warning of libjpeg but an unknown JFIF revision) fails,
// whatever libjpeg would have painted in its place. Bytes after the end-of-image marker are
// ignored; `extent`, when given, receives where that marker ends and which segments a copy of the
// file can do without (see JpegExtent).
// Throws Error with:
//   "Not a JPEG file"             the file does not start with a JPEG's start-of-image marker
//   "Not a JPEG file: the file is empty"
//   "JPEG error #%d"              libjpeg's message code (jerror.h) of any other failure; a header
//                                 claiming more pixels than the file's entropy-coded data can hold
//                                 fails with the code of a premature end of file before any pixel
//                                 memory is allocated
//   "Picture is too large: ..."   more than the largest picture (PictureLimits.h)
//   "JPEG image has too many scans: N, and the most is 100"
// and the errors of reading the file (FileBytes.h).
engine::Bitmap decodeJpeg(ChunkReader& in, JpegExtent* extent = nullptr);
// The same for a whole file held in memory.
engine::Bitmap decodeJpeg(std::span<const std::uint8_t> file);

// What a loaded JPEG keeps of its file, so that a save in its own format writes the same JPEG
// again (a second compression would lose detail), as long as that is small beside the picture: at
// most one byte a pixel (a quarter of the picture's memory) and kJpegKeptAllowance more
// (jpegKeptBytesLimit). The file up to its end-of-image marker when that fits; else the same
// without the segments a copy can do without (JpegExtent) when that fits; else nothing, and a save
// as JPEG encodes the pixels afresh. So what a loaded JPEG holds beside its pixels is at most a
// quarter of them and the allowance, whatever lies in the file (4 GB of comments before a 64 x 64
// picture, say). (While a progressive file decodes, libjpeg holds its coefficients as well.)
inline constexpr std::int64_t kJpegKeptAllowance = std::int64_t{16} << 20;
std::int64_t jpegKeptBytesLimit(std::int64_t pixels);
// Reads what the rule above keeps of `file`, whose decode gave `extent` and `pixels` pixels;
// nullptr when it keeps nothing. Throws the errors of reading the file (FileBytes.h).
std::shared_ptr<const std::vector<std::uint8_t>>
jpegBytesToKeep(const InputFile& file, const JpegExtent& extent, std::int64_t pixels);

// The same picture decoded at a half, a quarter or an eighth of its size, the most it can be
// reduced with both sides still at least `atLeast` pixels: for a preview, which it costs a fraction
// of the full decode. A progressive file holds all its coefficients whatever the scale; one of
// more than maxPixels pixels fails with JERR_OUT_OF_MEMORY before they are allocated. Throws as
// decodeJpeg.
engine::Bitmap decodeJpegReduced(ChunkReader& in, std::int32_t atLeast, std::int64_t maxPixels);
engine::Bitmap decodeJpegReduced(std::span<const std::uint8_t> file, std::int32_t atLeast, std::int64_t maxPixels);

// Encodes the bitmap as a baseline JPEG (quality kJpegQuality) into sink. Colour is kept at full
// resolution (4:4:4): halving it would smear the colour edges that depth pictures and dot patterns
// are made of. The file goes to the sink in pieces of 64 KB as it is compressed. Returns false when
// the sink refused a write. Throws Error("JPEG error #%d") when libjpeg fails (a 0 x 0 bitmap, say).
inline constexpr int kJpegQuality = 95;
bool encodeJpeg(const engine::Bitmap& bitmap, const ByteSink& sink);

} // namespace tessellon::platform
