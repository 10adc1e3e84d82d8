/*
 * Writes small metafiles to a temporary folder and loads them through Picture::load, as a program
 * would. The good ones, in both formats, must give the same picture: a red rectangle on white,
 * checked by one shared helper for size, sample points and pure colours. The damaged ones are
 * copies of the same fixtures with a single fault, and each must end in its exact message. The
 * extension of the written file decides which reader gets the bytes.
 */
#include "MetafileFixtures.h"

#include "engine/Error.h"
#include "platform/io/MetafileCodec.h"
#include "platform/io/Picture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessellon::platform {
namespace {

using test::Bytes;

// The samples lie just inside two opposite corners of the rectangle from (10, 8) to (30, 22), in
// its middle, and outside it. The size is asserted first because the samples are only valid in a
// 40 x 30 picture. A failed assertion leaves this function only; the calling test goes on.
void expectRedRectangleOnWhite(const Picture& p) {
    ASSERT_EQ(p.width(), test::kMetafileWidth);
    ASSERT_EQ(p.height(), test::kMetafileHeight);
    const engine::Bitmap& px = p.pixels();
    EXPECT_EQ(px.pixel(20, 15), engine::clRed);
    EXPECT_EQ(px.pixel(11, 9), engine::clRed);
    EXPECT_EQ(px.pixel(28, 20), engine::clRed);
    EXPECT_EQ(px.pixel(2, 2), engine::clWhite);
    EXPECT_EQ(px.pixel(37, 27), engine::clWhite);
    EXPECT_EQ(px.pixel(20, 5), engine::clWhite);
    // Crisp edges: no blend of the two colours anywhere, as a metafile played onto a bitmap draws.
    for (std::int32_t y = 0; y < px.height(); ++y) {
        for (std::int32_t x = 0; x < px.width(); ++x) {
            const engine::TColor c = px.pixel(x, y);
            ASSERT_TRUE(c == engine::clRed || c == engine::clWhite) << x << "," << y << ": " << std::hex << c;
        }
    }
}

TEST(Metafile, EnhancedMetafileIsDrawnAtItsOwnSize) {
    test::TempFolder folder;
    test::writeAll(folder.path("rect.emf"), test::emfRedRectangle());
    const Picture p = Picture::load(folder.path("rect.emf"));
    EXPECT_EQ(p.kind(), PictureKind::EnhancedMetafile);
    expectRedRectangleOnWhite(p);
}

TEST(Metafile, WindowsMetafileIsDrawnAtItsOwnSize) {
    test::TempFolder folder;
    // The upper-case extension is deliberate: the reader must be found whatever its case.
    test::writeAll(folder.path("rect.WMF"), test::wmfRedRectangle());
    const Picture p = Picture::load(folder.path("rect.WMF"));
    EXPECT_EQ(p.kind(), PictureKind::Metafile);
    expectRedRectangleOnWhite(p);
}

TEST(Metafile, ClippedPolygonGivesTheSamePicture) {
    test::TempFolder folder;
    // The polygon covers all 40 x 30 pixels, so the white border appears only if the clip
    // rectangle is obeyed.
    test::writeAll(folder.path("clip.wmf"), test::wmfClippedRedPolygon());
    expectRedRectangleOnWhite(Picture::load(folder.path("clip.wmf")));
}

TEST(Metafile, DrawnWithoutAnApplicationInThisProcess) {
    // The helper draws with an application of its own, on the offscreen platform, so a program
    // without a display (the command-line renderer) reads metafiles too.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    test::TempFolder folder;
    test::writeAll(folder.path("rect.emf"), test::emfRedRectangle());
    test::writeAll(folder.path("rect.wmf"), test::wmfRedRectangle());
    expectRedRectangleOnWhite(Picture::load(folder.path("rect.emf")));
    expectRedRectangleOnWhite(Picture::load(folder.path("rect.wmf")));
}

// Takes the bytes by value and returns the changed copy, so the fixture can be used again for the
// next case.
Bytes with(Bytes b, const std::function<void(Bytes&)>& change) {
    change(b);
    return b;
}

TEST(Metafile, DamagedFilesFailWithTheirMessage) {
    const std::string invalid = "Metafile is not valid";
    const std::string endsEarly = "Stream read error";
    const Bytes emf = test::emfRedRectangle();
    const Bytes wmf = test::wmfRedRectangle();
    struct Case {
        std::string name;
        // Only the extension matters. The cases share two names, and each case overwrites the file
        // of the one before.
        std::string fileName;
        Bytes file;
        std::string message;
    };
    // Files cut short end in the read error, most wrong contents in the invalid message. A record
    // reaching beyond the file differs by format: invalid in an EMF, a read error in a WMF. The
    // EMF fixture has 180 bytes, so taking 20 from its size field leaves out exactly the end
    // record.
    const std::vector<Case> cases = {
        {"emf_empty", "x.emf", {}, endsEarly},
        {"emf_header_cut", "x.emf", with(emf, [](Bytes& b) { b.resize(50); }), endsEarly},
        {"emf_records_cut", "x.emf", with(emf, [](Bytes& b) { b.resize(b.size() - 30); }), endsEarly},
        {"emf_not_an_emf", "x.emf", with(emf, [](Bytes& b) { b[0] = 'G'; }), invalid},
        {"emf_bad_signature",
         "x.emf",
         with(emf, [](Bytes& b) { test::patch32(b, test::kEmfSignatureField, 0x12345678); }),
         invalid},
        {"emf_record_of_size_zero",
         "x.emf",
         with(emf, [](Bytes& b) { test::patch32(b, test::kEmfFirstRecordAfterHeader + 4, 0); }),
         invalid},
        {"emf_record_beyond_file",
         "x.emf",
         with(emf, [](Bytes& b) { test::patch32(b, test::kEmfFirstRecordAfterHeader + 4, 0x7FFFFFF0); }),
         invalid},
        {"emf_without_end_record",
         "x.emf",
         with(emf, [](Bytes& b) { test::patch32(b, test::kEmfSizeField, static_cast<std::uint32_t>(b.size() - 20)); }),
         invalid},
        {"emf_record_shorter_than_its_type",
         "x.emf",
         with(emf, [](Bytes& b) { test::patch32(b, test::kEmfFirstRecordAfterHeader, 39); }), // a brush of 12 bytes
         invalid},
        {"emf_description_beyond_header",
         "x.emf",
         with(emf, [](Bytes& b) { test::patch32(b, 64, static_cast<std::uint32_t>(b.size() - 4)); }),
         invalid},
        {"emf_description_longer_than_header",
         "x.emf",
         with(emf,
              [](Bytes& b) {
                  // The description starts right behind the 88-byte header, a place inside the
                  // file, but its 1000 characters would run far past the end of a file of 180
                  // bytes.
                  test::patch32(b, 60, 1000);
                  test::patch32(b, 64, 88);
              }),
         invalid},
        {"emf_huge_frame",
         "x.emf",
         with(emf, [](Bytes& b) { test::patch32(b, test::kEmfFrameRightField, 100000000); }),
         invalid},
        {"wmf_empty", "x.wmf", {}, endsEarly},
        {"wmf_records_cut", "x.wmf", with(wmf, [](Bytes& b) { b.resize(b.size() - 10); }), endsEarly},
        {"wmf_bad_header",
         "x.wmf",
         with(wmf, [](Bytes& b) { test::patch16(b, test::kWmfHeaderTypeField, 7); }),
         invalid},
        {"wmf_record_of_size_zero",
         "x.wmf",
         with(wmf, [](Bytes& b) { test::patch32(b, test::kWmfFirstRecord, 0); }),
         invalid},
        {"wmf_record_beyond_file",
         "x.wmf",
         with(wmf, [](Bytes& b) { test::patch32(b, test::kWmfFirstRecord, 0x10000); }),
         endsEarly},
        {"wmf_huge_bounding_box",
         "x.wmf",
         with(wmf,
              [](Bytes& b) {
                  // 30000 units at 1 unit per inch are 30000 inches, or 2880000 pixels at 96 per
                  // inch. The checksum is recomputed afterwards so that the size is the only thing
                  // wrong with the file.
                  test::patch16(b, test::kWmfPlaceableRightField, 30000);
                  test::patch16(b, test::kWmfPlaceableInchField, 1);
                  test::fixPlaceableChecksum(b);
              }),
         invalid},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path(c.fileName);
        test::writeAll(path, c.file);
        try {
            Picture::load(path);
            // Reached only when the load did not throw.
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

} // namespace
} // namespace tessellon::platform
