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
// zeroed index. Every colour is a depth, so a pixel must have one: a palette index beyond the
// palette makes the file invalid, and so does a palette without entries. Alpha is dropped.
//
// Limits: the planes field must be 1; width and height must be positive (height negative for
// top-down) and the picture no larger than the largest picture (PictureLimits.h). Every length is checked against
// the real file size before the pixel memory is allocated, so a header that claims more than the
// file holds costs nothing. An RLE stream holds at most 255 pixels in every two bytes (a run); the
// rest of its picture can only be skipped, and the skipped part is capped at kMaxRleSkippedPixels,
// so a small RLE file cannot make the reader allocate a huge picture either.
// Pixel data that the header promises but the file lacks is "Stream read error"; a header that no
// valid bitmap has is "Bitmap image is not valid".

#include "platform/io/BmpCodec.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/PictureLimits.h"

#include "engine/Error.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tessellon::platform {

namespace {

using engine::TColor;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kLargestHeaderSize = 124;
constexpr std::uint32_t kMaskOffsetInHeader = 40; // where headers of 52 bytes and more keep the masks

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

// An RLE run spends two bytes on at most 255 pixels.
constexpr std::int64_t kRlePixelsPerByte = 128;
// Pixels an RLE picture may leave to its skips (end of row, end of bitmap, moves) beyond what its
// runs could fill: 16 M pixels, a 4096 x 4096 picture of 64 MB. Pictures drawn with skips (icons,
// sprites) are far smaller; without the cap a 60-byte file holding only "end of bitmap" could
// claim a picture of gigabytes, all of it skipped.
constexpr std::int64_t kMaxRleSkippedPixels = std::int64_t{1} << 24;

// Palette entries the file does not have: a pixel that reads one is invalid. A stored colour has
// a zero high byte, so any colour read through the palette can be tested with `>> 24`.
constexpr TColor kNoEntry = engine::kInvalidColor;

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

// B, G, R bytes to stored pixels (R, G, B, 0 in memory) and back: the conversions every 24-bit
// BMP goes through on every row, so they are worth a byte shuffle of four pixels at a time where
// the processor has one (SSSE3: every x86-64 processor of the last fifteen years).
void bgrToPixels(const std::uint8_t* src, TColor* dst, std::int64_t n) {
    for (std::int64_t x = 0; x < n; ++x, src += 3) {
        dst[x] = rgb(src[2], src[1], src[0]);
    }
}

void pixelsToBgr(const TColor* src, std::uint8_t* dst, std::int64_t n) {
    for (std::int64_t x = 0; x < n; ++x, dst += 3) {
        const TColor c = src[x];
        dst[0] = static_cast<std::uint8_t>(c >> 16);
        dst[1] = static_cast<std::uint8_t>(c >> 8);
        dst[2] = static_cast<std::uint8_t>(c);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Each step moves 16 bytes on the BGR side of which it uses 12, so the loops stop while at least
// 16 bytes remain there and leave the last pixels to the plain loop.
[[gnu::target("ssse3")]] void bgrToPixelsShuffled(const std::uint8_t* src, TColor* dst, std::int64_t n) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    std::int64_t x = 0;
    for (; 3 * x + 16 <= 3 * n; x += 4) {
        const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_shuffle_epi8(bgr, order));
    }
    bgrToPixels(src + 3 * x, dst + x, n - x);
}

[[gnu::target("ssse3")]] void pixelsToBgrShuffled(const TColor* src, std::uint8_t* dst, std::int64_t n) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::int64_t x = 0;
    for (; 3 * x + 16 <= 3 * n; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_shuffle_epi8(pixels, order));
    }
    pixelsToBgr(src + x, dst + 3 * x, n - x);
}

const bool kHasShuffle = __builtin_cpu_supports("ssse3");

void convertBgr(const std::uint8_t* src, TColor* dst, std::int64_t n) {
    kHasShuffle ? bgrToPixelsShuffled(src, dst, n) : bgrToPixels(src, dst, n);
}
void convertToBgr(const TColor* src, std::uint8_t* dst, std::int64_t n) {
    kHasShuffle ? pixelsToBgrShuffled(src, dst, n) : pixelsToBgr(src, dst, n);
}
#else
void convertBgr(const std::uint8_t* src, TColor* dst, std::int64_t n) {
    bgrToPixels(src, dst, n);
}
void convertToBgr(const TColor* src, std::uint8_t* dst, std::int64_t n) {
    pixelsToBgr(src, dst, n);
}
#endif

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

// How the pixels of one row are converted: n pixels from src, the first at a byte boundary.
// Returns the palette colours it read OR-ed together (0 for the formats without a palette), so
// the caller can tell whether any index lay beyond the palette.
struct RowConverter {
    int bits = 0;
    bool standard32 = false; // B, G, R, x: no channel arithmetic
    Channel red, green, blue;
    const std::array<TColor, 256>* palette = nullptr;

    TColor convert(const std::uint8_t* src, TColor* dst, std::int64_t n) const {
        const std::array<TColor, 256>& pal = *palette;
        TColor seen = 0;
        switch (bits) {
        case 1:
            for (std::int64_t x = 0; x < n; ++x) {
                seen |= dst[x] = pal[(src[x >> 3] >> (7 - (x & 7))) & 1];
            }
            break;
        case 4:
            for (std::int64_t x = 0; x < n; ++x) {
                seen |= dst[x] = pal[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
            }
            break;
        case 8:
            for (std::int64_t x = 0; x < n; ++x) {
                seen |= dst[x] = pal[src[x]];
            }
            break;
        case 24:
            convertBgr(src, dst, n);
            break;
        case 16:
            for (std::int64_t x = 0; x < n; ++x, src += 2) {
                const std::uint32_t p = u16(src);
                dst[x] = red.value(p) | (green.value(p) << 8) | (blue.value(p) << 16);
            }
            break;
        case 32:
            if (standard32) {
                for (std::int64_t x = 0; x < n; ++x, src += 4) {
                    dst[x] = rgb(src[2], src[1], src[0]);
                }
            } else {
                for (std::int64_t x = 0; x < n; ++x, src += 4) {
                    const std::uint32_t p = u32(src);
                    dst[x] = red.value(p) | (green.value(p) << 8) | (blue.value(p) << 16);
                }
            }
            break;
        default:
            invalid();
        }
        return seen;
    }
};

} // namespace

BmpReader::BmpReader(ChunkReader& in) : m_in(in) {
    const std::int64_t size = in.size();
    std::array<std::uint8_t, kFileHeaderSize + kLargestHeaderSize> head{};
    const std::size_t got = in.read(head.data(), kFileHeaderSize + 4);
    if (got < kFileHeaderSize + 4) {
        if (got >= 2 && (head[0] != 'B' || head[1] != 'M')) {
            invalid();
        }
        endsEarly();
    }
    const std::uint8_t* const b = head.data();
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
    case kLargestHeaderSize:
        break;
    default:
        invalid();
    }
    const std::int64_t headerEnd = static_cast<std::int64_t>(kFileHeaderSize) + headerSize;
    if (size < headerEnd) {
        endsEarly();
    }
    if (in.read(head.data() + kFileHeaderSize + 4, headerSize - 4) != headerSize - 4) {
        endsEarly();
    }
    const std::uint8_t* ih = b + kFileHeaderSize;

    std::uint32_t planes = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t coloursUsed = 0;
    if (headerSize == kCoreHeaderSize) {
        m_core = true;
        m_width = u16(ih + 4);
        m_height = u16(ih + 6);
        planes = u16(ih + 8);
        m_bits = u16(ih + 10);
    } else {
        m_width = s32(ih + 4);
        const std::int64_t height = s32(ih + 8);
        m_topDown = height < 0;
        m_height = height < 0 ? -height : height;
        planes = u16(ih + 12);
        m_bits = u16(ih + 14);
        m_compression = u32(ih + 16);
        imageSize = u32(ih + 20);
        coloursUsed = u32(ih + 32);
    }
    if (planes != 1 || m_width <= 0 || m_height <= 0 || m_height > INT32_MAX) {
        invalid(); // a height of -2^31 has no positive counterpart
    }
    checkPictureSize(m_width, m_height);
    if (!allowedCombination(m_bits, m_compression, m_core)) {
        invalid();
    }
    m_rle = m_compression == kBiRle8 || m_compression == kBiRle4;
    if (m_rle && m_topDown) {
        invalid(); // compressed bitmaps are bottom-up by definition
    }

    std::int64_t paletteStart = headerEnd;
    if (m_compression == kBiBitfields || m_compression == kBiAlphaBitfields) {
        if (headerSize >= 52) {
            for (int i = 0; i < 3; ++i) {
                m_masks[static_cast<std::size_t>(i)] = u32(ih + kMaskOffsetInHeader + 4 * i);
            }
        } else {
            const std::int64_t maskBytes = m_compression == kBiAlphaBitfields ? 16 : 12;
            if (size < headerEnd + maskBytes) {
                endsEarly();
            }
            std::array<std::uint8_t, 16> masks{};
            if (in.read(masks.data(), static_cast<std::size_t>(maskBytes)) != static_cast<std::size_t>(maskBytes)) {
                endsEarly();
            }
            for (int i = 0; i < 3; ++i) {
                m_masks[static_cast<std::size_t>(i)] = u32(masks.data() + 4 * i);
            }
            paletteStart += maskBytes;
        }
    } else if (m_bits == 16) {
        m_masks = {0x7C00u, 0x03E0u, 0x001Fu};
    } else if (m_bits == 32) {
        m_masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    }
    for (const std::uint32_t mask : m_masks) {
        Channel::of(mask, m_bits); // throws for a mask no pixel can have, before anything is allocated
    }

    m_palette.fill(kNoEntry);
    std::int64_t entries = 0;
    std::int64_t paletteEnd = paletteStart;
    if (m_bits <= 8) {
        const std::int64_t maxEntries = std::int64_t{1} << m_bits;
        entries = coloursUsed == 0 ? maxEntries : coloursUsed;
        if (entries > maxEntries) {
            invalid();
        }
        const std::int64_t entrySize = m_core ? 3 : 4;
        if (declaredOffset >= paletteStart) {
            entries = std::min(entries, (declaredOffset - paletteStart) / entrySize);
        }
        paletteEnd = paletteStart + entries * entrySize;
        if (size < paletteEnd) {
            endsEarly();
        }
        std::array<std::uint8_t, 256 * 4> raw{};
        const auto paletteBytes = static_cast<std::size_t>(entries * entrySize);
        if (in.read(raw.data(), paletteBytes) != paletteBytes) {
            endsEarly();
        }
        for (std::int64_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = raw.data() + i * entrySize;
            m_palette[static_cast<std::size_t>(i)] = rgb(e[2], e[1], e[0]);
        }
    }

    const std::int64_t dataOffset = declaredOffset == 0 ? paletteEnd : declaredOffset;
    if (dataOffset < paletteStart) {
        invalid(); // pixel data cannot overlap the headers
    }
    if (dataOffset > size) {
        endsEarly();
    }
    if (m_bits <= 8 && entries == 0) {
        invalid(); // no pixel could have a colour
    }

    if (m_rle) {
        m_streamEnd = size;
        if (imageSize != 0) {
            if (imageSize > size - dataOffset) {
                endsEarly();
            }
            m_streamEnd = dataOffset + imageSize;
        }
        if (m_width * m_height > (m_streamEnd - dataOffset) * kRlePixelsPerByte + kMaxRleSkippedPixels) {
            invalid(); // more than the stream can hold, even with the skips allowed
        }
    } else {
        const std::int64_t rowBits = m_width * m_bits;
        const std::int64_t stride = (rowBits + 31) / 32 * 4;
        const std::int64_t needed = stride * (m_height - 1) + (rowBits + 7) / 8;
        if (needed > size - dataOffset) {
            endsEarly();
        }
    }
    // The palette is as long as the file allows, so the pixels start at or after its end.
    m_dataOffset = dataOffset;
    if (!in.skip(dataOffset - in.position())) {
        endsEarly();
    }
}

void BmpReader::readRows(TColor* first, std::ptrdiff_t stride, std::int32_t count) {
    RowConverter converter;
    converter.bits = m_bits;
    converter.standard32 =
        m_bits == 32 && m_masks == std::array<std::uint32_t, 3>{0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    converter.red = Channel::of(m_masks[0], m_bits);
    converter.green = Channel::of(m_masks[1], m_bits);
    converter.blue = Channel::of(m_masks[2], m_bits);
    converter.palette = &m_palette;

    const std::int64_t w = m_width;
    const std::int64_t rowBytes = (w * m_bits + 7) / 8;
    const std::int64_t padding = (w * m_bits + 31) / 32 * 4 - rowBytes;
    const std::size_t pixelBytes = static_cast<std::size_t>(std::max(m_bits / 8, 1));
    const std::int64_t pixelsPerByte = m_bits < 8 ? 8 / m_bits : 1;

    for (std::int32_t r = 0; r < count; ++r) {
        TColor* dst = first + r * stride;
        TColor seen = 0;
        std::int64_t x = 0;
        while (x < w) {
            const std::span<const std::uint8_t> available = m_in.peek();
            if (available.empty()) {
                endsEarly();
            }
            std::int64_t n = 0;
            std::size_t used = 0;
            if (m_bits >= 8) {
                n = std::min<std::int64_t>(w - x, static_cast<std::int64_t>(available.size() / pixelBytes));
                if (n == 0) {
                    // One pixel straddles the end of the chunk: gather its bytes.
                    std::array<std::uint8_t, 4> one{};
                    if (m_in.read(one.data(), pixelBytes) != pixelBytes) {
                        endsEarly();
                    }
                    seen |= converter.convert(one.data(), dst + x, 1);
                    ++x;
                    continue;
                }
                used = static_cast<std::size_t>(n) * pixelBytes;
            } else {
                const std::int64_t bytesLeft = (w - x + pixelsPerByte - 1) / pixelsPerByte;
                used = static_cast<std::size_t>(
                    std::min<std::int64_t>(static_cast<std::int64_t>(available.size()), bytesLeft));
                n = std::min<std::int64_t>(w - x, static_cast<std::int64_t>(used) * pixelsPerByte);
            }
            seen |= converter.convert(available.data(), dst + x, n);
            m_in.advance(used);
            x += n;
        }
        if ((seen >> 24) != 0) {
            invalid(); // a palette index beyond the palette
        }
        // The last row's padding may be missing; any other row's is there (the size was checked).
        if (++m_rowsRead < m_height) {
            m_in.skip(padding);
        }
    }
}

void BmpReader::skipRows(std::int32_t count) {
    const std::int64_t stride = (m_width * m_bits + 31) / 32 * 4;
    if (count > 0 && !m_in.skip(stride * count)) {
        endsEarly();
    }
    m_rowsRead += count;
}

void BmpReader::readRowsFromBottom(std::int64_t fromBottom, std::int32_t count, TColor* first, std::ptrdiff_t stride) {
    if (count <= 0) {
        return;
    }
    if (fromBottom < 0 || fromBottom + count > m_height) {
        invalid(); // no such rows: a caller's mistake, never a file's
    }
    // The file row that comes first in the file: the lowest of them bottom-up, the highest top-down.
    const std::int64_t fileRow = m_topDown ? m_height - fromBottom - count : fromBottom;
    const std::int64_t at = m_dataOffset + fileRow * ((m_width * m_bits + 31) / 32 * 4);
    if (m_in.position() != at) {
        m_in.seek(at);
    }
    m_rowsRead = fileRow;
    if (m_topDown) {
        readRows(first + static_cast<std::ptrdiff_t>(count - 1) * stride, -stride, count);
    } else {
        readRows(first, stride, count);
    }
}

engine::Bitmap BmpReader::readPicture() {
    if (m_rle) {
        engine::Bitmap out(width(), height(), m_palette[0]);
        readRle(out);
        return out;
    }
    engine::Bitmap out = engine::Bitmap::forOverwrite(width(), height());
    if (m_topDown) {
        readRows(out.row(0), width(), height());
    } else {
        readRows(out.row(height() - 1), -static_cast<std::ptrdiff_t>(width()), height());
    }
    return out;
}

// Plays an RLE8 or RLE4 stream, from the reader's position to m_streamEnd, onto a bottom-up
// picture already filled with palette entry 0.
void BmpReader::readRle(engine::Bitmap& out) {
    const std::int64_t w = m_width;
    const std::int64_t rows = m_height;
    const bool four = m_bits == 4;
    const std::array<TColor, 256>& palette = m_palette;
    auto byte = [&]() -> int { return m_in.position() < m_streamEnd ? m_in.next() : -1; };
    std::int64_t x = 0;
    std::int64_t y = 0; // counted from the bottom row
    auto target = [&](std::int64_t count) {
        if (y >= rows || count > w - x) {
            invalid(); // the run leaves its row or the picture
        }
        return out.row(static_cast<std::int32_t>(rows - 1 - y)) + x;
    };
    auto checked = [](TColor c) {
        if ((c >> 24) != 0) {
            invalid(); // a palette index beyond the palette
        }
        return c;
    };
    for (;;) {
        const int count = byte();
        if (count < 0) {
            if (y >= rows) {
                return; // every row was ended; only the end-of-bitmap mark is missing
            }
            endsEarly();
        }
        const int value = byte();
        if (value < 0) {
            endsEarly();
        }
        if (count > 0) {
            TColor* dst = target(count);
            if (four) {
                const TColor pair[2] = {palette[static_cast<std::size_t>(value >> 4)],
                                        palette[static_cast<std::size_t>(value & 0x0F)]};
                for (int i = 0; i < count; ++i) {
                    dst[i] = checked(pair[i & 1]);
                }
            } else {
                std::fill(dst, dst + count, checked(palette[static_cast<std::size_t>(value)]));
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
            const int right = byte();
            const int up = byte();
            if (up < 0) {
                endsEarly();
            }
            x += right;
            y += up;
            if (x > w || y > rows || (y == rows && x > 0)) {
                invalid();
            }
            break;
        }
        default: { // copy `value` pixels
            const std::int64_t bytes = four ? (value + 1) / 2 : value;
            const std::int64_t padded = (bytes + 1) & ~std::int64_t{1};
            if (m_streamEnd - m_in.position() < padded) {
                endsEarly();
            }
            TColor* dst = target(value);
            int high = 0;
            for (int i = 0; i < value; ++i) {
                int index = 0;
                if (!four) {
                    index = byte();
                } else if ((i & 1) == 0) {
                    high = byte();
                    index = high >> 4;
                } else {
                    index = high & 0x0F;
                }
                dst[i] = checked(palette[static_cast<std::size_t>(index)]);
            }
            x += value;
            m_in.skip(padded - bytes);
            break;
        }
        }
    }
}

engine::Bitmap decodeBmp(ChunkReader& in) {
    BmpReader reader(in);
    return reader.readPicture();
}

engine::Bitmap decodeBmp(std::span<const std::uint8_t> file) {
    ChunkReader in(file);
    return decodeBmp(in);
}

std::array<std::uint8_t, kBmpHeaderBytes> bmpHeader(std::int32_t width, std::int32_t height) {
    const std::int64_t imageSize = static_cast<std::int64_t>(bmpRowBytes(width)) * height;
    std::array<std::uint8_t, kBmpHeaderBytes> header{};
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
    put32(2, static_cast<std::uint32_t>(kBmpHeaderBytes + imageSize));
    put32(10, static_cast<std::uint32_t>(kBmpHeaderBytes));
    put32(14, kInfoHeaderSize);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    put16(26, 1);  // planes
    put16(28, 24); // bits per pixel
    put32(30, kBiRgb);
    put32(34, static_cast<std::uint32_t>(imageSize));
    return header;
}

std::size_t bmpRowBytes(std::int32_t width) {
    return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

void encodeBmpRow(const TColor* pixels, std::int32_t width, std::uint8_t* row) {
    convertToBgr(pixels, row, width);
    const std::size_t used = static_cast<std::size_t>(width) * 3;
    std::memset(row + used, 0, bmpRowBytes(width) - used);
}

bool encodeBmp(const engine::Bitmap& bitmap, const ByteSink& sink) {
    const std::int32_t w = bitmap.width();
    const std::int64_t rows = bitmap.height();
    const auto stride = static_cast<std::int64_t>(bmpRowBytes(w));
    if (!sink(bmpHeader(w, bitmap.height()))) {
        return false;
    }

    // Rows go out in batches of about a megabyte: few writes, and a buffer that stays small.
    constexpr std::int64_t kBatchBytes = 1 << 20;
    const std::int64_t rowsPerBatch = std::max<std::int64_t>(1, kBatchBytes / std::max<std::int64_t>(stride, 1));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(rowsPerBatch, rows) * stride));
    for (std::int64_t done = 0; done < rows;) {
        const std::int64_t batch = std::min(rowsPerBatch, rows - done);
        for (std::int64_t i = 0; i < batch; ++i) {
            encodeBmpRow(bitmap.row(static_cast<std::int32_t>(rows - 1 - (done + i))), w, buffer.data() + i * stride);
        }
        if (!sink(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(batch * stride)))) {
            return false;
        }
        done += batch;
    }
    return true;
}

} // namespace tessellon::platform
