/*
 * These tests check the PNG codec against files built byte by byte, by Qt and by libpng, so that
 * the reader is not judged by its own writer alone. Small helpers make chunks with correct
 * checksums and join them in whatever order a test wants, valid or not. The files then go to the
 * decoder in memory, or through a folder to the picture, grey level and preview loaders. Files
 * that must fail are checked for their exact message and for how little memory was allocated on
 * the way. The row reader is compared with the whole-picture decoder, which serves as its
 * reference.
 */
#include "IoTestSupport.h"

#include "engine/Error.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/Picture.h"
#include "platform/io/PictureLimits.h"
#include "platform/io/PngCodec.h"
#include "tests/support/SettingsFixtures.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <set>
#include <string>
#include <unistd.h>

namespace tessellon::platform {
namespace {

using engine::Bitmap;
using test::Bytes;
using testsupport::errorOf;

// --- building PNG files byte by byte ---

std::uint32_t crc32Of(const std::uint8_t* p, std::size_t n) {
    // Computes the CRC-32 that PNG chunks carry, bit by bit and without a table: the register
    // starts with all bits set, each byte enters at the low end, and the result is complemented.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) {
            // 0u - 1u has all bits set and 0u - 0u none, so the polynomial is applied just when
            // the bit shifted out is 1.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Appends the value with its highest byte first, the order of all PNG integers: 100000 becomes 00
// 01 86 A0.
void putBe32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Builds length, type, data and checksum. The length counts the data alone, so a chunk takes 12
// bytes more than its data; the type must have at least four characters, of which four are copied.
Bytes chunk(const char* type, const Bytes& data) {
    Bytes c;
    // Room for the whole chunk first: growing from empty makes GCC 12 at -O3 warn falsely
    // (-Wstringop-overflow) about the first byte written.
    c.reserve(12 + data.size());
    putBe32(c, static_cast<std::uint32_t>(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, hence the 4 bytes skipped. It is
    // computed before putBe32 appends to c, so the size does not yet include the checksum itself.
    putBe32(c, crc32Of(c.data() + 4, c.size() - 4));
    return c;
}

// Nothing is checked here, so tests can ask for widths, depths and colour types that PNG forbids.
// The data is 13 bytes and the whole chunk 25, which is the 25 in the offsets that tests use to
// reach the next chunk.
Bytes ihdr(std::uint32_t w, std::uint32_t h, int depth, int colourType, int interlace = 0) {
    Bytes d;
    putBe32(d, w);
    putBe32(d, h);
    d.push_back(static_cast<std::uint8_t>(depth));
    d.push_back(static_cast<std::uint8_t>(colourType));
    // Compression method and filter method; PNG defines 0 for both.
    d.push_back(0);
    d.push_back(0);
    d.push_back(static_cast<std::uint8_t>(interlace));
    return chunk("IHDR", d);
}

Bytes zlibOf(const Bytes& raw) {
    const QByteArray packed = qCompress(reinterpret_cast<const uchar*>(raw.data()), static_cast<qsizetype>(raw.size()));
    return Bytes(packed.begin() + 4, packed.end()); // qCompress puts the length in front of the stream
}

// Puts the 8-byte signature in front of the chunks and keeps their order, even when a header is
// missing, repeated or late.
Bytes pngOf(const std::vector<Bytes>& chunks) {
    Bytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Bytes& c : chunks) {
        file.insert(file.end(), c.begin(), c.end());
    }
    return file;
}

// The chunks of a file: type and offset of the length field.
std::vector<std::pair<std::string, std::size_t>> chunksOf(const Bytes& file) {
    std::vector<std::pair<std::string, std::size_t>> out;
    // Starts behind the signature and goes on while a chunk without data would still fit. A header
    // at 8 with 13 bytes of data leads to 8 + 12 + 13 = 33.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        // The bytes are widened to unsigned before the shift; as an int, a first byte of 0x80 or
        // more would be shifted into the sign bit.
        const std::uint32_t length = (std::uint32_t{file[at]} << 24) | (std::uint32_t{file[at + 1]} << 16) |
                                     (std::uint32_t{file[at + 2]} << 8) | file[at + 3];
        out.emplace_back(std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                     file.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                         at);
        at += 12 + length;
    }
    return out;
}

// Collects the pieces that encodePng hands to its sink; returning true tells it that the piece was
// taken.
Bytes encoded(const Bitmap& bitmap) {
    Bytes out;
    EXPECT_TRUE(encodePng(bitmap, [&](std::span<const std::uint8_t> s) {
        out.insert(out.end(), s.begin(), s.end());
        return true;
    }));
    return out;
}

Bytes writtenByQt(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return Bytes(bytes.begin(), bytes.end());
}

// A 3 x 2 grey picture, 16 bits, one value per pixel that 8 bits cannot hold.
const std::uint16_t kGrey16[] = {0, 1, 4095, 4096, 32896, 65535};

// Each row is a filter byte and three samples of two bytes, high byte first, so 7 bytes: 4096 is
// stored as 10 00.
Bytes grey16File() {
    Bytes raw;
    for (int y = 0; y < 2; ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < 3; ++x) {
            const std::uint16_t v = kGrey16[y * 3 + x];
            raw.push_back(static_cast<std::uint8_t>(v >> 8));
            raw.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return pngOf({ihdr(3, 2, 16, 0), chunk("IDAT", zlibOf(raw)), chunk("IEND", {})});
}

TEST(PngCodec, RoundTripKeepsEveryColourExactly) {
    const Bitmap original = test::patterned(67, 41);
    EXPECT_TRUE(decodePng(encoded(original)) == original);

    test::TempFolder folder;
    Picture::fromBitmap(original).save(folder.path("out.PNG"));
    const Picture loaded = Picture::load(folder.path("out.PNG"));
    EXPECT_EQ(loaded.kind(), PictureKind::Bitmap) << "a PNG gives pixel access, so it can be rendered over";
    EXPECT_TRUE(loaded.pixels() == original);
}

TEST(PngCodec, WritesRgbWithoutAlphaProfileGammaOrText) {
    const Bytes file = encoded(test::patterned(5, 4));
    const auto chunks = chunksOf(file);
    ASSERT_FALSE(chunks.empty());
    ASSERT_EQ(chunks.front().first, "IHDR");
    // The header's data starts at 16, after the signature and the chunk's length and type. Width
    // and height take 8 bytes, so the depth is at 24 and the colour type at 25.
    EXPECT_EQ(file[8 + 8 + 8], 8) << "bit depth";
    EXPECT_EQ(file[8 + 8 + 9], 2) << "colour type RGB, no alpha";
    EXPECT_EQ(chunks.back().first, "IEND");
    // No pHYs either: a BMP of the same picture states no resolution, and a resolution taken from
    // the screen would make the window and the command line write different bytes.
    const std::set<std::string> allowed{"IHDR", "IDAT", "IEND"};
    for (const auto& chunk : chunks) {
        EXPECT_TRUE(allowed.count(chunk.first))
            << chunk.first << " would change what a viewer shows or add nothing needed";
    }
}

// The three pixels are opaque, fully transparent and half transparent. Black at alpha 128 leaves
// 255 - 128 = 127 of the white in each channel, with a tolerance of 1 for rounding; the blue at
// alpha 0 must leave no trace.
TEST(PngCodec, TransparencyIsDrawnOverWhite) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 255, 0));
    image.setPixel(2, 0, qRgba(0, 0, 0, 128));
    const Bitmap b = decodePng(writtenByQt(image));
    EXPECT_EQ(b.pixel(0, 0), engine::clRed);
    EXPECT_EQ(b.pixel(1, 0), engine::clWhite);
    const engine::TColor half = b.pixel(2, 0);
    for (int shift = 0; shift < 24; shift += 8) {
        EXPECT_NEAR(static_cast<int>((half >> shift) & 0xFF), 127, 1);
    }
}

TEST(PngCodec, SixteenBitAndPaletteFilesLoad) {
    // 16-bit grey: the colours are the values cut to 8 bits; the grey levels keep all 16.
    const Bytes grey = grey16File();
    const Bitmap colours = decodePng(grey);
    EXPECT_EQ(colours.pixel(0, 0), engine::clBlack);
    EXPECT_EQ(colours.pixel(2, 1), engine::clWhite);
    // The value is 32896, which is 0x8080, so its upper byte 0x80 appears in all three channels.
    EXPECT_EQ(colours.pixel(1, 1), 0x00808080u);
    const engine::GreyImage levels = greyLevelsOf(decodePngImage(grey));
    EXPECT_EQ(levels.bits, 16);
    EXPECT_EQ(levels.levels, std::vector<std::uint16_t>(std::begin(kGrey16), std::end(kGrey16)));

    // 16-bit colour, written by Qt from a 64-bit image.
    QImage rgb64(2, 1, QImage::Format_RGBX64);
    rgb64.setPixelColor(0, 0, QColor::fromRgba64(65535, 0, 0));
    rgb64.setPixelColor(1, 0, QColor::fromRgba64(0x1234, 0x5678, 0x9ABC));
    const Bytes rgbFile = writtenByQt(rgb64);
    EXPECT_EQ(rgbFile[8 + 8 + 8], 16) << "the file really holds 16 bits";
    const Bitmap rgb = decodePng(rgbFile);
    EXPECT_EQ(rgb.pixel(0, 0), engine::clRed);
    // Each channel keeps its upper byte: 0x12, 0x56 and 0x9A. The colour holds red in its lowest
    // byte, so they read in reverse.
    EXPECT_EQ(rgb.pixel(1, 0), 0x009A5612u);
    const engine::GreyImage rgbLevels = greyLevelsOf(decodePngImage(rgbFile));
    EXPECT_EQ(rgbLevels.bits, 16);
    EXPECT_EQ(rgbLevels.levels[0], engine::luminance(65535, 0, 0));
    // Luminance is taken from the full 16-bit channels; from the values cut to 8 bits the level
    // would come out differently.
    EXPECT_EQ(rgbLevels.levels[1], engine::luminance(0x1234, 0x5678, 0x9ABC));

    // A palette of four colours, 2 bits per pixel, one entry transparent.
    Bytes plte{255, 0, 0, 0, 128, 0, 0, 0, 255, 10, 20, 30};
    // A filter byte, then the indices 0, 1, 2 and 3 in two bits each, the leftmost pixel in the
    // highest bits.
    const Bytes raw{0, 0b00011011};
    const Bytes palette = pngOf({ihdr(4, 1, 2, 3),
                                 chunk("PLTE", plte),
                                 chunk("tRNS", {255, 255, 255, 0}),
                                 chunk("IDAT", zlibOf(raw)),
                                 chunk("IEND", {})});
    // The fourth entry is 10, 20, 30 with alpha 0, so white shows in its place.
    EXPECT_TRUE(decodePng(palette) ==
                test::bitmapOf({{engine::clRed, engine::clGreen, engine::clBlue, engine::clWhite}}));
}

TEST(PngCodec, GammaInTheFileChangesNoValue) {
    const Bytes raw{0, 0, 100, 255};
    Bytes gama;
    putBe32(gama, 100000); // gamma 1.0: a viewer applying it would brighten every grey
    const Bytes file = pngOf({ihdr(3, 1, 8, 0), chunk("gAMA", gama), chunk("IDAT", zlibOf(raw)), chunk("IEND", {})});
    EXPECT_TRUE(decodePng(file) == test::bitmapOf({{engine::clBlack, 0x00646464u, engine::clWhite}}));
}

TEST(PngCodec, DamagedFilesAreRefusedWithTheirReason) {
    // Two rows of one RGB pixel, each after its filter byte. The second pixel is 4, 5, 6, which
    // reads as 0x00060504 with red lowest.
    const Bytes raw{0, 1, 2, 3, 0, 4, 5, 6};
    const Bytes idat = chunk("IDAT", zlibOf(raw));
    const Bytes good = pngOf({ihdr(1, 2, 8, 2), idat, chunk("IEND", {})});
    ASSERT_EQ(decodePng(good).pixel(0, 1), 0x00060504u);

    Bytes badCrc = good;
    // Offset 41 lies behind the signature, the 25-byte header chunk and the length and type of the
    // image data. The stored checksum stays as it was and no longer matches.
    badCrc[8 + 25 + 8] ^= 0xFF; // the first byte of the IDAT data
    // The chunk's checksum is right here, so the refusal has to come from the stream itself.
    Bytes brokenStream = pngOf({ihdr(1, 2, 8, 2), chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}), chunk("IEND", {})});
    Bytes hugeLength = good;
    // PNG lengths end at 2^31 - 1; with the top bit set this one lies beyond.
    hugeLength[8 + 25] = 0x80; // the IDAT length gets its top bit
    // The filter byte and pixel of the first row, packed as a complete stream, so the data ends
    // properly but one row too soon.
    const Bytes halfStream = zlibOf(Bytes(raw.begin(), raw.begin() + 4));

    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    // Files that end too early give the read error, and contents that break the format give the
    // other message. Sizes beyond the picture limit name the size instead.
    const std::vector<Case> cases = {
        {"not_a_png", Bytes(64, 0x42), "PNG image is not valid"},
        {"signature_only", Bytes(good.begin(), good.begin() + 8), "Stream read error"},
        {"cut_in_the_header", Bytes(good.begin(), good.begin() + 20), "Stream read error"},
        {"cut_in_the_image_data", Bytes(good.begin(), good.begin() + 8 + 25 + 10), "Stream read error"},
        {"no_end_chunk", Bytes(good.begin(), good.end() - 12), "Stream read error"},
        {"width_0", pngOf({ihdr(0, 2, 8, 2), idat, chunk("IEND", {})}), "PNG image is not valid"},
        {"rgb_of_4_bits", pngOf({ihdr(1, 2, 4, 2), idat, chunk("IEND", {})}), "PNG image is not valid"},
        {"colour_type_5", pngOf({ihdr(1, 2, 8, 5), idat, chunk("IEND", {})}), "PNG image is not valid"},
        {"interlace_2", pngOf({ihdr(1, 2, 8, 2, 2), idat, chunk("IEND", {})}), "PNG image is not valid"},
        {"header_not_first",
         pngOf({chunk("tEXt", {'a', 0, 'b'}), ihdr(1, 2, 8, 2), idat, chunk("IEND", {})}),
         "PNG image is not valid"},
        {"header_of_12_bytes", pngOf({chunk("IHDR", Bytes(12, 1)), idat, chunk("IEND", {})}), "PNG image is not valid"},
        {"two_headers", pngOf({ihdr(1, 2, 8, 2), ihdr(1, 2, 8, 2), idat, chunk("IEND", {})}), "PNG image is not valid"},
        {"no_image_data", pngOf({ihdr(1, 2, 8, 2), chunk("IEND", {})}), "PNG image is not valid"},
        {"length_beyond_2_gb", hugeLength, "PNG image is not valid"},
        {"image_data_checksum_wrong", badCrc, "PNG image is not valid"},
        {"image_data_not_a_stream", brokenStream, "PNG image is not valid"},
        {"image_data_for_one_row_of_two",
         pngOf({ihdr(1, 2, 8, 2), chunk("IDAT", halfStream), chunk("IEND", {})}),
         "PNG image is not valid"},
        {"palette_without_palette", pngOf({ihdr(1, 2, 8, 3), idat, chunk("IEND", {})}), "PNG image is not valid"},
        {"100000_by_100000_beyond_the_largest_picture",
         pngOf({ihdr(100000, 100000, 8, 0), idat, chunk("IEND", {})}),
         pictureTooLargeMessage(100000, 100000)},
        // 400 million pixels are within the cap, but 13 bytes of data cannot inflate to them.
        {"20000_by_20000_from_a_few_bytes",
         pngOf({ihdr(20000, 20000, 8, 0), idat, chunk("IEND", {})}),
         "Stream read error"},
    };
    test::TempFolder folder;
    test::writeAll(folder.path("good.png"), good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path(std::string(c.name) + ".png");
        test::writeAll(path, c.file);
        // A fresh good picture for each case, so that a failed load has something to leave
        // unchanged.
        Picture p = Picture::load(folder.path("good.png"));
        const test::LoadFailure failure = test::loadFailure(path);
        EXPECT_EQ(failure.message, c.message);
        // The bound tells most for the cases with huge dimensions; a picture of 1 x 2 pixels would
        // stay below it in any event.
        EXPECT_LT(failure.allocations.largest, std::size_t{1} << 20) << "refused before the pixels were allocated";
        // The load throws before the assignment happens, so p keeps its old picture.
        EXPECT_EQ(errorOf([&] { p = Picture::load(path); }), c.message);
        EXPECT_EQ(p.pixels().pixel(0, 1), 0x00060504u) << "the picture it would replace is unchanged";
        // The grey level loader has to give the same reason as the picture loader.
        EXPECT_EQ(errorOf([&] { loadGreyLevels(path); }), c.message);
    }
}

TEST(PngCodec, TheLargestPictureAndTheWidestRowAreRefusedJustBeyond) {
    // Within the limits the header passes and the few bytes of data then cannot hold the picture;
    // one pixel beyond, the header alone is refused with the limit's message.
    const Bytes idat = chunk("IDAT", zlibOf(Bytes{0, 1, 2, 3}));
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::string message;
    };
    // 16384 x 32768 is 2^29 pixels, the most a picture may have, and the next case adds a single
    // row. The last two cases have few pixels, so there the width alone decides.
    const std::vector<Case> cases = {
        {16384, 32768, "Stream read error"},
        {16384, 32769, pictureTooLargeMessage(16384, 32769)},
        {PngReader::kMaxWidth, 1, "Stream read error"},
        {PngReader::kMaxWidth + 1, 1, "PNG image is too wide: 1000001 pixels, and the widest is 1000000"},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        test::writeAll(folder.path("edge.png"), pngOf({ihdr(c.width, c.height, 8, 0), idat, chunk("IEND", {})}));
        const test::LoadFailure failure = test::loadFailure(folder.path("edge.png"));
        EXPECT_EQ(failure.message, c.message);
        EXPECT_LT(failure.allocations.largest, std::size_t{1} << 20);
    }
}

// Deflate data for `raw` that ends without closing the stream: each piece flushed to a byte
// boundary, so more can follow.
Bytes openStream(const std::vector<Bytes>& pieces) {
    // The zeroed structure leaves the allocation functions null, which makes zlib use its own;
    // deflateInit reads them, so they must be set before it.
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    // This is all the output space there is, as the loop never supplies more. Pieces must pack
    // into 64 KiB; long runs of equal bytes do so easily.
    Bytes out(1 << 16);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    for (const Bytes& piece : pieces) {
        // next_in is not a pointer to const by default in zlib, so the piece is copied to
        // something writable.
        Bytes in = piece;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(in.size());
        // A sync flush writes out all input so far and ends on a byte boundary, without the final
        // block and checksum that Z_FINISH would add.
        EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    }
    // avail_out is the space left over, so the difference is what was written.
    out.resize(out.size() - z.avail_out);
    // The stream was never finished, which zlib may report as an error here; its memory is
    // released all the same, so the result is ignored.
    deflateEnd(&z);
    return out;
}

TEST(PngCodec, DecodingStopsAtTheLastRow) {
    // A 2 x 2 grey picture whose stream goes on: with 60 KB of rows more than the picture has, then
    // with bytes that are no deflate data, then an image data chunk with a wrong checksum. None of
    // it is inflated or read once the last row is complete.
    const Bytes rows{0, 10, 20, 0, 30, 40};
    // The first piece is exactly the two rows, so all six bytes can be inflated from what precedes
    // the first flush.
    Bytes stream = openStream({rows, Bytes(60000, 0)});
    // A block that began with 0xFF would have the reserved block type 3, so a decoder that
    // inflated this far would fail.
    stream.insert(stream.end(), 64, 0xFF);
    Bytes badChunk = chunk("IDAT", Bytes(100, 0x55));
    // The last byte belongs to the checksum, so inverting it spoils the checksum and leaves the
    // data alone.
    badChunk.back() ^= 0xFF;
    const Bytes file = pngOf({ihdr(2, 2, 8, 0), chunk("IDAT", stream), badChunk, chunk("IEND", {})});
    EXPECT_TRUE(decodePng(file) == test::bitmapOf({{0x000A0A0Au, 0x00141414u}, {0x001E1E1Eu, 0x00282828u}}));
}

// An Adam7-interlaced 8-bit RGB or RGBA file of the image, written by libpng.
Bytes interlaced(const QImage& image) {
    const bool alpha = image.hasAlphaChannel();
    // Both formats have four bytes a pixel in the order R, G, B and then alpha or filler, so the
    // rows can be passed to libpng as they are.
    const QImage rgba = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png,
        &out,
        [](png_structp p, png_bytep data, std::size_t n) {
            // The pointer given to png_set_write_fn comes back through png_get_io_ptr, since a
            // lambda used as a C callback can capture nothing.
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png,
                 info,
                 static_cast<png_uint_32>(image.width()),
                 static_cast<png_uint_32>(image.height()),
                 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (!alpha) {
        // The file has three bytes a pixel but the rows have four. This makes libpng drop the
        // fourth; without it the colours would shift from pixel to pixel.
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    // Adam7 gives seven passes. libpng picks the pixels of each pass out of full rows itself, so
    // every row is handed over in each pass.
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < rgba.height(); ++y) {
            png_write_row(png, rgba.constScanLine(y));
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(PngCodec, InterlacedPassesMeetInThePicture) {
    // The seven passes are combined in the bitmap itself, with and without transparency.
    QImage opaque = QImage(9, 7, QImage::Format_RGB32);
    QImage clear = QImage(9, 7, QImage::Format_ARGB32);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            // The largest values are 8 * 20 = 160 and 6 * 30 = 180, so each position has its own
            // colour and no channel overflows.
            opaque.setPixel(x, y, qRgb(x * 20, y * 30, 7));
            clear.setPixel(x, y, qRgba(x * 20, y * 30, 7, x == y ? 0 : 255));
        }
    }
    for (const QImage& image : {opaque, clear}) {
        const Bytes file = interlaced(image);
        // The interlace method is the last of the header's 13 data bytes: 16 + 12 = 28. Without
        // this check a plain file would pass the test too.
        ASSERT_EQ(file[8 + 8 + 12], 1) << "interlaced";
        const Bitmap b = decodePng(file);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 9; ++x) {
                const bool transparent = image.hasAlphaChannel() && x == y;
                // Pixels on the diagonal have alpha 0 and show white. Elsewhere red is lowest: x =
                // 2, y = 1 gives 40, 30, 7, which is 0x00071E28.
                const auto expected =
                    transparent ? engine::clWhite : static_cast<engine::TColor>(x * 20 | (y * 30) << 8 | 7 << 16);
                EXPECT_EQ(b.pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(PngCodec, InterlacedPicturesWithEmptyPassesAreComplete) {
    // Pictures narrower than 5 or lower than 5 pixels leave some of the seven passes empty.
    for (int w = 1; w <= 5; ++w) {
        for (int h = 1; h <= 5; ++h) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            QImage image(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // The 1 added keeps red and green above 0, so a pixel that no pass filled
                    // would not match if it were left at zero.
                    image.setPixel(x, y, qRgb(40 * x + 1, 40 * y + 1, 9));
                }
            }
            const Bitmap b = decodePng(interlaced(image));
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    EXPECT_EQ(b.pixel(x, y), static_cast<engine::TColor>((40 * x + 1) | (40 * y + 1) << 8 | 9 << 16));
                }
            }
        }
    }
}

// A file of the colour type and depth, w x h, its samples from a formula that reaches every value
// of the depth; with `key`, a tRNS chunk (a palette's first entries see-through or half, a grey or
// RGB file's colour of its first pixel transparent). A stream of `storedRows` rows only ends early.
Bytes fileOfKind(
    int colourType, int depth, bool key, std::uint32_t w, std::uint32_t h, std::uint32_t storedRows = ~0u) {
    // Samples per pixel: 1 for grey and palette, 2 for grey with alpha, 3 for RGB and 4 for RGBA.
    const int channels = colourType == 0 || colourType == 3 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
    // The largest sample of the depth, 15 for 4 bits. It serves as the mask for samples and as the
    // last palette index, so no index points beyond the palette.
    const std::uint32_t top = (1u << depth) - 1;
    const auto sample = [&](std::uint32_t x, std::uint32_t y, int c) {
        return (x * 7919u + y * 104729u + static_cast<std::uint32_t>(c) * 31337u + x * y * 13u) & top;
    };
    Bytes raw;
    // The header below still states h rows, so a smaller storedRows gives a well-formed stream
    // that holds too few of them.
    for (std::uint32_t y = 0; y < std::min(h, storedRows); ++y) {
        raw.push_back(0);
        // Both start again for each row, because PNG rows begin on a byte boundary.
        unsigned bits = 0;
        unsigned filled = 0;
        for (std::uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = sample(x, y, c);
                if (depth == 16) {
                    raw.push_back(static_cast<std::uint8_t>(v >> 8));
                    raw.push_back(static_cast<std::uint8_t>(v));
                } else if (depth == 8) {
                    raw.push_back(static_cast<std::uint8_t>(v));
                } else {
                    // Samples fill a byte from its high end: at 2 bits, 0, 1, 2, 3 give 00011011.
                    // Depths below 8 divide 8, so filled reaches exactly 8.
                    bits = (bits << depth) | v;
                    filled += static_cast<unsigned>(depth);
                    if (filled == 8) {
                        raw.push_back(static_cast<std::uint8_t>(bits));
                        bits = filled = 0;
                    }
                }
            }
        }
        if (filled > 0) {
            // Moves the remaining samples to the high end of the last byte: 37 samples of 1 bit
            // leave 5, which are shifted by 3.
            raw.push_back(static_cast<std::uint8_t>(bits << (8 - filled)));
        }
    }
    std::vector<Bytes> chunks{ihdr(w, h, depth, colourType)};
    if (colourType == 3) {
        Bytes plte;
        // 71 is odd, so its multiples cut to a byte differ for all 256 indices, and a wrong index
        // shows as a wrong colour.
        for (std::uint32_t i = 0; i <= top; ++i) {
            plte.insert(plte.end(),
                        {static_cast<std::uint8_t>(i * 71),
                         static_cast<std::uint8_t>(i * 13),
                         static_cast<std::uint8_t>(255 - i)});
        }
        chunks.push_back(chunk("PLTE", plte));
        if (key) {
            // Alpha for the first four entries, which is the whole palette at 2 bits: transparent,
            // half, opaque and nearly transparent.
            chunks.push_back(chunk("tRNS", {0, 128, 255, 7}));
        }
    } else if (key) {
        Bytes trns;
        for (int c = 0; c < channels; ++c) {
            // The first pixel's own sample, at the file's depth, so at least that pixel matches
            // the key. Removing the two upper bytes leaves the 16-bit value, high byte first.
            putBe32(trns, sample(0, 0, c));
            trns.erase(trns.end() - 4, trns.end() - 2); // two bytes a channel
        }
        chunks.push_back(chunk("tRNS", trns));
    }
    chunks.push_back(chunk("IDAT", zlibOf(raw)));
    chunks.push_back(chunk("IEND", {}));
    return pngOf(chunks);
}

// Rows read a band at a time are the whole picture's, as colours and as grey levels (which the
// grey levels of a file are read as), for every kind of PNG; and a damaged file fails with the
// same reason.
TEST(PngCodec, RowsReadInBandsAreTheWholePicturesRows) {
    // Keys are used only with colour types 0, 2 and 3, as PNG allows no tRNS chunk in files that
    // have an alpha channel.
    const struct {
        const char* name;
        int colourType;
        int depth;
        bool key;
    } kinds[] = {
        {"grey 1", 0, 1, false},
        {"grey 4, one transparent", 0, 4, true},
        {"grey 8", 0, 8, false},
        {"grey 8, one transparent", 0, 8, true},
        {"grey 16", 0, 16, false},
        {"grey 16, one transparent", 0, 16, true},
        {"palette 2, transparent entries", 3, 2, true},
        {"palette 8", 3, 8, false},
        {"RGB 8", 2, 8, false},
        {"RGB 8, one transparent", 2, 8, true},
        {"RGB 16", 2, 16, false},
        {"RGB 16, one transparent", 2, 16, true},
        {"grey and alpha 8", 4, 8, false},
        {"grey and alpha 16", 4, 16, false},
        {"RGBA 8", 6, 8, false},
        {"RGBA 16", 6, 16, false},
    };
    // 37 samples of 1, 2 or 4 bits end inside a byte, and 29 rows do not divide into bands of 5,
    // so both the last byte and the last band are partial.
    constexpr std::int32_t kWidth = 37;
    constexpr std::int32_t kHeight = 29;
    test::TempFolder folder;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Bytes file = fileOfKind(kind.colourType, kind.depth, kind.key, kWidth, kHeight);
        test::writeAll(folder.path("map.png"), file);
        const Bitmap colours = decodePng(file);
        // The whole picture's levels: its 16 bits, or its colours' luminance.
        const engine::GreyImage greys =
            kind.depth == 16 ? greyLevelsOf(decodePngImage(file)) : engine::greyFromColors(colours);
        const engine::GreyImage loaded = loadGreyLevels(folder.path("map.png")); // a band at a time
        EXPECT_EQ(loaded.levels, greys.levels);
        EXPECT_EQ(loaded.bits, greys.bits);
        EXPECT_EQ(loaded.colour, greys.colour);
        for (const std::int32_t band : {1, 5, kHeight}) {
            SCOPED_TRACE(band);
            // Each pass needs a new chain of readers: the header is read from the chunks, then the
            // rows follow from the top, and rowsLeft counts down to 0.
            ChunkReader in(file);
            PngReader header(in);
            PngRowReader rows(header, PngRowReader::Rows::Colours);
            Bitmap streamed(kWidth, kHeight);
            for (std::int32_t y = 0; y < kHeight; y += band) {
                // At bands of 5 the last one starts at row 25 and has 4 rows left.
                rows.readColours(streamed.row(y), kWidth, std::min(band, rows.rowsLeft()));
            }
            EXPECT_EQ(rows.rowsLeft(), 0);
            EXPECT_TRUE(streamed == colours);

            ChunkReader greyIn(file);
            PngReader greyHeader(greyIn);
            PngRowReader greyRows(greyHeader, PngRowReader::Rows::GreyLevels);
            EXPECT_EQ(greyRows.greyBits(), greys.bits);
            std::vector<std::uint16_t> levels(static_cast<std::size_t>(kWidth) * kHeight);
            bool colour = false;
            for (std::int32_t y = 0; y < kHeight; y += band) {
                // Each call tells whether its band held colour. |= always makes the call, whereas
                // || would skip reading the remaining bands once one had colour.
                colour |= greyRows.readGreyLevels(
                    levels.data() + static_cast<std::size_t>(y) * kWidth, kWidth, std::min(band, greyRows.rowsLeft()));
            }
            EXPECT_EQ(levels, greys.levels);
            EXPECT_EQ(colour, greys.colour);
        }
    }

    // Rows given bottom-up; a stream that ends early: the rows before its end come, then the whole
    // picture's reason, and nothing after.
    const Bytes file = fileOfKind(2, 8, false, kWidth, kHeight);
    const Bitmap whole = decodePng(file);
    {
        ChunkReader in(file);
        PngReader header(in);
        PngRowReader rows(header, PngRowReader::Rows::Colours);
        Bitmap flipped(kWidth, kHeight);
        // Starts at the last row with a negative stride, so each row read goes one row further up
        // and the file's first row ends at the bottom.
        rows.readColours(flipped.row(kHeight - 1), -kWidth, kHeight);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            EXPECT_TRUE(std::equal(whole.row(y), whole.row(y) + kWidth, flipped.row(kHeight - 1 - y)));
        }
    }
    // The samples do not depend on how many rows are stored, so these 20 rows equal the first 20
    // of the whole file.
    const Bytes early = fileOfKind(2, 8, false, kWidth, kHeight, 20);
    const std::string reason = errorOf([&] { decodePng(early); });
    EXPECT_EQ(reason, "PNG image is not valid");
    ChunkReader in(early);
    PngReader header(in);
    PngRowReader rows(header, PngRowReader::Rows::Colours);
    Bitmap streamed(kWidth, kHeight);
    rows.readColours(streamed.row(0), kWidth, 20);
    // Compares 20 x 37 pixels in one go, which relies on a bitmap's rows lying one after another
    // in memory.
    EXPECT_TRUE(std::equal(whole.row(0), whole.row(20), streamed.row(0)));
    EXPECT_EQ(errorOf([&] { rows.readColours(streamed.row(20), kWidth, 1); }), reason);
    // Even a request for no rows fails now: once a read has failed, the reader stays failed.
    EXPECT_EQ(errorOf([&] { rows.readColours(streamed.row(20), kWidth, 0); }), "PNG image is not valid");

    // Interlaced rows are complete only at the end: such a file is read whole.
    const Bytes passes = interlaced(QImage(9, 7, QImage::Format_RGB32));
    ChunkReader passesIn(passes);
    PngReader passesHeader(passesIn);
    EXPECT_TRUE(passesHeader.interlaced());
    // A logic_error marks a mistake of the caller, not of the file: interlaced() has to be asked
    // before a row reader is made.
    EXPECT_THROW(PngRowReader(passesHeader, PngRowReader::Rows::Colours), std::logic_error);
}

TEST(PngCodec, ASmallHeaderBeforeGigabytesOfZerosIsRefusedAtOnce) {
    // A sparse file: 4 GB, of which only the signature and the header are written.
    test::TempFolder folder;
    const std::string path = folder.path("sparse.png");
    test::writeAll(path, pngOf({ihdr(64, 64, 8, 2)}));
    // The shift is done in 64 bits because 4 << 30 does not fit an int. What follows the 33 bytes
    // written reads as zeros, so the next chunk has length 0 and a type of four zero bytes.
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{4} << 30), 0);
    const test::LoadFailure failure = test::loadFailure(path);
    EXPECT_EQ(failure.message, "PNG image is not valid");
    EXPECT_LT(failure.allocations.total, std::size_t{1} << 20) << "the file was not read";
    EXPECT_TRUE(Picture::preview(path, 196).isNull());
}

TEST(PngCodec, ExtensionTestLooksAtTheFileNameOnly) {
    EXPECT_TRUE(hasPngExtension("a/b.png"));
    EXPECT_TRUE(hasPngExtension("b.PnG"));
    // Here the dot belongs to the folder. The two names below end in the right letters but lack a
    // dot directly before them.
    EXPECT_FALSE(hasPngExtension("folder.png/picture"));
    EXPECT_FALSE(hasPngExtension("b.apng"));
    EXPECT_FALSE(hasPngExtension("png"));
}

// Pure red, green and blue give about 0.21, 0.71 and 0.07 of 255, and a grey keeps its value,
// 0x40. The BMP and the PNG hold the same colours, so they must agree.
TEST(GreyLevels, OtherKindsGiveEightBitsByLuminance) {
    test::TempFolder folder;
    const Bitmap colours = test::bitmapOf({{engine::clRed, engine::clLime, engine::clBlue, 0x00404040u}});
    Picture::fromBitmap(colours).save(folder.path("colours.bmp"));
    Picture::fromBitmap(colours).save(folder.path("colours.png"));
    for (const char* name : {"colours.bmp", "colours.png"}) {
        const engine::GreyImage grey = loadGreyLevels(folder.path(name));
        EXPECT_EQ(grey.bits, 8) << name;
        EXPECT_EQ(grey.levels, (std::vector<std::uint16_t>{54, 182, 18, 0x40})) << name;
    }
    EXPECT_EQ(errorOf([&] { loadGreyLevels(folder.path("missing.png")); }),
              "Cannot open file " + folder.path("missing.png"));
    // No such file exists either, yet the message is about the extension: it is judged before the
    // file is opened.
    EXPECT_EQ(errorOf([&] { loadGreyLevels(folder.path("picture.gif")); }), "Unknown picture file extension (.gif)");
}

} // namespace
} // namespace tessellon::platform
