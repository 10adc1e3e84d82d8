/*
 * Checks that PNG rows read from the bottom up, and PNG files read and written in bands through
 * the table of picture kinds, match what the whole-picture functions give. Sound files are
 * compared by pixels and grey levels, damaged ones by error message, and written ones byte for
 * byte. PngRowsFromBottom sits on a PngReader, which sits on a ChunkReader over the file's bytes,
 * and a new chain is built for each kind of rows. The helpers build chunks and find them again, so
 * that a test can damage a chosen place.
 */
#include "IoTestSupport.h"

#include "engine/Error.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/PictureKinds.h"
#include "platform/io/PngCodec.h"
#include "tests/support/PngFiles.h"
#include "tests/support/SettingsFixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

namespace tessellon::platform {
namespace {

using engine::Bitmap;
using test::Bytes;
using testsupport::errorOf;

// Reads a big-endian number, so 0, 0, 0, 121 give 121. The caller must make sure that four bytes
// are there.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

void putBe32(Bytes& b, std::uint32_t v) {
    // The counter must be signed: it runs 24, 16, 8, 0 and ends at -8, where an unsigned one would
    // wrap and go on.
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

Bytes chunk(const char* type, const Bytes& data) {
    Bytes c;
    c.reserve(12 + data.size());
    putBe32(c, static_cast<std::uint32_t>(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    // By now c holds length, type and data. Skipping the first four bytes leaves what a PNG
    // checksum covers, the type and the data.
    putBe32(c, static_cast<std::uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4))));
    return c;
}

// The offsets of the length fields of the file's chunks of this type.
std::vector<std::size_t> chunksOfType(const Bytes& file, const char* type) {
    std::vector<std::size_t> out;
    // Steps from one length field to the next: a chunk with 64 data bytes is 76 bytes long,
    // counting its length, type and CRC.
    for (std::size_t at = 8; at + 12 <= file.size(); at += 12 + be32(file, at)) {
        if (std::equal(type, type + 4, file.begin() + static_cast<std::ptrdiff_t>(at + 4))) {
            out.push_back(at);
        }
    }
    return out;
}

// An 8-bit RGB file of its own raw rows (each a filter byte and 3 * w bytes), in one IDAT.
Bytes rgbFileOfRaw(std::uint32_t w, std::uint32_t h, const Bytes& raw) {
    Bytes header;
    putBe32(header, w);
    putBe32(header, h);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    // An EXPECT, because the ASSERT macros return no value and would not compile in a function
    // returning Bytes. The call also sets packedSize to the size used, which the resize needs.
    EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
    packed.resize(packedSize);
    Bytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Bytes& c : {chunk("IHDR", header), chunk("IDAT", packed), chunk("IEND", {})}) {
        file.insert(file.end(), c.begin(), c.end());
    }
    return file;
}

// Values that reach every filter libpng may choose: smooth runs, steps and noise.
std::uint32_t sampleOf(std::uint32_t x, std::uint32_t y, int c) {
    const auto k = static_cast<std::uint32_t>(c);
    if ((y / 4) % 3 == 0) {
        return x * 3 + y + k * 50; // gradients
    }
    if ((y / 4) % 3 == 1) {
        return (x / 5) * 40 + k; // steps
    }
    // The unsigned products wrap by definition, so the noise is the same in each run.
    return (x * 7919u + y * 104729u + k * 31337u + x * y * 13u) >> 3; // noise
}

struct Kind {
    const char* name;
    int colourType;
    int depth;
    bool transparency;
};

constexpr Kind kKinds[] = {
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
    {"grey and alpha 8", 4, 8, false},
    {"grey and alpha 16", 4, 16, false},
    {"RGBA 8", 6, 8, false},
    {"RGBA 16", 6, 16, false},
};

// The rows from the bottom, `band` at a time, as colours and as grey levels, against the whole
// picture's colours and grey levels.
void expectRowsFromBottom(const Bytes& file, std::int32_t band, std::size_t segmentBytes) {
    const Bitmap colours = decodePng(file);
    const std::int32_t w = colours.width();
    const std::int32_t h = colours.height();
    test::TempFolder folder;
    test::writeAll(folder.path("map.png"), file);
    const engine::GreyImage greys = loadGreyLevels(folder.path("map.png"));

    ChunkReader in(file);
    PngReader header(in);
    PngRowsFromBottom rows(header, PngRowReader::Rows::Colours, segmentBytes);
    Bitmap streamed(w, h);
    for (std::int32_t fromBottom = 0; fromBottom < h; fromBottom += band) {
        const std::int32_t count = std::min(band, rows.rowsLeft());
        // The target is the lowest row not yet filled, and the stride of -w makes later rows go
        // upwards. With 29 rows and bands of 4, the first call fills rows 28, 27, 26 and 25, the
        // next starts at row 24, and the last fills row 0 alone.
        rows.readColours(streamed.row(h - 1 - fromBottom), -w, count);
    }
    EXPECT_EQ(rows.rowsLeft(), 0);
    EXPECT_TRUE(streamed == colours);

    ChunkReader greyIn(file);
    PngReader greyHeader(greyIn);
    PngRowsFromBottom greyRows(greyHeader, PngRowReader::Rows::GreyLevels, segmentBytes);
    // The depth of the levels is compared before a row is read, so it has to be known from the
    // start.
    EXPECT_EQ(greyRows.greyBits(), greys.bits);
    std::vector<std::uint16_t> levels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    bool colour = false;
    for (std::int32_t fromBottom = 0; fromBottom < h; fromBottom += band) {
        const std::int32_t count = std::min(band, greyRows.rowsLeft());
        // Colour found in one band must survive the later ones, hence |=, which also makes the
        // call whatever the flag holds.
        colour |= greyRows.readGreyLevels(
            levels.data() + static_cast<std::size_t>(h - 1 - fromBottom) * static_cast<std::size_t>(w), -w, count);
    }
    EXPECT_EQ(levels, greys.levels);
    EXPECT_EQ(colour, greys.colour);
}

} // namespace

// Every kind of PNG, its rows filtered every way (libpng's choice among all five, which gives the
// segments rows filtered by None or Sub to start at, and Paeth or Up and Average alone, which give
// none: every row is then unfiltered in the first pass) and its image data in chunks of all sizes,
// read from the bottom in segments of one row, of a few, and of the whole picture: the rows of the
// whole picture's readers.
TEST(PngRows, RowsFromTheBottomAreTheWholePicturesRows) {
    for (const Kind& kind : kKinds) {
        for (const int filters : {PNG_ALL_FILTERS, PNG_FILTER_PAETH, PNG_FILTER_UP | PNG_FILTER_AVG, PNG_FILTER_SUB}) {
            for (const auto& [w, h] : {std::pair{37u, 29u}, std::pair{1u, 40u}, std::pair{50u, 1u}}) {
                testsupport::PngSpec spec;
                spec.width = w;
                spec.height = h;
                spec.colourType = kind.colourType;
                spec.depth = kind.depth;
                spec.transparency = kind.transparency;
                spec.filters = filters;
                spec.idatBytes = 64; // segments start in the middle of chunks and at their ends
                const Bytes file = testsupport::pngFile(spec, sampleOf);
                // A byte is less than a row, so those segments hold one row. In 700 bytes fit six
                // rows of 37 RGB pixels at 8 bits (112 bytes with the filter byte), or the whole
                // 1-bit grey picture, 29 rows of 6 bytes.
                for (const std::size_t segmentBytes :
                     {std::size_t{1}, std::size_t{700}, PngRowsFromBottom::kSegmentBytes}) {
                    // A band of h rows reads the picture in one call; bands of 4 make calls start
                    // and stop inside a segment or span several.
                    for (const std::int32_t band : {4, static_cast<std::int32_t>(h)}) {
                        SCOPED_TRACE(std::string(kind.name) + ", filters " + std::to_string(filters) + ", " +
                                     std::to_string(w) + " x " + std::to_string(h) + ", segments of " +
                                     std::to_string(segmentBytes) + " bytes, bands of " + std::to_string(band));
                        expectRowsFromBottom(file, band, segmentBytes);
                    }
                }
            }
        }
    }
}

// A damaged file is refused from the bottom wherever the whole picture's reader refuses it; a file
// damaged only after its last row (the checksum of the chunk that holds it) is refused too, which
// a caller answers by reading it whole.
TEST(PngRows, RowsFromTheBottomRefuseWhatTheWholeReaderRefuses) {
    constexpr std::uint32_t kW = 40;
    constexpr std::uint32_t kH = 30;
    testsupport::PngSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.idatBytes = 64;
    const Bytes good = testsupport::pngFile(spec, sampleOf);
    const std::vector<std::size_t> idats = chunksOfType(good, "IDAT");
    // At least four chunks, so that the second and third, damaged below, have image data before
    // and after them.
    ASSERT_GT(idats.size(), 3u);

    Bytes raw;
    for (std::uint32_t y = 0; y < kH; ++y) {
        raw.push_back(static_cast<std::uint8_t>(y == 17 ? 5 : y % 5)); // row 17: no such filter
        for (std::uint32_t x = 0; x < 3 * kW; ++x) {
            raw.push_back(static_cast<std::uint8_t>(x * y));
        }
    }
    struct Case {
        std::string name;
        Bytes file;
    };
    std::vector<Case> cases;
    {
        Bytes f = good;
        // Eight bytes of length and type and then the data come before the CRC. One changed bit
        // there leaves the walk from chunk to chunk intact.
        f[idats[1] + 8 + be32(f, idats[1])] ^= 1; // its CRC
        cases.push_back({"a checksum in the middle", f});
    }
    {
        Bytes f = good;
        const std::size_t data = idats[2] + 8 + be32(f, idats[2]) / 2;
        f[data] ^= 0x55;
        const std::size_t crcAt = idats[2] + 8 + be32(f, idats[2]);
        // Without a matching CRC this would be the checksum case again. With one, the damage can
        // be noticed only by inflating or by what comes out of it.
        const auto crc = static_cast<std::uint32_t>(crc32(0, f.data() + idats[2] + 4, 4 + be32(f, idats[2])));
        for (int i = 0; i < 4; ++i) {
            f[crcAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        cases.push_back({"the stream in the middle", f});
    }
    {
        Bytes f = good;
        const Bytes text = chunk("tEXt", {'a', 0, 'b'});
        f.insert(f.begin() + static_cast<std::ptrdiff_t>(idats[2]), text.begin(), text.end());
        cases.push_back({"another chunk among the image data", f});
    }
    cases.push_back({"no such filter", rgbFileOfRaw(kW, kH, raw)});
    // The header promises 30 rows, the stream ends after 3 x 121 = 363 bytes, and neither a
    // checksum nor the zlib stream is at fault.
    cases.push_back(
        {"fewer rows than the header", rgbFileOfRaw(kW, kH, Bytes(raw.begin(), raw.begin() + 3 * (3 * kW + 1)))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = errorOf([&] { decodePng(c.file); });
        ASSERT_NE(whole, "(no error)");
        ChunkReader checked(c.file);
        ASSERT_EQ(errorOf([&] { PngReader header(checked); }), "(no error)") << "the walk finds nothing amiss";
        for (const auto kindOfRows : {PngRowReader::Rows::Colours, PngRowReader::Rows::GreyLevels}) {
            ChunkReader in(c.file);
            PngReader header(in);
            // Made outside errorOf, so the constructor must accept the damaged file; an exception
            // here would end the test. The error has to wait for the first read.
            PngRowsFromBottom rows(header, kindOfRows, 1);
            std::vector<engine::TColor> pixels(kW);
            std::vector<std::uint16_t> levels(kW);
            auto readOne = [&] {
                if (kindOfRows == PngRowReader::Rows::Colours) {
                    rows.readColours(pixels.data(), kW, 1);
                } else {
                    rows.readGreyLevels(levels.data(), kW, 1);
                }
            };
            // One row is asked for, the lowest, while most of the damage lies further up. The
            // reader must therefore find it before handing out any row, and report it in
            // decodePng's words.
            EXPECT_EQ(errorOf(readOne), whole);
            EXPECT_EQ(errorOf(readOne), "PNG image is not valid") << "and after that";
        }
    }

    // Damaged after the last row: the checksum of the one chunk of image data.
    const Bytes single = rgbFileOfRaw(kW, kH, [&] {
        Bytes rows = raw;
        // Row 17 starts at byte 17 x 121 = 2057; filter 2 there replaces the bad 5.
        rows[17 * (3 * kW + 1)] = 2;
        return rows;
    }());
    Bytes lastChecksum = single;
    const std::size_t idat = chunksOfType(single, "IDAT").front();
    lastChecksum[idat + 8 + be32(single, idat)] ^= 1;
    EXPECT_TRUE(decodePng(lastChecksum) == decodePng(single));
    ChunkReader in(lastChecksum);
    PngReader header(in);
    PngRowsFromBottom rows(header, PngRowReader::Rows::Colours);
    std::vector<engine::TColor> pixels(kW);
    // decodePng accepts this file, as checked above, while reading from the bottom refuses it at
    // the first row.
    EXPECT_EQ(errorOf([&] { rows.readColours(pixels.data(), kW, 1); }), "PNG image is not valid");
}

// The table's PNG row: an interlaced file gives no band reader; the others read either way, and the
// writer writes what encodePng writes.
TEST(PngRows, TheTableReadsAndWritesPngInBands) {
    test::TempFolder folder;
    testsupport::PngSpec spec;
    spec.width = 23;
    spec.height = 19;
    spec.interlaced = true;
    test::writeAll(folder.path("interlaced.png"), testsupport::pngFile(spec, sampleOf));
    spec.interlaced = false;
    test::writeAll(folder.path("plain.png"), testsupport::pngFile(spec, sampleOf));
    const PictureFileKind& png = pictureFileKind(PictureFormat::Png);
    {
        // An interlaced PNG stores its pixels in seven passes, so whole rows do not come one after
        // another. Null tells the caller that there is no band reader, which is not an error.
        const InputFile interlaced(folder.path("interlaced.png"));
        EXPECT_EQ(png.openRows(interlaced), nullptr);
    }
    const Bitmap whole = decodePng(test::readAll(folder.path("plain.png")));
    for (const RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
        const InputFile plain(folder.path("plain.png"));
        const std::unique_ptr<RowReader> rows = png.openRows(plain);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->order(), RowOrder::TopDown);
        // The order is changed before the first row is read, and the reader must then report the
        // new one.
        EXPECT_TRUE(rows->giveRowsIn(order));
        EXPECT_EQ(rows->order(), order);
        Bitmap read(whole.width(), whole.height());
        for (std::int32_t r = 0; r < whole.height(); r += 5) {
            const std::int32_t count = std::min(5, whole.height() - r);
            if (order == RowOrder::TopDown) {
                rows->readColours(read.row(r), count);
            } else {
                // This readColours takes no stride, so the band arrives with its lowest row first
                // and is copied into place. For r = 5 and i = 2 in a picture of 19 rows, the
                // target is row 18 - 5 - 2 = 11.
                std::vector<engine::TColor> band(static_cast<std::size_t>(count * whole.width()));
                rows->readColours(band.data(), count);
                for (std::int32_t i = 0; i < count; ++i) {
                    std::copy_n(band.data() + i * whole.width(), whole.width(), read.row(whole.height() - 1 - r - i));
                }
            }
        }
        EXPECT_TRUE(read == whole);
    }

    const Bitmap picture = test::patterned(300, 150);
    for (const unsigned threads : {1u, 0u}) {
        for (const int level : {0, 6, 9}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", threads " + std::to_string(threads));
            SaveOptions options;
            options.png = {level, threads};
            Bytes expected;
            ASSERT_TRUE(png.encode(
                picture,
                [&](std::span<const std::uint8_t> s) {
                    expected.insert(expected.end(), s.begin(), s.end());
                    return true;
                },
                options));
            Bytes written;
            const ByteSink sink = [&](std::span<const std::uint8_t> s) {
                written.insert(written.end(), s.begin(), s.end());
                return true;
            };
            const std::unique_ptr<RowWriter> writer = png.rowWriter(picture.width(), picture.height(), options);
            EXPECT_EQ(writer->order(), RowOrder::TopDown);
            // The writer is driven in the order begin, write for the bands from the top, end, with
            // the same sink throughout.
            ASSERT_TRUE(writer->begin(sink));
            for (std::int32_t r = 0; r < picture.height(); r += 7) {
                // 150 rows make 21 bands of 7 and a last one of 3.
                ASSERT_TRUE(writer->write(picture.row(r), std::min(7, picture.height() - r), sink));
            }
            ASSERT_TRUE(writer->end(sink));
            // Bytes are compared, not pixels, so the way the rows were cut into bands must leave
            // no trace in the file, at these levels and thread settings.
            EXPECT_TRUE(written == expected);
        }
    }
}

} // namespace tessellon::platform
