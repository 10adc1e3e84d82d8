/*
 * Checks the BMP reader and writer against files assembled byte by byte. A BmpParts record
 * describes a file, build() turns it into bytes, and goodCases() and damagedCases() pair such
 * files with the pixels or the error message expected. The tables are then reused by several tests
 * that decode from memory, load from disk, read in small chunks or read in bands of rows, so a new
 * entry is picked up wherever its table is looped over. Expected pictures list the top row first,
 * while pixel bytes follow the order in the file, usually bottom row first.
 */
#include "IoTestSupport.h"

#include "engine/Error.h"
#include "platform/io/BmpCodec.h"
#include "platform/io/Picture.h"
#include "platform/io/PictureLimits.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>

namespace tessellon::platform {
namespace {

using engine::Bitmap;
using engine::TColor;
using test::Bytes;

constexpr TColor kMixed = 0x00563412; // R 0x12, G 0x34, B 0x56

// The parts of a BMP file; build() lays them out with the offsets a writer would compute.
struct BmpParts {
    // The value picks the layout in build(): 12 gives the short core header, 40 the plain one, and
    // 52 or more puts the masks inside the header.
    std::uint32_t headerSize = 40;
    std::int32_t width = 0;
    // A positive height stores the bottom row first; a negative one, such as -2, stores two rows
    // with the top row first.
    std::int32_t height = 0;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    // Zero stands for the full table of the bit count, so 2 entries at 1 bit and 16 at 4 bits; a
    // shorter palette has to state its length here.
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks; // inside a header of 52 bytes or more, else right after it
    std::vector<TColor> palette;
    Bytes pixels;
    // When empty, build() writes the real size of pixels.
    std::optional<std::uint32_t> imageSize;
};

// The pixel offset is computed up front because it is written before the parts it depends on. A
// 40-byte header with three masks and no palette gives 14 + 40 + 12 = 66; a 108-byte header with
// the same masks gives 14 + 108 = 122, as they are already counted in it. Nothing is checked, so
// contradictory parts simply come out as a damaged file.
Bytes build(const BmpParts& p) {
    const bool core = p.headerSize == 12;
    const std::size_t masksAfter = p.headerSize < 52 ? p.masks.size() * 4 : 0;
    const std::size_t paletteBytes = p.palette.size() * (core ? 3 : 4);
    const std::size_t offset = 14 + p.headerSize + masksAfter + paletteBytes;
    Bytes b{'B', 'M'};
    test::put32(b, static_cast<std::uint32_t>(offset + p.pixels.size()));
    test::put32(b, 0);
    test::put32(b, static_cast<std::uint32_t>(offset));
    test::put32(b, p.headerSize);
    // The core header has 16-bit sizes and no room for compression or a colour count, so those two
    // fields of p are dropped.
    if (core) {
        test::put16(b, static_cast<std::uint32_t>(p.width));
        test::put16(b, static_cast<std::uint32_t>(p.height));
        test::put16(b, 1);
        test::put16(b, p.bits);
    } else {
        test::put32(b, static_cast<std::uint32_t>(p.width));
        test::put32(b, static_cast<std::uint32_t>(p.height));
        test::put16(b, 1);
        test::put16(b, p.bits);
        test::put32(b, p.compression);
        test::put32(b, p.imageSize.value_or(static_cast<std::uint32_t>(p.pixels.size())));
        test::put32(b, 2835);
        test::put32(b, 2835);
        test::put32(b, p.coloursUsed);
        test::put32(b, 0);
        if (p.headerSize >= 52) {
            for (const std::uint32_t m : p.masks) {
                test::put32(b, m);
            }
        }
        // Fills the rest of a long header with zeros: at 124 bytes the masks end at byte 66 and
        // the file grows to 138. With a 40-byte header the 54 bytes are already there and nothing
        // changes.
        b.resize(14 + p.headerSize, 0);
        if (p.headerSize < 52) {
            for (const std::uint32_t m : p.masks) {
                test::put32(b, m);
            }
        }
    }
    // A TColor holds red in its low byte, but the file wants blue, green, red, so clRed is written
    // as 00 00 FF. The fourth byte is left out for the core header, matching the 3 or 4 bytes
    // counted in paletteBytes.
    for (const TColor c : p.palette) {
        b.push_back(static_cast<std::uint8_t>(c >> 16));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
        b.push_back(static_cast<std::uint8_t>(c));
        if (!core) {
            b.push_back(0);
        }
    }
    b.insert(b.end(), p.pixels.begin(), p.pixels.end());
    return b;
}

std::vector<TColor> pixelsOf(const Bitmap& b) {
    return {b.data(), b.data() + b.width() * b.height()};
}

// A size mismatch ends this helper before the pixels are compared, but the calling test goes on,
// so a loop over cases still reports the later ones.
void expectSamePicture(const Bitmap& actual, const Bitmap& expected) {
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    EXPECT_EQ(pixelsOf(actual), pixelsOf(expected));
}

// goodCases() uses entries up to index 15, so the table must hold at least 16 colours.
std::vector<TColor> sixteenColours() {
    std::vector<TColor> p;
    for (const auto& d : engine::kDepthTable) {
        p.push_back(d.color);
    }
    return p;
}

// The 24-bit picture most damaged files start from: 3 x 2, rows padded from 9 to 12 bytes.
BmpParts good24() {
    BmpParts p;
    p.width = 3;
    p.height = 2;
    p.pixels = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x56, 0x34, 0x12, 0, 0, 0,  // bottom: white black mixed
                0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0}; // top: red lime blue
    return p;
}
const Bitmap kGood24 =
    test::bitmapOf({{engine::clRed, engine::clLime, engine::clBlue}, {engine::clWhite, engine::clBlack, kMixed}});

// An RLE8 picture, 4 x 3, palette gray (what skipped pixels show), red, blue.
BmpParts rle8(Bytes stream, std::int32_t width = 4, std::int32_t height = 3) {
    BmpParts p;
    p.width = width;
    p.height = height;
    p.bits = 8;
    p.compression = 1;
    // Three entries make 0 to 2 the valid indexes, so a damaged stream can step outside them with
    // a small value such as 7.
    p.coloursUsed = 3;
    p.palette = {engine::clGray, engine::clRed, engine::clBlue};
    p.pixels = std::move(stream);
    return p;
}
const Bytes kGoodRle8Stream = {
    0x04, 0x01, 0x00, 0x00,                        // bottom row: 4 red, end of row
    0x00, 0x03, 0x02, 0x01, 0x02, 0x00,            // copy blue red blue (padded to even), then
    0x00, 0x00,                                    // end of row: the last pixel is skipped
    0x00, 0x02, 0x02, 0x00, 0x02, 0x02, 0x00, 0x01 // move 2 right, 2 blue, end of bitmap
};

// An RLE4 picture, two rows high, with indexes 0 to 3; skipped pixels show gray again. A run byte
// carries two indexes that alternate, high half first: 05 12 gives 1 2 1 2 1.
BmpParts rle4(Bytes stream, std::int32_t width = 5) {
    BmpParts p;
    p.width = width;
    p.height = 2;
    p.bits = 4;
    p.compression = 2;
    p.coloursUsed = 4;
    p.palette = {engine::clGray, engine::clRed, engine::clBlue, engine::clLime};
    p.pixels = std::move(stream);
    return p;
}

struct GoodCase {
    std::string name;
    BmpParts parts;
    Bitmap expected;
};

std::vector<GoodCase> goodCases() {
    using namespace engine;
    const std::vector<TColor> depth = sixteenColours();
    std::vector<GoodCase> cases;

    BmpParts onebit;
    onebit.width = 3;
    onebit.height = 2;
    onebit.bits = 1;
    onebit.palette = {clRed, clBlue};
    // Pixels fill a byte from the high bit: C0 is 1 1 0 for the bottom row and 40 is 0 1 0 for the
    // top one. Each row is padded from one byte to four.
    onebit.pixels = {0xC0, 0, 0, 0, 0x40, 0, 0, 0};
    cases.push_back({"palette_1bit", onebit, test::bitmapOf({{clRed, clBlue, clRed}, {clBlue, clBlue, clRed}})});

    BmpParts fourbit;
    fourbit.width = 3;
    fourbit.height = 2;
    fourbit.bits = 4;
    fourbit.palette = depth;
    // The high half of a byte is the left pixel, so 34 50 reads 3, 4, 5 and the last half byte is
    // filler.
    fourbit.pixels = {0x34, 0x50, 0, 0, 0x12, 0xF0, 0, 0};
    cases.push_back(
        {"palette_4bit", fourbit, test::bitmapOf({{depth[1], depth[2], depth[15]}, {depth[3], depth[4], depth[5]}})});

    BmpParts eightbit;
    eightbit.width = 2;
    eightbit.height = 2;
    eightbit.bits = 8;
    eightbit.coloursUsed = 3;
    eightbit.palette = {clRed, clLime, clBlue};
    eightbit.pixels = {0x01, 0x00, 0, 0, 0x00, 0x02, 0, 0};
    cases.push_back({"palette_8bit_three_entries", eightbit, test::bitmapOf({{clRed, clBlue}, {clLime, clRed}})});

    BmpParts core = eightbit;
    core.headerSize = 12;
    core.width = 2;
    core.height = 1;
    core.coloursUsed = 0;
    core.palette = {clRed, clTeal};
    // The core header cannot state a palette length, so an 8-bit file carries all 256 entries of
    // three bytes, 768 in total, although two are used.
    core.palette.resize(256, 0);
    core.pixels = {0x01, 0x00, 0, 0};
    cases.push_back({"core_header_8bit", core, test::bitmapOf({{clTeal, clRed}})});

    cases.push_back(
        {"rle8_runs_copies_moves_and_skips",
         rle8(kGoodRle8Stream),
         test::bitmapOf(
             {{clGray, clGray, clBlue, clBlue}, {clBlue, clRed, clBlue, clGray}, {clRed, clRed, clRed, clRed}})});

    // The copy 00 03 31 20 takes indexes 3, 1, 2 and ignores the last half byte; its two data
    // bytes are already an even count, so no filler follows. The stream then ends with two pixels
    // of the top row unwritten, and they show palette entry 0.
    cases.push_back({"rle4_alternating_run_and_odd_copy",
                     rle4({0x05, 0x12, 0x00, 0x00, 0x00, 0x03, 0x31, 0x20, 0x00, 0x01}),
                     test::bitmapOf({{clLime, clRed, clBlue, clGray, clGray}, {clRed, clBlue, clRed, clBlue, clRed}})});

    BmpParts rgb565;
    rgb565.width = 2;
    rgb565.height = 1;
    rgb565.bits = 16;
    rgb565.compression = 3;
    rgb565.masks = {0xF800, 0x07E0, 0x001F};
    // The second pixel is the word 0410. Channels are scaled to 8 bits with rounding: green 32 *
    // 255 / 63 = 129.5 gives 130, and blue 16 * 255 / 31 = 131.6 gives 132.
    rgb565.pixels = {0x00, 0xF8, 0x10, 0x04}; // red 31; green 32 and blue 16
    cases.push_back({"bitfields_16bit_565", rgb565, test::bitmapOf({{clRed, (130u << 8) | (132u << 16)}})});

    BmpParts rgb555;
    rgb555.width = 1;
    rgb555.height = 1;
    rgb555.bits = 16;
    // The word 7DE1 without masks has five bits per channel: 15 * 255 / 31 = 123.4 gives 123 and 1
    // * 255 / 31 = 8.2 gives 8. Two filler bytes complete the row.
    rgb555.pixels = {0xE1, 0x7D, 0, 0}; // red 31, green 15, blue 1
    cases.push_back({"rgb_16bit_555", rgb555, test::bitmapOf({{255u | (123u << 8) | (8u << 16)}})});

    cases.push_back({"rgb_24bit_bottom_up_padded", good24(), kGood24});

    BmpParts topDown = good24();
    topDown.height = -2;
    // Swaps the two 12-byte rows, so the negative height and the new order cancel out and the
    // expected picture stays kGood24.
    std::rotate(topDown.pixels.begin(), topDown.pixels.begin() + 12, topDown.pixels.end());
    cases.push_back({"rgb_24bit_top_down", topDown, kGood24});

    BmpParts unpaddedEnd = good24();
    // Leaves 21 of 24 bytes: the last row keeps its 9 pixel bytes and loses only its padding,
    // which the reader must not insist on.
    unpaddedEnd.pixels.resize(unpaddedEnd.pixels.size() - 3);
    cases.push_back({"rgb_24bit_last_row_without_padding", unpaddedEnd, kGood24});

    BmpParts rgb32;
    rgb32.width = 2;
    rgb32.height = 1;
    rgb32.bits = 32;
    rgb32.pixels = {0x56, 0x34, 0x12, 0x99, 0xFF, 0x00, 0x00, 0x00};
    cases.push_back({"rgb_32bit_drops_fourth_byte", rgb32, test::bitmapOf({{kMixed, clBlue}})});

    BmpParts v5 = rgb32;
    v5.headerSize = 124;
    v5.compression = 3;
    // Red comes first here, the reverse of the uncompressed 32-bit order, so the colours are right
    // only if the masks in the header are used. The fourth byte belongs to no mask and is dropped.
    v5.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    v5.pixels = {0x12, 0x34, 0x56, 0xFF, 0x00, 0x00, 0xFF, 0x00};
    cases.push_back({"v5_header_32bit_rgba_masks", v5, test::bitmapOf({{kMixed, clBlue}})});

    BmpParts v4 = rgb565;
    // The same masks now sit inside the header and none follow it, so the pixel offset becomes 122
    // instead of 66.
    v4.headerSize = 108;
    cases.push_back({"v4_header_16bit_masks_in_header", v4, test::bitmapOf({{clRed, (130u << 8) | (132u << 16)}})});
    return cases;
}

TEST(BmpDecode, EveryVariantGivesExactPixels) {
    for (const GoodCase& c : goodCases()) {
        SCOPED_TRACE(c.name);
        expectSamePicture(decodeBmp(build(c.parts)), c.expected);
    }
}

// Joins the pieces the encoder hands to its sink; returning true lets it go on. A failed encode is
// recorded without ending the test, and whatever was collected is returned.
Bytes encoded(const Bitmap& b) {
    Bytes out;
    EXPECT_TRUE(encodeBmp(b, [&](std::span<const std::uint8_t> s) {
        out.insert(out.end(), s.begin(), s.end());
        return true;
    }));
    return out;
}

TEST(BmpEncode, Writes24BitBottomUpRowsPaddedToFourBytes) {
    const Bytes file = encoded(test::bitmapOf({{engine::clRed, kMixed}, {engine::clBlue, engine::clWhite}}));
    // The 54 header bytes and two rows of 8 give the file size 70 and the image size 16.
    Bytes expected = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, // file header
                      40,  0,   0,  0, 2, 0, 0, 0, 2, 0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0};
    expected.resize(54, 0); // resolution and colour counts: 0
    const Bytes rows = {0xFF,
                        0x00,
                        0x00,
                        0xFF,
                        0xFF,
                        0xFF,
                        0,
                        0, // bottom row: blue, white
                        0x00,
                        0x00,
                        0xFF,
                        0x56,
                        0x34,
                        0x12,
                        0,
                        0}; // top row: red, mixed
    expected.insert(expected.end(), rows.begin(), rows.end());
    EXPECT_EQ(file, expected);
}

TEST(BmpEncode, RoundTripKeepsEveryPixelForOddWidths) {
    // Widths 1, 7 and 33 need 3, 21 and 99 bytes per row, padded to 4, 24 and 100, so a wrong row
    // length would shift the rows that follow.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{33, 2}}) {
        const Bitmap original = test::patterned(w, h);
        expectSamePicture(decodeBmp(encoded(original)), original);
    }
}

TEST(BmpEncode, StopsWhenTheSinkRefuses) {
    int calls = 0;
    EXPECT_FALSE(encodeBmp(test::patterned(4, 4), [&](std::span<const std::uint8_t>) {
        ++calls;
        return false;
    }));
    // A count above 1 would mean that the encoder went on writing after the refusal.
    EXPECT_EQ(calls, 1);
}

struct DamagedCase {
    std::string name;
    Bytes file;
    std::string message;
};

// Takes the bytes by value, so the shared good file stays unchanged while a copy of it is damaged.
Bytes with(Bytes b, const std::function<void(Bytes&)>& change) {
    change(b);
    return b;
}

// Byte positions from the start of a file with a 40-byte header. The file header takes 14 bytes,
// so the header size is at 14 and the width four bytes later. They mirror the order in which
// build() writes its fields, and the two must change together.
constexpr std::size_t kOffsetField = 10;
constexpr std::size_t kHeaderSizeField = 14;
constexpr std::size_t kWidthField = 18;
constexpr std::size_t kHeightField = 22;
constexpr std::size_t kBitsField = 28;
constexpr std::size_t kCompressionField = 30;
constexpr std::size_t kImageSizeField = 34;
constexpr std::size_t kColoursUsedField = 46;

// Two kinds of damage are kept apart: bytes that contradict the format give the invalid message,
// and data that stops too soon gives the read error. Pictures beyond the pixel limit get a message
// built from their size.
std::vector<DamagedCase> damagedCases() {
    const std::string invalid = "Bitmap image is not valid";
    const std::string endsEarly = "Stream read error";
    const Bytes good = build(good24());
    BmpParts eightBit;
    eightBit.width = 4;
    eightBit.height = 1;
    eightBit.bits = 8;
    eightBit.palette.assign(256, engine::clRed);
    eightBit.pixels = {0, 1, 2, 3};
    const Bytes good8 = build(eightBit);
    // The three masks follow the 40-byte header at offsets 54, 58 and 62, which is why the mask
    // cases patch byte 54 and why cutting the file at 60 ends it inside the second mask.
    BmpParts masks = good24();
    masks.bits = 16;
    masks.compression = 3;
    masks.masks = {0xF800, 0x07E0, 0x001F};

    auto topDownRle = rle8(kGoodRle8Stream);
    topDownRle.height = -3;
    BmpParts threeColours = eightBit;
    threeColours.coloursUsed = 3;
    threeColours.palette.resize(3);
    BmpParts fourBitTwoColours;
    fourBitTwoColours.width = 3;
    fourBitTwoColours.height = 1;
    fourBitTwoColours.bits = 4;
    fourBitTwoColours.coloursUsed = 2;
    fourBitTwoColours.palette = {engine::clRed, engine::clBlue};
    fourBitTwoColours.pixels = {0x10, 0x20, 0, 0}; // the third pixel's index 2 lies beyond
    BmpParts oneBitOneColour = fourBitTwoColours;
    oneBitOneColour.bits = 1;
    oneBitOneColour.coloursUsed = 1;
    oneBitOneColour.palette = {engine::clRed};
    oneBitOneColour.pixels = {0x20, 0, 0, 0}; // the third pixel is 1
    BmpParts hugeRle = rle8({0x00, 0x01});    // 23170 x 23170, nothing but "end of bitmap"
    // 23170 x 23170 is 536,848,900 pixels, just under the largest picture of 16384 x 32768 =
    // 536,870,912. The size limit therefore lets it pass, and the refusal has to come from how
    // little data there is.
    hugeRle.width = 23170;
    hugeRle.height = 23170;
    // 2097279 x 64 is 134,225,856 pixels, again within the limit, for a stream of two bytes.
    BmpParts wideRle4 = rle4({0x00, 0x01}, 2097279);
    wideRle4.height = 64;
    return {
        {"planes_0", with(good, [](Bytes& b) { test::patch16(b, 26, 0); }), invalid},
        {"planes_2", with(good, [](Bytes& b) { test::patch16(b, 26, 2); }), invalid},
        {"palette_8bit_index_beyond_palette",
         with(build(threeColours), [](Bytes& b) { b[b.size() - 1] = 200; }),
         invalid},
        {"palette_4bit_index_beyond_palette", build(fourBitTwoColours), invalid},
        {"palette_1bit_index_beyond_palette", build(oneBitOneColour), invalid},
        {"palette_cut_to_nothing_by_the_pixel_offset",
         with(good8, [](Bytes& b) { test::patch32(b, kOffsetField, 14 + 40); }),
         invalid},
        {"rle8_run_index_beyond_palette", build(rle8({0x02, 0x07, 0x00, 0x01})), invalid},
        {"rle8_copy_index_beyond_palette", build(rle8({0x00, 0x03, 0x01, 0x09, 0x02, 0x00, 0x00, 0x01})), invalid},
        {"rle4_run_index_beyond_palette", build(rle4({0x02, 0x1A, 0x00, 0x01})), invalid},
        {"rle8_claims_gigabytes_in_a_few_bytes", build(hugeRle), invalid},
        {"rle4_claims_half_a_gigabyte_in_a_few_bytes", build(wideRle4), invalid},

        {"empty_file", {}, endsEarly},
        {"file_header_cut", with(good, [](Bytes& b) { b.resize(10); }), endsEarly},
        {"info_header_cut", with(good, [](Bytes& b) { b.resize(30); }), endsEarly},
        {"pixels_cut", with(good, [](Bytes& b) { b.resize(b.size() - 10); }), endsEarly},
        {"not_bm", with(good, [](Bytes& b) { b[0] = 'P'; }), invalid},
        {"unknown_header_size", with(good, [](Bytes& b) { test::patch32(b, kHeaderSizeField, 64); }), invalid},
        {"huge_header_size", with(good, [](Bytes& b) { test::patch32(b, kHeaderSizeField, 0x7FFFFFFF); }), invalid},
        {"100000_by_100000_in_a_tiny_file",
         with(good,
              [](Bytes& b) {
                  // Ten thousand million pixels exceed the limit, so the header alone decides. The
                  // 400 million of the next case are allowed, and that file fails only because its
                  // data ends.
                  test::patch32(b, kWidthField, 100000);
                  test::patch32(b, kHeightField, 100000);
              }),
         pictureTooLargeMessage(100000, 100000)},
        {"20000_by_20000_in_a_tiny_file",
         with(good,
              [](Bytes& b) {
                  test::patch32(b, kWidthField, 20000);
                  test::patch32(b, kHeightField, 20000);
              }),
         endsEarly},
        {"zero_width", with(good, [](Bytes& b) { test::patch32(b, kWidthField, 0); }), invalid},
        {"zero_height", with(good, [](Bytes& b) { test::patch32(b, kHeightField, 0); }), invalid},
        {"negative_width",
         with(good, [](Bytes& b) { test::patch32(b, kWidthField, static_cast<std::uint32_t>(-3)); }),
         invalid},
        {"most_negative_height", with(good, [](Bytes& b) { test::patch32(b, kHeightField, 0x80000000u); }), invalid},
        {"bit_count_7", with(good, [](Bytes& b) { test::patch16(b, kBitsField, 7); }), invalid},
        {"bit_count_0", with(good, [](Bytes& b) { test::patch16(b, kBitsField, 0); }), invalid},
        {"rle8_with_24_bits", with(good, [](Bytes& b) { test::patch32(b, kCompressionField, 1); }), invalid},
        {"embedded_jpeg_compression", with(good, [](Bytes& b) { test::patch32(b, kCompressionField, 4); }), invalid},
        {"palette_count_beyond_any_palette",
         with(good8, [](Bytes& b) { test::patch32(b, kColoursUsedField, 0x40000000); }),
         invalid},
        {"palette_cut_by_end_of_file", with(good8, [](Bytes& b) { b.resize(14 + 40 + 100); }), endsEarly},
        {"pixel_offset_beyond_file", with(good, [](Bytes& b) { test::patch32(b, kOffsetField, 5000); }), endsEarly},
        {"pixel_offset_inside_headers", with(good, [](Bytes& b) { test::patch32(b, kOffsetField, 20); }), invalid},
        {"mask_not_contiguous", with(build(masks), [](Bytes& b) { test::patch32(b, 54, 0xF0F0); }), invalid},
        {"mask_beyond_16_bits", with(build(masks), [](Bytes& b) { test::patch32(b, 54, 0x1F0000); }), invalid},
        {"masks_cut_by_end_of_file", with(build(masks), [](Bytes& b) { b.resize(60); }), endsEarly},
        {"rle8_run_overruns_row", build(rle8({0x05, 0x01, 0x00, 0x01})), invalid},
        {"rle8_run_continues_past_row_end", build(rle8({0x03, 0x01, 0x02, 0x01, 0x00, 0x01})), invalid},
        {"rle8_copy_overruns_row", build(rle8({0x00, 0x05, 1, 1, 1, 1, 1, 0x00, 0x00, 0x01})), invalid},
        {"rle8_move_right_out_of_picture", build(rle8({0x00, 0x02, 0x05, 0x00, 0x00, 0x01})), invalid},
        {"rle8_move_down_out_of_picture", build(rle8({0x00, 0x02, 0x00, 0x09, 0x00, 0x01})), invalid},
        {"rle8_rows_beyond_picture",
         build(rle8({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01})),
         invalid},
        {"rle8_stream_ends_without_end_mark", build(rle8({0x04, 0x01})), endsEarly},
        {"rle8_copy_longer_than_data", build(rle8({0x00, 0x04, 0x01})), endsEarly},
        {"rle8_move_cut", build(rle8({0x00, 0x02, 0x01})), endsEarly},
        {"rle8_image_size_beyond_file",
         with(build(rle8(kGoodRle8Stream)), [](Bytes& b) { test::patch32(b, kImageSizeField, 1000); }),
         endsEarly},
        {"rle8_top_down", build(topDownRle), invalid},
        {"rle4_run_overruns_row", build(rle4({0x06, 0x12, 0x00, 0x01})), invalid},
        {"rle4_copy_overruns_row", build(rle4({0x00, 0x07, 0x11, 0x11, 0x11, 0x10, 0x00, 0x01})), invalid},
    };
}

// Bounds the largest single allocation at 1 MiB, so a size claimed by the header must not lead to
// pixel memory before the file is known to back it up: one case claims 20000 x 20000 pixels in 78
// bytes.
TEST(BmpLoad, DamagedFilesFailWithTheirMessageAndNoHugeAllocation) {
    test::TempFolder folder;
    const std::string path = folder.path("damaged.bmp");
    for (const DamagedCase& c : damagedCases()) {
        SCOPED_TRACE(c.name);
        test::writeAll(path, c.file);
        const test::LoadFailure failure = test::loadFailure(path);
        EXPECT_EQ(failure.message, c.message);
        EXPECT_LT(failure.allocations.largest, std::size_t{1} << 20);
    }
}

TEST(BmpLoad, TheLargestPictureIsRefusedJustBeyondItsPixels) {
    // 16384 x 32768 is exactly the largest picture: its header passes, and the tiny file then ends
    // early. One row more and the header alone is refused, naming the limit.
    const Bytes good = build(good24());
    // The limit is 2^29 = 536,870,912 pixels, and the refused picture exceeds it by a single row
    // of 16384.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> cases = {
        {16384, 32768, "Stream read error"},
        {16384, 32769, pictureTooLargeMessage(16384, 32769)},
    };
    test::TempFolder folder;
    for (const auto& [width, height, message] : cases) {
        SCOPED_TRACE(height);
        Bytes file = good;
        test::patch32(file, kWidthField, width);
        test::patch32(file, kHeightField, height);
        test::writeAll(folder.path("edge.bmp"), file);
        const test::LoadFailure failure = test::loadFailure(folder.path("edge.bmp"));
        EXPECT_EQ(failure.message, message);
        EXPECT_LT(failure.allocations.largest, std::size_t{1} << 20);
    }
}

// The reader sees a file in chunks; these sizes put chunk boundaries inside headers, palettes,
// pixels, rows and RLE runs and copies of every case, and make damaged files end inside a chunk.
constexpr std::size_t kChunkSizes[] = {1, 2, 3, 5, 7, 64};

// Opens the file anew for the chosen chunk size; the file object comes first because the reader
// works on it. A decoding error leaves as an exception, which the damaged cases rely on.
Bitmap decodeInChunks(const std::string& path, std::size_t chunk) {
    const InputFile file(path);
    ChunkReader in(file, chunk);
    return decodeBmp(in);
}

TEST(BmpDecode, ChunkBoundariesAnywhereGiveTheSamePixels) {
    test::TempFolder folder;
    const std::string path = folder.path("case.bmp");
    for (const GoodCase& c : goodCases()) {
        test::writeAll(path, build(c.parts));
        // The file is written once and read with six chunk sizes; size 1 puts a boundary between
        // any two bytes.
        for (const std::size_t chunk : kChunkSizes) {
            SCOPED_TRACE(c.name + ", chunks of " + std::to_string(chunk));
            expectSamePicture(decodeInChunks(path, chunk), c.expected);
        }
    }
    // Rows much longer than a chunk, and a chunk that ends inside a pixel.
    const Bitmap wide = test::patterned(1001, 3);
    test::writeAll(path, encoded(wide));
    // A row here is 1001 * 3 = 3003 bytes, padded to 3004, so it spans more than 30 chunks of 100
    // bytes, while one chunk of 4096 holds more than a row.
    for (const std::size_t chunk : {std::size_t{100}, std::size_t{4096}}) {
        expectSamePicture(decodeInChunks(path, chunk), wide);
    }
}

// The same file stored top-down: a negative height and the rows in the other order.
Bytes topDownOf(const Bytes& bottomUp, std::int32_t width, std::int32_t height) {
    Bytes out = bottomUp;
    test::patch32(out, 22, static_cast<std::uint32_t>(-height));
    const std::size_t rowBytes = bmpRowBytes(width);
    // Row r goes to slot height - 1 - r, so of 23 rows the first ends up in slot 22. Padding moves
    // along, because whole stored rows are copied.
    for (std::int32_t r = 0; r < height; ++r) {
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(kBmpHeaderBytes + r * rowBytes),
                    rowBytes,
                    out.begin() + static_cast<std::ptrdiff_t>(kBmpHeaderBytes + (height - 1 - r) * rowBytes));
    }
    return out;
}

// Reads the file's rows from the bottom in bands of `rows` rows, the bands in the order given
// (indices from the bottom), into a picture.
Bitmap readInBands(const std::string& path, std::size_t chunk, std::int32_t rows, bool topBandFirst) {
    const InputFile file(path);
    ChunkReader in(file, chunk);
    BmpReader reader(in);
    Bitmap out(reader.width(), reader.height());
    // Rounds up, so 23 rows in bands of 7 make 4 bands; the last starts at row 21 and is cut to
    // the 2 rows that remain.
    const std::int32_t bands = (reader.height() + rows - 1) / rows;
    for (std::int32_t i = 0; i < bands; ++i) {
        // Taking the top band first reads a bottom-up file from its end towards its start, and the
        // other order does the same to a top-down file, so both kinds meet backward steps.
        const std::int32_t band = topBandFirst ? bands - 1 - i : i;
        const std::int32_t from = band * rows;
        const std::int32_t count = std::min(rows, reader.height() - from);
        // Row `from` from the bottom is picture row height - 1 - from; upwards from there.
        reader.readRowsFromBottom(
            from, count, out.row(reader.height() - 1 - from), -static_cast<std::ptrdiff_t>(reader.width()));
    }
    return out;
}

// A picture read in bands from the bottom up is the same whether the file stores its rows bottom-up
// or top-down, in bands of any height, read in any order and in chunks of any size.
TEST(BmpDecode, BandsFromTheBottomGiveThePictureInEitherRowOrder) {
    test::TempFolder folder;
    const std::string path = folder.path("bands.bmp");
    const Bitmap picture = test::patterned(37, 23);
    const Bytes bottomUp = encoded(picture);
    for (const auto& [name, file] :
         {std::pair{"bottom_up", bottomUp}, std::pair{"top_down", topDownOf(bottomUp, 37, 23)}}) {
        test::writeAll(path, file);
        // 1 and 23 are a single row and the whole picture; 4 and 7 do not divide 23 and leave last
        // bands of 3 and 2 rows.
        for (const std::int32_t rows : {1, 4, 7, 23}) {
            // The largest chunk, 262,144 bytes, holds the whole file of 54 + 23 * 112 = 2630
            // bytes.
            for (const std::size_t chunk : {std::size_t{5}, std::size_t{64}, std::size_t{1} << 18}) {
                for (const bool topBandFirst : {false, true}) {
                    SCOPED_TRACE(std::string(name) + ", bands of " + std::to_string(rows) + ", chunks of " +
                                 std::to_string(chunk) + (topBandFirst ? ", top band first" : ""));
                    expectSamePicture(readInBands(path, chunk, rows, topBandFirst), picture);
                }
            }
        }
    }
    // Every row-by-row variant, a row at a time from the top.
    for (const GoodCase& c : goodCases()) {
        test::writeAll(path, build(c.parts));
        const InputFile file(path);
        ChunkReader in(file);
        BmpReader reader(in);
        // Bands are requested only where the reader says it can work row by row; the chunk test
        // above decodes the other variants whole.
        if (!reader.rowByRow()) {
            continue;
        }
        SCOPED_TRACE(c.name);
        expectSamePicture(readInBands(path, 3, 1, true), c.expected);
    }
}

TEST(BmpDecode, DamagedFilesFailTheSameWayInAnyChunks) {
    test::TempFolder folder;
    const std::string path = folder.path("damaged.bmp");
    for (const DamagedCase& c : damagedCases()) {
        test::writeAll(path, c.file);
        for (const std::size_t chunk : kChunkSizes) {
            SCOPED_TRACE(c.name + ", chunks of " + std::to_string(chunk));
            // Stays empty when nothing is thrown, so a damaged file that decodes fails the
            // comparison below.
            std::string message;
            try {
                decodeInChunks(path, chunk);
            } catch (const Error& e) {
                message = e.what();
            }
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST(BmpLoad, AFailureInTheLastRowLeavesThePictureItReplacesAlone) {
    test::TempFolder folder;
    BmpParts parts;
    parts.width = 3;
    parts.height = 4;
    parts.bits = 8;
    parts.coloursUsed = 2;
    parts.palette = {engine::clRed, engine::clBlue};
    // Four rows of three pixels and one padding byte, all index 1, the last valid index with two
    // colours.
    parts.pixels.assign(16, 1);
    const Bytes good = build(parts);
    // The file's last row is the picture's top row.
    const Bytes badIndex = with(good, [](Bytes& b) { b[b.size() - 2] = 2; });
    // Drops the padding and two of the last row's three pixels. The other bad file instead sets
    // the third pixel of that row to index 2, one beyond the palette. Either way the three rows
    // before it are sound.
    const Bytes cutInLastRow = with(good, [](Bytes& b) { b.resize(b.size() - 3); });
    test::writeAll(folder.path("good.bmp"), good);
    Picture current = Picture::load(folder.path("good.bmp"));
    const Bitmap before = current.pixels();
    for (const auto& [name, file, message] : {std::tuple{"bad_index.bmp", badIndex, "Bitmap image is not valid"},
                                              std::tuple{"cut.bmp", cutInLastRow, "Stream read error"}}) {
        SCOPED_TRACE(name);
        test::writeAll(folder.path(name), file);
        try {
            // A throwing load() skips the assignment, so current keeps its old pixels; reaching
            // the next line means the damaged file was accepted.
            current = Picture::load(folder.path(name));
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_TRUE(current.pixels() == before);
    }
}

TEST(BmpLoad, AllocatesThePictureAndOneChunkOfTheFile) {
    test::TempFolder folder;
    const std::string path = folder.path("big.bmp");
    // One picture below the size that gets huge pages and one above it.
    for (const auto& [w, h] : {std::pair{512, 384}, std::pair{1200, 1000}}) {
        const Bitmap original = test::patterned(w, h);
        test::writeAll(path, encoded(original));
        Picture loaded;
        const test::AllocationReport report = test::measureAllocations([&] { loaded = Picture::load(path); });
        expectSamePicture(loaded.pixels(), original);
        // Allows one pixel buffer, one chunk of the file and 16 KiB for everything else. The total
        // is bounded here, not the largest block as in the damaged cases, so several medium
        // buffers count as well.
        EXPECT_LE(report.total, original.byteCount() + ChunkReader::kDefaultChunk + (std::size_t{16} << 10));
    }
}

} // namespace
} // namespace tessellon::platform
