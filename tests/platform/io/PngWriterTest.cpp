/*
 * Tests the PNG writer by encoding made-up pictures into memory and comparing what comes back with
 * what went in. Two generators supply the pictures, and the encoded bytes are then decoded by the
 * program's own decoder and by a Python script, or compared with the bytes made under other thread
 * counts, other row orders or by libpng. The generators take fixed seeds, so repeated calls give
 * equal pictures and whole files can be compared byte for byte. The last tests cover the
 * compression levels, a sink that stops the writing, and calls with the wrong number of rows.
 */
#include "IoTestSupport.h"

#include "engine/Error.h"
#include "platform/io/PngCodec.h"
#include "platform/io/PngWriter.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

namespace tessellon::platform {
namespace {

using engine::Bitmap;
using engine::TColor;
using test::Bytes;

// A random-dot stereogram's kind of picture: four colours at random, each row repeating itself at
// a distance that shrinks over a disc in the middle, as a stereogram's dots do over a near object.
Bitmap dots(std::int32_t w, std::int32_t h, unsigned seed = 1) {
    // A TColor keeps red in its low byte, then green, then blue, so these are red, green, blue and
    // white.
    static constexpr TColor kColours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    std::mt19937 random(seed);
    Bitmap b(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        TColor* row = b.row(y);
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int64_t dx = x - w / 2;
            const std::int64_t dy = y - h / 2;
            // The disc's radius is a quarter of the width: 1024 pixels when w is 4096. The square
            // is taken in 64 bits because a width of 100000 gives 10,000,000,000, too much for 32.
            const std::int32_t distance = dx * dx + dy * dy < std::int64_t{w} * w / 16 ? 60 : 90;
            // The first pixels of a row have nothing to repeat and are drawn at random. The later
            // ones copy a pixel further left, which must be set already, so x has to run upwards.
            row[x] = x < distance ? kColours[random() % 4] : row[x - distance];
        }
    }
    return b;
}

// A photograph's kind: smooth shades with a little noise, a different colour nearly everywhere.
Bitmap shades(std::int32_t w, std::int32_t h, unsigned seed = 2) {
    std::mt19937 random(seed);
    Bitmap b(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // The noise is from -2 to 2, and the clamp keeps a shade near 0 or 255 from spilling
            // into the neighbouring channel.
            const auto channel = [&](int base) {
                return static_cast<TColor>(std::clamp<int>(base + static_cast<int>(random() % 5) - 2, 0, 255));
            };
            // Red grows from 0 to 255 across, green from 0 to 255 downwards, and blue from 0 to
            // 127 along the diagonal. The std::max calls prevent a division by zero in a picture
            // one pixel wide or high.
            b.setPixel(x,
                       y,
                       channel((x * 255) / std::max(1, w - 1)) | (channel((y * 255) / std::max(1, h - 1)) << 8) |
                           (channel(((x + y) * 127) / std::max(1, w + h - 2)) << 16));
        }
    }
    return b;
}

// Collects the whole file in memory through a sink that accepts every piece. An encoder that
// reports failure fails the test, but what was gathered is still returned.
Bytes written(const Bitmap& bitmap, const PngWriteOptions& options = {}) {
    Bytes out;
    EXPECT_TRUE(encodePng(
        bitmap,
        [&](std::span<const std::uint8_t> s) {
            out.insert(out.end(), s.begin(), s.end());
            return true;
        },
        options));
    return out;
}

// The rows given to a writer in uneven pieces, bottom-up in memory.
Bytes writtenInPieces(const Bitmap& bitmap, const PngWriteOptions& options) {
    // Row y of the picture lands in row height - 1 - y here, so the picture's top row is last in
    // memory.
    Bitmap flipped = Bitmap::forOverwrite(bitmap.width(), bitmap.height());
    for (std::int32_t y = 0; y < bitmap.height(); ++y) {
        std::copy(bitmap.row(y), bitmap.row(y) + bitmap.width(), flipped.row(bitmap.height() - 1 - y));
    }
    Bytes out;
    const ByteSink sink = [&](std::span<const std::uint8_t> s) {
        out.insert(out.end(), s.begin(), s.end());
        return true;
    };
    PngWriter writer(bitmap.width(), bitmap.height(), sink, options);
    std::int32_t y = 0;
    // The piece sizes run 1, 4, 13, 6, 2, 7, 5, 16 and so on, staying between 1 and 17. They are
    // never zero, so the loop always moves on, and the last piece is cut to the rows left.
    for (std::int32_t piece = 1; y < bitmap.height(); piece = piece * 3 % 17 + 1) {
        const std::int32_t count = std::min(piece, bitmap.height() - y);
        // The pointer is to the topmost row of the piece, and the negative stride, counted in
        // pixels, steps back through memory to the next row down. With 3 rows, the first call
        // starts at row 2 of the flipped bitmap.
        EXPECT_TRUE(writer.writeRows(flipped.row(bitmap.height() - 1 - y), -bitmap.width(), count));
        y += count;
    }
    EXPECT_TRUE(writer.finish());
    return out;
}

// The file as libpng wrote it with its defaults, as the program wrote PNG files before.
Bytes writtenByLibpng(const Bitmap& bitmap) {
    struct Out {
        Bytes bytes;
    } out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands the pointer to out back through png_get_io_ptr, as a plain C callback cannot
    // capture it. The second callback is the flush, which has nothing to do for memory.
    png_set_write_fn(
        png,
        &out,
        [](png_structp p, png_bytep data, std::size_t n) {
            auto* o = static_cast<Out*>(png_get_io_ptr(p));
            o->bytes.insert(o->bytes.end(), data, data + n);
        },
        [](png_structp) {});
    png_set_IHDR(png,
                 info,
                 static_cast<png_uint_32>(bitmap.width()),
                 static_cast<png_uint_32>(bitmap.height()),
                 8,
                 PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // A row in memory has four bytes a pixel but the file is RGB, so libpng must drop the fourth.
    // This has to follow png_write_info, which sets the channel count from the header.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (std::int32_t y = 0; y < bitmap.height(); ++y) {
        png_write_row(png, const_cast<png_bytep>(reinterpret_cast<const png_byte*>(bitmap.row(y))));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.bytes;
}

// The rows as a decoder that is not libpng finds them (tests/platform/io/png_rows.py, with Python's
// own zlib), as R, G, B bytes; the reason when it refused the file.
Bytes rowsByPython(const Bytes& file, std::string& reason) {
    test::TempFolder folder;
    const std::string png = folder.path("written.png");
    const std::string rgb = folder.path("rows.rgb");
    const std::string errors = folder.path("errors.txt");
    test::writeAll(png, file);
    // The paths are quoted so that spaces in them do not split the arguments. The script's error
    // output goes to a file, from which the reason is read.
    const std::string command = std::string("/usr/bin/python3 '") + TESSELLON_PNG_ROWS_SCRIPT + "' '" + png + "' '" +
                                rgb + "' 2>'" + errors + "'";
    // On a failed run the empty result cannot equal the rows of a picture that has pixels, so the
    // caller's comparison fails and prints the reason.
    if (std::system(command.c_str()) != 0) {
        const Bytes text = test::readAll(errors);
        reason.assign(text.begin(), text.end());
        return {};
    }
    return test::readAll(rgb);
}

// Gives the pixels in the order the script's output is compared in: rows from the top, three bytes
// a pixel, red first, without filter bytes or padding.
Bytes rgbOf(const Bitmap& bitmap) {
    Bytes rgb;
    rgb.reserve(bitmap.pixelCount() * 3);
    for (std::int32_t y = 0; y < bitmap.height(); ++y) {
        for (std::int32_t x = 0; x < bitmap.width(); ++x) {
            const TColor c = bitmap.pixel(x, y);
            rgb.push_back(static_cast<std::uint8_t>(c));
            rgb.push_back(static_cast<std::uint8_t>(c >> 8));
            rgb.push_back(static_cast<std::uint8_t>(c >> 16));
        }
    }
    return rgb;
}

// A band holds about a quarter of a megabyte of rows, so these sizes give one band, several, and
// many; rows wider than deflate's 32 KiB window; one row; one column.
struct Shape {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    // Picks shades() when true and dots() when false.
    bool photo;
};
// A row takes 3 bytes a pixel and one filter byte, so 4096 pixels make 12289 bytes. 21 such rows
// are 258069 bytes and 22 are 270358, on either side of 256 KiB (262144). One column has 4 bytes a
// row, so 70000 rows come to 280000.
const Shape kShapes[] = {
    {"one pixel", 1, 1, false},
    {"one column, two bands", 1, 70000, true},
    {"one wide row", 100000, 1, false},
    {"one band", 4096, 21, false},
    {"two bands, one row in the second", 4096, 22, true},
    {"five bands of stereogram", 4096, 100, false},
    {"rows wider than the window", 20000, 9, true},
    {"a small picture's bands", 1024, 120, true},
    {"narrow and tall", 7, 40000, false},
};

TEST(PngWriter, EveryBandingDecodesToExactlyTheRowsWrittenWithLibpngAndWithAnotherDecoder) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const Bitmap picture = shape.photo ? shades(shape.width, shape.height) : dots(shape.width, shape.height);
        const Bytes file = written(picture);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole picture.
        EXPECT_TRUE(decodePng(file) == picture) << "libpng reads other pixels";
        std::string reason;
        EXPECT_TRUE(rowsByPython(file, reason) == rgbOf(picture)) << reason;
        // The bands are the same whoever compresses them, and whichever way the rows come.
        EXPECT_TRUE(written(picture, {PngWriteOptions::kDefaultLevel, 1}) == file) << "one thread";
        EXPECT_TRUE(written(picture, {PngWriteOptions::kDefaultLevel, 3}) == file) << "three threads";
        EXPECT_TRUE(writtenInPieces(picture, {}) == file) << "rows given in pieces, bottom-up";
    }
}

// The filters chosen and the bands cost nothing against libpng's own files: no file grows by more
// than 5 %, and pictures of few colours in a row (stereograms, drawings, gradients) shrink.
TEST(PngWriter, FilesAreNoLargerThanLibpngsOwn) {
    // The last member is the largest size allowed as a share of libpng's: at 1.05, a file of
    // 1,050,000 bytes passes against one of 1,000,000.
    const struct {
        const char* name;
        Bitmap picture;
        double most;
    } cases[] = {
        {"stereogram", dots(2048, 300), 1.0},
        {"drawing", test::blocks(1024, 600), 1.0},
        {"photograph", shades(1024, 600), 1.05},
        {"gradients", test::patterned(1500, 400), 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double ours = static_cast<double>(written(c.picture).size());
        const double libpngs = static_cast<double>(writtenByLibpng(c.picture).size());
        EXPECT_LE(ours, libpngs * c.most) << ours / libpngs << " of libpng's size";
    }
}

TEST(PngWriter, EveryLevelDecodesToThePicture) {
    const Bitmap picture = dots(700, 800);
    std::size_t stored = 0;
    std::size_t fastest = 0;
    // Each level from 2 up overwrites this one, so after the loop it holds the size at the highest
    // level.
    std::size_t best = 0;
    for (int level = PngWriteOptions::kMinLevel; level <= PngWriteOptions::kMaxLevel; ++level) {
        SCOPED_TRACE(level);
        const Bytes file = written(picture, {level, 4});
        EXPECT_TRUE(decodePng(file) == picture);
        (level == 0 ? stored : level == 1 ? fastest : best) = file.size();
    }
    std::string reason;
    EXPECT_TRUE(rowsByPython(written(picture, {0, 4}), reason) == rgbOf(picture)) << reason;
    // The picture has 560,000 pixels, so stored rows take more than 1,680,000 bytes once the
    // filter bytes and chunks are added.
    EXPECT_GT(stored, picture.pixelCount() * 3) << "level 0 stores the rows";
    EXPECT_LT(best, fastest);
    // A level outside the range is refused by the constructor, before a row is given.
    EXPECT_THROW(PngWriter(1, 1, [](std::span<const std::uint8_t>) { return true; }, {10, 1}), std::invalid_argument);
    EXPECT_THROW(PngWriter(1, 1, [](std::span<const std::uint8_t>) { return true; }, {-1, 1}), std::invalid_argument);
}

TEST(PngWriter, ASinkThatRefusesOrThrowsEndsTheWriting) {
    const Bitmap picture = dots(4096, 200);
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::size_t taken = 0;
        EXPECT_FALSE(encodePng(picture,
                               [&](std::span<const std::uint8_t> s) {
                                   taken += s.size();
                                   // The refused piece is counted too, so the sink says no at the
                                   // piece that brings the total to 1000 bytes or more.
                                   return taken < 1000;
                               },
                               {PngWriteOptions::kDefaultLevel, threads}));
        // The sink's own exception must reach the caller with its type kept, whether one thread or
        // four were asked for.
        EXPECT_THROW(encodePng(picture,
                               [&](std::span<const std::uint8_t>) -> bool { throw Error("Disk full"); },
                               {PngWriteOptions::kDefaultLevel, threads}),
                     Error);
    }
}

TEST(PngWriter, RowsMissingOrTooManyAreTheCallersFault) {
    const Bitmap picture = dots(10, 3);
    const ByteSink sink = [](std::span<const std::uint8_t>) { return true; };
    PngWriter writer(10, 3, sink);
    EXPECT_TRUE(writer.writeRows(picture.row(0), 10, 2));
    // Only two of the three rows have been given, so the file cannot be completed.
    EXPECT_THROW(writer.finish(), std::logic_error);
    // Two more rows would make four in a picture of three. The pointer itself is good for two
    // rows, so it is the count that is refused.
    EXPECT_THROW(writer.writeRows(picture.row(0), 10, 2), std::logic_error);
    // An empty picture is reported as an Error, unlike the wrong row counts, which are a
    // std::logic_error.
    EXPECT_THROW(PngWriter(0, 5, sink), Error);
}

} // namespace
} // namespace tessellon::platform
