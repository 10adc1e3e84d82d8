#include "IoTestSupport.h"

#include "platform/io/BmpCodec.h"
#include "platform/io/PictureKinds.h"
#include "platform/io/PngCodec.h"
#include "tests/support/PngFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tessellon::platform {
namespace {

using engine::Bitmap;
using test::Bytes;

// Values that reach every filter libpng may choose: smooth runs, steps and noise.
std::uint32_t sampleOf(std::uint32_t x, std::uint32_t y, int c) {
    const auto k = static_cast<std::uint32_t>(c);
    if ((y / 4) % 3 == 0) {
        return x * 3 + y + k * 50; // gradients
    }
    if ((y / 4) % 3 == 1) {
        return (x / 5) * 40 + k; // steps
    }
    return (x * 7919u + y * 104729u + k * 31337u + x * y * 13u) >> 3; // noise
}

// What a sink receives, one piece after another or each at its offset.
struct Written {
    Bytes bytes;
    RowSink sink() {
        return {[this](std::span<const std::uint8_t> s) {
                    bytes.insert(bytes.end(), s.begin(), s.end());
                    return true;
                },
                [this](std::int64_t offset, std::span<const std::uint8_t> s) {
                    const auto at = static_cast<std::size_t>(offset);
                    bytes.resize(std::max(bytes.size(), at + s.size()));
                    std::copy(s.begin(), s.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
                    return true;
                }};
    }
};

} // namespace

// The table's PNG row: an interlaced file gives no band reader; the others give their rows from the
// top only, as the whole reader's; the writer writes what encodePng writes.
TEST(PictureRows, PngRowsAreTheWholeReadersAndTheWriterWritesWhatEncodePngWrites) {
    test::TempFolder folder;
    testsupport::PngLayout layout;
    layout.width = 23;
    layout.height = 19;
    layout.interlaced = true;
    test::writeAll(folder.path("interlaced.png"), testsupport::pngFile(layout, sampleOf));
    layout.interlaced = false;
    test::writeAll(folder.path("plain.png"), testsupport::pngFile(layout, sampleOf));
    const PictureFileKind& png = pictureFileKind(PictureFormat::Png);
    {
        const InputFile interlaced(folder.path("interlaced.png"));
        EXPECT_EQ(png.openRows(interlaced), nullptr);
    }
    const Bitmap whole = decodePng(test::readAll(folder.path("plain.png")));
    const InputFile plain(folder.path("plain.png"));
    const std::unique_ptr<RowReader> rows = png.openRows(plain);
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(rows->giveRowsIn(RowOrder::BottomUp));
    EXPECT_EQ(rows->order(), RowOrder::TopDown);
    Bitmap read(whole.width(), whole.height());
    for (std::int32_t r = 0; r < whole.height(); r += 5) {
        rows->readColours(read.row(r), std::min(5, whole.height() - r));
    }
    EXPECT_TRUE(read == whole);

    const Bitmap picture = test::patterned(300, 150);
    for (const unsigned threads : {1u, 0u}) {
        for (const int level : {0, 6, 9}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", threads " + std::to_string(threads));
            SaveOptions options;
            options.png = {level, threads};
            Written expected;
            ASSERT_TRUE(png.encode(picture, expected.sink().append, options));
            const std::unique_ptr<RowWriter> writer = png.rowWriter(picture.width(), picture.height(), options);
            EXPECT_EQ(writer->order(), RowOrder::TopDown);
            EXPECT_FALSE(writer->takesRowsIn(RowOrder::BottomUp));
            Written written;
            const RowSink sink = written.sink();
            ASSERT_TRUE(writer->begin(sink));
            for (std::int32_t r = 0; r < picture.height(); r += 7) {
                ASSERT_TRUE(writer->write(picture.row(r), std::min(7, picture.height() - r), sink));
            }
            ASSERT_TRUE(writer->end(sink));
            EXPECT_TRUE(written.bytes == expected.bytes);
        }
    }
}

// The table's BMP row writes encodeBmp's bytes from rows bottom-up, one band after another, and
// from rows top-down, each band placed where it belongs; for pictures of one row and one column
// too, in bands of any size.
TEST(PictureRows, BmpRowsGiveEncodeBmpsBytesInEitherOrder) {
    const PictureFileKind& bmp = pictureFileKind(PictureFormat::Bmp);
    for (const auto& [w, h] : {std::pair{37, 29}, std::pair{1, 40}, std::pair{50, 1}}) {
        const Bitmap picture = test::patterned(w, h);
        Written expected;
        ASSERT_TRUE(encodeBmp(picture, expected.sink().append));
        for (const RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
            for (const std::int32_t band : {1, 7, h}) {
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", bands of " + std::to_string(band) +
                             (order == RowOrder::TopDown ? ", top-down" : ", bottom-up"));
                const std::unique_ptr<RowWriter> writer = bmp.rowWriter(w, h, {});
                EXPECT_EQ(writer->order(), RowOrder::BottomUp);
                ASSERT_TRUE(writer->takesRowsIn(order));
                Written written;
                const RowSink sink = written.sink();
                ASSERT_TRUE(writer->begin(sink));
                for (std::int32_t r = 0; r < h; r += band) {
                    const std::int32_t count = std::min(band, h - r);
                    // The band's rows in the order given: top-down from row r, or bottom-up from
                    // the r-th row from the bottom.
                    std::vector<engine::TColor> rows;
                    for (std::int32_t i = 0; i < count; ++i) {
                        const engine::TColor* row = picture.row(order == RowOrder::TopDown ? r + i : h - 1 - r - i);
                        rows.insert(rows.end(), row, row + w);
                    }
                    ASSERT_TRUE(writer->write(rows.data(), count, sink));
                }
                ASSERT_TRUE(writer->end(sink));
                EXPECT_TRUE(written.bytes == expected.bytes);
            }
        }
    }
}

} // namespace tessellon::platform
