/*
 * Builds PNG files in memory, sound and damaged, and checks that a PngRowReader made with true as
 * its third argument gives the same rows, or fails with the same message, as decodePng and
 * loadGreyLevels. Helpers write chunks and find them again, so that a test can change a chosen
 * byte. Rows come through a chain built in order: a ChunkReader over the bytes, a PngReader over
 * that, the row reader on top. The first test covers sound files, the second damage inside, after
 * and before the image data.
 */
#include "IoTestSupport.h"

#include "engine/Error.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/PngCodec.h"
#include "tests/support/PngFiles.h"
#include "tests/support/SettingsFixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>
#include <string>

namespace tessellon::platform {
namespace {

using engine::Bitmap;
using test::Bytes;
using testsupport::errorOf;

// The most significant byte comes first, as in PNG's length fields: 0, 0, 1, 2 give 258. Nothing
// checks that at + 4 stays within b.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

void putBe32(Bytes& b, std::uint32_t v) {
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
    // The CRC covers the type and the data but not the length, hence the four bytes skipped. It is
    // computed before putBe32 appends to c.
    putBe32(c, static_cast<std::uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4))));
    return c;
}

// The offsets of the length fields of the file's chunks of this type.
std::vector<std::size_t> chunksOfType(const Bytes& file, const char* type) {
    std::vector<std::size_t> out;
    // The first chunk follows the 8-byte signature. Even an empty chunk takes 12 bytes, so the
    // condition also keeps the reads of length and type inside the file.
    for (std::size_t at = 8; at + 12 <= file.size(); at += 12 + be32(file, at)) {
        if (std::equal(type, type + 4, file.begin() + static_cast<std::ptrdiff_t>(at + 4))) {
            out.push_back(at);
        }
    }
    return out;
}

// An 8-bit RGB file of its own raw rows (each a filter byte and 3 * w bytes), in one IDAT.
Bytes rgbFileOfRaw(std::uint32_t w, std::uint32_t h, const Bytes& raw) {
    // The rows are not checked against w and h, so a test can pass too few of them, or a bad
    // filter byte, inside well-formed chunks.
    Bytes header;
    putBe32(header, w);
    putBe32(header, h);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    // compressBound gives the worst case for the buffer, and compress2 overwrites packedSize with
    // the length used. Without the resize the unused tail would go into the IDAT chunk.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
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
    // The patterns change every four rows: y / 4 % 3 is 0 for rows 0 to 3, 1 for 4 to 7, 2 for 8
    // to 11, and 0 again from row 12.
    if ((y / 4) % 3 == 0) {
        return x * 3 + y + k * 50; // gradients
    }
    if ((y / 4) % 3 == 1) {
        return (x / 5) * 40 + k; // steps
    }
    return (x * 7919u + y * 104729u + k * 31337u + x * y * 13u) >> 3; // noise
}

struct Kind {
    const char* name;
    int colourType;
    int depth;
    // Set for colour types 0, 2 and 3 alone, since PNG forbids a tRNS chunk where pixels have
    // their own alpha.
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

} // namespace

// Every kind of PNG, its rows filtered every way and its image data in chunks small and large,
// inflated ahead: the rows of the whole picture's readers, as colours and as grey levels, read in
// bands.
TEST(PngInflateAhead, RowsAreTheWholeReadersRows) {
    test::TempFolder folder;
    for (const Kind& kind : kKinds) {
        for (const int filters : {PNG_ALL_FILTERS, PNG_FILTER_PAETH, PNG_FILTER_SUB}) {
            // At one bit a sample, 37 pixels take 5 bytes and leave 3 bits over. A width of 1 has
            // no pixel to the left and a height of 1 no row above, where the filters take zero.
            for (const auto& [w, h] : {std::pair{37u, 29u}, std::pair{1u, 40u}, std::pair{50u, 1u}}) {
                for (const std::size_t idatBytes : {std::size_t{64}, std::size_t{1} << 20}) {
                    SCOPED_TRACE(std::string(kind.name) + ", filters " + std::to_string(filters) + ", " +
                                 std::to_string(w) + " x " + std::to_string(h) + ", IDAT " + std::to_string(idatBytes));
                    testsupport::PngLayout layout;
                    layout.width = w;
                    layout.height = h;
                    layout.colourType = kind.colourType;
                    layout.depth = kind.depth;
                    layout.transparency = kind.transparency;
                    layout.filters = filters;
                    layout.idatBytes = idatBytes;
                    const Bytes file = testsupport::pngFile(layout, sampleOf);
                    test::writeAll(folder.path("map.png"), file);
                    const Bitmap colours = decodePng(file);
                    const engine::GreyImage greys = loadGreyLevels(folder.path("map.png"));
                    const auto width = static_cast<std::int32_t>(w);
                    const auto height = static_cast<std::int32_t>(h);

                    ChunkReader in(file);
                    PngReader header(in);
                    PngRowReader rows(header, PngRowReader::Rows::Colours, true);
                    Bitmap read(width, height);
                    for (std::int32_t y = 0; y < height; y += 4) {
                        // The last band is cut to the rows left: 29 rows come as seven bands of 4
                        // and one of 1.
                        rows.readColours(read.row(y), width, std::min(4, rows.rowsLeft()));
                    }
                    EXPECT_TRUE(read == colours);

                    ChunkReader greyIn(file);
                    PngReader greyHeader(greyIn);
                    PngRowReader greyRows(greyHeader, PngRowReader::Rows::GreyLevels, true);
                    std::vector<std::uint16_t> levels(static_cast<std::size_t>(width) * h);
                    bool colour = false;
                    for (std::int32_t y = 0; y < height; y += 4) {
                        // Colour may show up in one band alone, so the flag is gathered over them.
                        // With |= the call is made in each round; a short-circuit || would stop
                        // reading after the first true.
                        colour |= greyRows.readGreyLevels(
                            levels.data() + static_cast<std::size_t>(y) * w, width, std::min(4, greyRows.rowsLeft()));
                    }
                    EXPECT_EQ(levels, greys.levels);
                    EXPECT_EQ(colour, greys.colour);
                }
            }
        }
    }
}

// The expected message is mostly what decodePng throws for the same bytes, so the test does not
// depend on libpng's wording. A fixed text is expected where the two readers differ and for a read
// after a failure.
TEST(PngInflateAhead, RefusesWhatTheWholeReaderRefusesAndReadsWhatItReads) {
    constexpr std::uint32_t kW = 40;
    constexpr std::uint32_t kH = 30;
    testsupport::PngLayout layout;
    layout.width = kW;
    layout.height = kH;
    layout.idatBytes = 64;
    const Bytes good = testsupport::pngFile(layout, sampleOf);
    const std::vector<std::size_t> idats = chunksOfType(good, "IDAT");
    // The cases below change the second and third chunks, which need image data after them to
    // count as the middle.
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
        // The data starts 8 bytes after the length field, so adding the length gives the CRC's
        // place. Lengths stay as they were, and the chunks can still be walked.
        f[idats[1] + 8 + be32(f, idats[1])] ^= 1; // its CRC
        cases.push_back({"a checksum in the middle", f});
    }
    {
        Bytes f = good;
        const std::size_t data = idats[2] + 8 + be32(f, idats[2]) / 2;
        f[data] ^= 0x55;
        const std::size_t crcAt = idats[2] + 8 + be32(f, idats[2]);
        // A new CRC over the type and the changed data makes the chunk itself check out, so the
        // fault lies in the zlib stream alone.
        const auto crc = static_cast<std::uint32_t>(crc32(0, f.data() + idats[2] + 4, 4 + be32(f, idats[2])));
        for (int i = 0; i < 4; ++i) {
            f[crcAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        cases.push_back({"the stream in the middle", f});
    }
    {
        Bytes f = good;
        // A well-formed text chunk: keyword a, a zero byte, text b. Its place is what is wrong, as
        // PNG wants IDAT chunks to be consecutive.
        const Bytes text = chunk("tEXt", {'a', 0, 'b'});
        f.insert(f.begin() + static_cast<std::ptrdiff_t>(idats[2]), text.begin(), text.end());
        cases.push_back({"another chunk among the image data", f});
    }
    cases.push_back({"no such filter", rgbFileOfRaw(kW, kH, raw)});
    // Three rows of 3 x 40 + 1 = 121 bytes, 363 in all, under a header that promises 30. The zlib
    // stream itself is complete.
    cases.push_back(
        {"fewer rows than the header", rgbFileOfRaw(kW, kH, Bytes(raw.begin(), raw.begin() + 3 * (3 * kW + 1)))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = errorOf([&] { decodePng(c.file); });
        ASSERT_NE(whole, "(no error)");
        ChunkReader checked(c.file);
        // Making the PngReader must succeed, so the error expected below has to come from the row
        // reader.
        ASSERT_EQ(errorOf([&] { PngReader header(checked); }), "(no error)") << "the walk finds nothing amiss";
        for (const auto kindOfRows : {PngRowReader::Rows::Colours, PngRowReader::Rows::GreyLevels}) {
            ChunkReader in(c.file);
            PngReader header(in);
            std::vector<engine::TColor> pixels(kW);
            std::vector<std::uint16_t> levels(kW);
            // Declared outside the lambda because making the reader may throw. The assignment then
            // does not happen, and rows stays null for the check after readAll.
            std::unique_ptr<PngRowReader> rows;
            auto readRow = [&] {
                if (kindOfRows == PngRowReader::Rows::Colours) {
                    rows->readColours(pixels.data(), kW, 1);
                } else {
                    rows->readGreyLevels(levels.data(), kW, 1);
                }
            };
            auto readAll = [&] {
                rows = std::make_unique<PngRowReader>(header, kindOfRows, true);
                while (rows->rowsLeft() > 0) {
                    readRow();
                }
            };
            EXPECT_EQ(errorOf(readAll), whole);
            // A reader that has failed must go on refusing, now with a fixed message, whatever the
            // first one was.
            if (rows && rows->rowsLeft() > 0) {
                EXPECT_EQ(errorOf(readRow), "PNG image is not valid") << "and after that";
            }
        }
    }

    // Damaged after the last row: the checksum of the one chunk of image data, which a decode from
    // the top never reads, and which inflating ahead checks.
    const Bytes single = rgbFileOfRaw(kW, kH, [&] {
        Bytes rows = raw;
        // Puts filter 2 back at the start of row 17, byte 17 x 121 = 2057, so these rows are
        // sound.
        rows[17 * (3 * kW + 1)] = 2;
        return rows;
    }());
    Bytes lastChecksum = single;
    const std::size_t idat = chunksOfType(single, "IDAT").front();
    lastChecksum[idat + 8 + be32(single, idat)] ^= 1;
    EXPECT_TRUE(decodePng(lastChecksum) == decodePng(single));
    ChunkReader in(lastChecksum);
    PngReader header(in);
    Bitmap read(kW, kH);
    EXPECT_EQ(errorOf([&] {
                  PngRowReader rows(header, PngRowReader::Rows::Colours, true);
                  rows.readColours(read.row(0), kW, kH);
              }),
              "PNG image is not valid");

    // The chunks before the image data are the file's own, read as a decode reads them: a
    // palette's damaged checksum refuses the file, a transparency's drops the transparency, an
    // unknown critical chunk refuses it, an unknown ancillary one with a damaged checksum is
    // skipped; and an IDAT chunk longer than libpng takes is refused.
    testsupport::PngLayout palette;
    palette.width = kW;
    palette.height = kH;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.depth = 4;
    palette.transparency = true;
    const Bytes paletted = testsupport::pngFile(palette, sampleOf);
    auto damagedChecksum = [&](const char* type) {
        Bytes f = paletted;
        const std::size_t at = chunksOfType(f, type).front();
        f[at + 8 + be32(f, at)] ^= 1;
        return f;
    };
    // The chunk goes just before the first IDAT. It ends with its CRC, so changing the last byte
    // damages the checksum alone. In PNG a capital first letter, as in HDAT, marks a chunk as
    // critical, a small one, as in hDAT, as ancillary.
    auto withChunk = [&](const char* type, bool damaged) {
        Bytes f = paletted;
        Bytes extra = chunk(type, {1, 2, 3});
        if (damaged) {
            extra.back() ^= 1;
        }
        const std::size_t at = chunksOfType(f, "IDAT").front();
        f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
        return f;
    };
    // An IDAT chunk as long as libpng's limit for the picture (its rows at a byte a sample and
    // zlib's overhead: 30 (3 x 40 + 1) + 6 + 5 for 40 x 30 RGB), padded after the stream, and one
    // byte longer, which some libpng versions refuse ("chunk data is too large"; this one does
    // not): inflating ahead refuses it whatever libpng does, and a caller reads it whole.
    auto paddedTo = [&](std::size_t length) {
        Bytes stream;
        const std::size_t at = chunksOfType(single, "IDAT").front();
        stream.assign(single.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      single.begin() + static_cast<std::ptrdiff_t>(at + 8 + be32(single, at)));
        // The zeros follow the end of the zlib stream. A length below the stream's own size would
        // cut the stream instead.
        stream.resize(length, 0);
        Bytes f(single.begin(), single.begin() + static_cast<std::ptrdiff_t>(at));
        const Bytes idat = chunk("IDAT", stream);
        f.insert(f.end(), idat.begin(), idat.end());
        const Bytes end = chunk("IEND", {});
        f.insert(f.end(), end.begin(), end.end());
        return f;
    };
    const std::size_t limit = kH * (3 * kW + 1) + 6 + 5;
    const std::vector<std::pair<std::string, Bytes>> headers = {
        {"the palette's checksum", damagedChecksum("PLTE")},
        {"the transparency's checksum", damagedChecksum("tRNS")},
        {"an unknown critical chunk", withChunk("HDAT", false)},
        {"an unknown ancillary chunk, its checksum damaged", withChunk("hDAT", true)},
        {"an IDAT chunk as long as libpng's limit", paddedTo(limit)},
    };
    {
        // Kept out of the table: decodePng's answer depends on the libpng version, so the expected
        // message is stated outright.
        const Bytes tooLong = paddedTo(limit + 1);
        ChunkReader longIn(tooLong);
        PngReader longHeader(longIn);
        Bitmap ahead(kW, kH);
        EXPECT_EQ(errorOf([&] {
                      PngRowReader aheadRows(longHeader, PngRowReader::Rows::Colours, true);
                      aheadRows.readColours(ahead.row(0), kW, kH);
                  }),
                  "PNG image is not valid");
    }
    for (const auto& [name, f] : headers) {
        SCOPED_TRACE(name);
        std::string wholeError;
        Bitmap wholeRows;
        // errorOf would give the message but not the rows, and both are needed. An empty
        // wholeError stands for success and decides what is compared below.
        try {
            wholeRows = decodePng(f);
        } catch (const Error& e) {
            wholeError = e.what();
        }
        ChunkReader fileIn(f);
        PngReader fileHeader(fileIn);
        Bitmap ahead(kW, kH);
        const std::string aheadError = errorOf([&] {
            PngRowReader aheadRows(fileHeader, PngRowReader::Rows::Colours, true);
            aheadRows.readColours(ahead.row(0), kW, kH);
        });
        if (wholeError.empty()) {
            EXPECT_EQ(aheadError, "(no error)");
            EXPECT_TRUE(ahead == wholeRows);
        } else {
            EXPECT_EQ(aheadError, wholeError);
        }
    }
}

} // namespace tessellon::platform
