// Windows BMP files.
//
// Layout, all numbers little-endian:
//   file header, 14 bytes   "BM"; u32 file size (ignored: writers often get it wrong); 4 reserved
//                           bytes; u32 offset of the pixel data from the start of the file (0 is
//                           taken as "right after the palette")
//   info header             u32 its own size, which names the variant:
//                             12 (core)   u16 width, u16 height, u16 planes, u16 bits per pixel
//                             40 (info), 52 and 56 (info with masks), 108 (V4), 124 (V5)
//                                         s32 width, s32 height (negative: rows stored top-down),
//                                         u16 planes, u16 bits, u32 compression, u32 image size,
//                                         2 x s32 resolution, u32 colours used, u32 colours
//                                         important; from 52 bytes on, the red, green and blue
//                                         masks (and alpha from 56); V4 and V5 add colour-space
//                                         fields that do not change how pixels are read
//   masks                   BI_BITFIELDS with a 40-byte header: u32 red, green, blue masks
//                           (and alpha for BI_ALPHABITFIELDS) right after the header
//   palette                 1, 4 and 8 bits: "colours used" entries (0 means 2^bits) of B, G, R
//                           (core header) or B, G, R, 0. A palette reaching past the pixel offset
//                           is cut there, as some writers count it wrong.
//   pixels                  rows from the bottom up (top down for a negative height), each padded to
//                           a multiple of four bytes (the last row's padding may be missing)
//
// Accepted: 1, 4 and 8 bits with a palette; 24 bits B, G, R; 16 and 32 bits as BI_RGB (x-5-5-5 and
// B, G, R, x) or with contiguous bit-field masks; RLE8 (8 bits) and RLE4 (4 bits), bottom-up only.
// An RLE stream is pairs: a count n > 0 and a value repeat the value n times; a zero and then
// 0 ends the row, 1 ends the bitmap, 2 moves right and down by the next two bytes, and n >= 3 copies
// the next n pixels (padded to an even number of bytes). A run, copy or move that leaves the
// picture makes it invalid; pixels that the stream skips take palette entry 0, the colour of a
// zeroed index. Palette indices beyond the palette read black. Alpha is dropped.
//
// Limits: width and height must be positive (height negative for top-down) and width x height at
// most engine::Bitmap::kMaxPixels. Every length is checked against the real file size before the
// pixel memory is allocated, so a header that claims more than the file holds costs nothing.
// Pixel data that the header promises but the file lacks is "Stream read error"; a header that no
// valid bitmap has is "Bitmap image is not valid".

#include "platform/io/BmpCodec.h"
#include "platform/io/LittleEndian.h"

#include "engine/Error.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tessellon::platform {

namespace {

using engine::TColor;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kMaskOffsetInHeader = 40; // where headers of 52 bytes and more keep the masks

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

[[noreturn]] void invalid() {
    throw Error("Bitmap image is not valid");
}
[[noreturn]] void endsEarly() {
    throw Error("Stream read error");
}

using le::s32;
using le::u16;
using le::u32;

TColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor{r} | (TColor{g} << 8) | (TColor{b} << 16);
}

// One channel of a bit-field pixel: where it sits and how to widen it to eight bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0; // largest value of the channel after shifting; 0 for an absent channel

    static Channel of(std::uint32_t mask, int bits) {
        Channel c;
        if (mask == 0) {
            return c;
        }
        if (bits < 32 && (mask >> bits) != 0) {
            invalid(); // the mask selects bits the pixel does not have
        }
        c.mask = mask;
        c.shift = std::countr_zero(mask);
        const std::uint32_t shifted = mask >> c.shift;
        if ((shifted & (shifted + 1)) != 0) {
            invalid(); // not contiguous
        }
        c.max = shifted;
        return c;
    }

    std::uint32_t value(std::uint32_t pixel) const {
        if (max == 0) {
            return 0;
        }
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
    }
};

struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0; // positive
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t imageSize = 0;
    std::uint32_t coloursUsed = 0;
    bool core = false;
    std::array<std::uint32_t, 3> masks{}; // red, green, blue
};

bool allowedCombination(int bits, std::uint32_t compression, bool core) {
    if (core) {
        return compression == kBiRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 24);
    }
    switch (compression) {
    case kBiRgb:
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kBiRle8:
        return bits == 8;
    case kBiRle4:
        return bits == 4;
    case kBiBitfields:
    case kBiAlphaBitfields:
        return bits == 16 || bits == 32;
    default:
        return false;
    }
}

// Fills the picture from uncompressed rows starting at data.
void decodeRows(const Header& h,
                const std::uint8_t* data,
                std::int64_t stride,
                const std::array<TColor, 256>& palette,
                engine::Bitmap& out) {
    const auto w = static_cast<std::int32_t>(h.width);
    const auto rows = static_cast<std::int32_t>(h.height);
    const bool standard32 =
        h.bits == 32 && h.masks == std::array<std::uint32_t, 3>{0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    const Channel red = Channel::of(h.masks[0], h.bits);
    const Channel green = Channel::of(h.masks[1], h.bits);
    const Channel blue = Channel::of(h.masks[2], h.bits);

    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* src = data + stride * r;
        TColor* dst = out.row(h.topDown ? r : rows - 1 - r);
        switch (h.bits) {
        case 1:
            for (std::int32_t x = 0; x < w; ++x) {
                dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
            }
            break;
        case 4:
            for (std::int32_t x = 0; x < w; ++x) {
                dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
            }
            break;
        case 8:
            for (std::int32_t x = 0; x < w; ++x) {
                dst[x] = palette[src[x]];
            }
            break;
        case 24:
            for (std::int32_t x = 0; x < w; ++x, src += 3) {
                dst[x] = rgb(src[2], src[1], src[0]);
            }
            break;
        case 16:
            for (std::int32_t x = 0; x < w; ++x, src += 2) {
                const std::uint32_t p = u16(src);
                dst[x] = red.value(p) | (green.value(p) << 8) | (blue.value(p) << 16);
            }
            break;
        case 32:
            if (standard32) {
                for (std::int32_t x = 0; x < w; ++x, src += 4) {
                    dst[x] = rgb(src[2], src[1], src[0]);
                }
            } else {
                for (std::int32_t x = 0; x < w; ++x, src += 4) {
                    const std::uint32_t p = u32(src);
                    dst[x] = red.value(p) | (green.value(p) << 8) | (blue.value(p) << 16);
                }
            }
            break;
        default:
            invalid();
        }
    }
}

// Plays an RLE8 or RLE4 stream held in [p, end) onto a bottom-up picture.
void decodeRle(const Header& h,
               const std::uint8_t* p,
               const std::uint8_t* end,
               const std::array<TColor, 256>& palette,
               engine::Bitmap& out) {
    const std::int64_t w = h.width;
    const std::int64_t rows = h.height;
    const bool four = h.bits == 4;
    std::int64_t x = 0;
    std::int64_t y = 0; // counted from the bottom row
    auto target = [&](std::int64_t count) {
        if (y >= rows || count > w - x) {
            invalid(); // the run leaves its row or the picture
        }
        return out.row(static_cast<std::int32_t>(rows - 1 - y)) + x;
    };
    for (;;) {
        if (end - p < 2) {
            if (p == end && y >= rows) {
                return; // every row was ended; only the end-of-bitmap mark is missing
            }
            endsEarly();
        }
        const unsigned count = p[0];
        const unsigned value = p[1];
        p += 2;
        if (count > 0) {
            TColor* dst = target(count);
            if (four) {
                const TColor pair[2] = {palette[value >> 4], palette[value & 0x0F]};
                for (unsigned i = 0; i < count; ++i) {
                    dst[i] = pair[i & 1];
                }
            } else {
                std::fill(dst, dst + count, palette[value]);
            }
            x += count;
            continue;
        }
        switch (value) {
        case 0: // end of row
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            return;
        case 2: { // move
            if (end - p < 2) {
                endsEarly();
            }
            x += p[0];
            y += p[1];
            p += 2;
            if (x > w || y > rows || (y == rows && x > 0)) {
                invalid();
            }
            break;
        }
        default: { // copy `value` pixels
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (static_cast<std::size_t>(end - p) < padded) {
                endsEarly();
            }
            TColor* dst = target(value);
            for (unsigned i = 0; i < value; ++i) {
                dst[i] = four ? palette[(p[i >> 1] >> ((i & 1) ? 0 : 4)) & 0x0F] : palette[p[i]];
            }
            x += value;
            p += padded;
            break;
        }
        }
    }
}

} // namespace

engine::Bitmap decodeBmp(std::span<const std::uint8_t> file) {
    const std::uint8_t* const b = file.data();
    const auto size = static_cast<std::int64_t>(file.size());
    if (size < static_cast<std::int64_t>(kFileHeaderSize + 4)) {
        if (size >= 2 && (b[0] != 'B' || b[1] != 'M')) {
            invalid();
        }
        endsEarly();
    }
    if (b[0] != 'B' || b[1] != 'M') {
        invalid();
    }
    const std::int64_t declaredOffset = u32(b + 10);
    const std::uint32_t headerSize = u32(b + kFileHeaderSize);
    switch (headerSize) {
    case kCoreHeaderSize:
    case kInfoHeaderSize:
    case 52:
    case 56:
    case 108:
    case 124:
        break;
    default:
        invalid();
    }
    const std::int64_t headerEnd = static_cast<std::int64_t>(kFileHeaderSize) + headerSize;
    if (size < headerEnd) {
        endsEarly();
    }
    const std::uint8_t* ih = b + kFileHeaderSize;

    Header h;
    if (headerSize == kCoreHeaderSize) {
        h.core = true;
        h.width = u16(ih + 4);
        h.height = u16(ih + 6);
        h.bits = u16(ih + 10);
    } else {
        h.width = s32(ih + 4);
        const std::int64_t height = s32(ih + 8);
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        h.bits = u16(ih + 14);
        h.compression = u32(ih + 16);
        h.imageSize = u32(ih + 20);
        h.coloursUsed = u32(ih + 32);
    }
    if (h.width <= 0 || h.height <= 0 || h.width * h.height > engine::Bitmap::kMaxPixels) {
        invalid();
    }
    if (!allowedCombination(h.bits, h.compression, h.core)) {
        invalid();
    }
    const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
    if (rle && h.topDown) {
        invalid(); // compressed bitmaps are bottom-up by definition
    }

    std::int64_t paletteStart = headerEnd;
    if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
        if (headerSize >= 52) {
            for (int i = 0; i < 3; ++i) {
                h.masks[static_cast<std::size_t>(i)] = u32(ih + kMaskOffsetInHeader + 4 * i);
            }
        } else {
            const std::int64_t maskBytes = h.compression == kBiAlphaBitfields ? 16 : 12;
            if (size < headerEnd + maskBytes) {
                endsEarly();
            }
            for (int i = 0; i < 3; ++i) {
                h.masks[static_cast<std::size_t>(i)] = u32(b + headerEnd + 4 * i);
            }
            paletteStart += maskBytes;
        }
    } else if (h.bits == 16) {
        h.masks = {0x7C00u, 0x03E0u, 0x001Fu};
    } else if (h.bits == 32) {
        h.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    }
    for (const std::uint32_t mask : h.masks) {
        Channel::of(mask, h.bits); // throws for a mask no pixel can have, before anything is allocated
    }

    // Palette: black beyond its end, so any index reads a defined colour.
    std::array<TColor, 256> palette{};
    std::int64_t paletteEnd = paletteStart;
    if (h.bits <= 8) {
        const std::int64_t maxEntries = std::int64_t{1} << h.bits;
        std::int64_t entries = h.coloursUsed == 0 ? maxEntries : h.coloursUsed;
        if (entries > maxEntries) {
            invalid();
        }
        const std::int64_t entrySize = h.core ? 3 : 4;
        if (declaredOffset > paletteStart) {
            entries = std::min(entries, (declaredOffset - paletteStart) / entrySize);
        }
        paletteEnd = paletteStart + entries * entrySize;
        if (size < paletteEnd) {
            endsEarly();
        }
        for (std::int64_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = b + paletteStart + i * entrySize;
            palette[static_cast<std::size_t>(i)] = rgb(e[2], e[1], e[0]);
        }
    }

    const std::int64_t dataOffset = declaredOffset == 0 ? paletteEnd : declaredOffset;
    if (dataOffset < paletteStart) {
        invalid(); // pixel data cannot overlap the headers
    }
    if (dataOffset > size) {
        endsEarly();
    }

    if (rle) {
        std::int64_t dataEnd = size;
        if (h.imageSize != 0) {
            if (h.imageSize > size - dataOffset) {
                endsEarly();
            }
            dataEnd = dataOffset + h.imageSize;
        }
        engine::Bitmap out(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height), palette[0]);
        decodeRle(h, b + dataOffset, b + dataEnd, palette, out);
        return out;
    }

    const std::int64_t rowBits = h.width * h.bits;
    const std::int64_t stride = (rowBits + 31) / 32 * 4;
    const std::int64_t needed = stride * (h.height - 1) + (rowBits + 7) / 8;
    if (needed > size - dataOffset) {
        endsEarly();
    }
    engine::Bitmap out(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height));
    decodeRows(h, b + dataOffset, stride, palette, out);
    return out;
}

bool encodeBmp(const engine::Bitmap& bitmap, const ByteSink& sink) {
    const std::int64_t w = bitmap.width();
    const std::int64_t rows = bitmap.height();
    const std::int64_t stride = (w * 3 + 3) / 4 * 4;
    const std::int64_t imageSize = stride * rows;
    const std::int64_t dataOffset = kFileHeaderSize + kInfoHeaderSize;

    std::array<std::uint8_t, kFileHeaderSize + kInfoHeaderSize> header{};
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        header[at] = static_cast<std::uint8_t>(v);
        header[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, static_cast<std::uint32_t>(dataOffset + imageSize));
    put32(10, static_cast<std::uint32_t>(dataOffset));
    put32(14, kInfoHeaderSize);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(rows));
    put16(26, 1);  // planes
    put16(28, 24); // bits per pixel
    put32(30, kBiRgb);
    put32(34, static_cast<std::uint32_t>(imageSize));
    if (!sink(header)) {
        return false;
    }

    // Rows go out in batches of about a megabyte: few writes, and a buffer that stays small.
    constexpr std::int64_t kBatchBytes = 1 << 20;
    const std::int64_t rowsPerBatch = std::max<std::int64_t>(1, kBatchBytes / std::max<std::int64_t>(stride, 1));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(rowsPerBatch, rows) * stride));
    for (std::int64_t done = 0; done < rows;) {
        const std::int64_t batch = std::min(rowsPerBatch, rows - done);
        for (std::int64_t i = 0; i < batch; ++i) {
            const TColor* src = bitmap.row(static_cast<std::int32_t>(rows - 1 - (done + i)));
            std::uint8_t* dst = buffer.data() + i * stride;
            for (std::int64_t x = 0; x < w; ++x, dst += 3) {
                const TColor c = src[x];
                dst[0] = static_cast<std::uint8_t>(c >> 16);
                dst[1] = static_cast<std::uint8_t>(c >> 8);
                dst[2] = static_cast<std::uint8_t>(c);
            }
            std::memset(dst, 0, static_cast<std::size_t>(stride - w * 3));
        }
        if (!sink(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(batch * stride)))) {
            return false;
        }
        done += batch;
    }
    return true;
}

} // namespace tessellon::platform
