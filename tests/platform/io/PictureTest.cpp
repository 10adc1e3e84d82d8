/*
 * Tests the life of a picture: loading by extension, preview, access to pixels, saving, and
 * conversion to and from QImage. Most tests use a fixture that puts one valid file of each of five
 * kinds into a fresh temporary folder, then copy, damage or save beside those files. Failures are
 * compared by their whole message, and what a failure must not do is checked too: allocate much,
 * change the picture or the target file, or leave a temporary file behind. The counts of folder
 * entries rely on the fixture writing exactly five files.
 */
#include "IoTestSupport.h"
#include "MetafileFixtures.h"

#include "engine/Error.h"
#include "platform/io/BmpCodec.h"
#include "platform/io/JpegCodec.h"
#include "platform/io/Picture.h"
#include "platform/io/PictureLimits.h"
#include "platform/io/PngCodec.h"
#include "tests/support/DamagedPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <map>
#include <string>

namespace tessellon::platform {
namespace {

using engine::Bitmap;
using test::Bytes;

// Returns a text of its own when nothing was thrown, so an unexpected success can never equal an
// expected message and shows up clearly in the failure.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Collects what an encoder writes. The sink may be called many times; each piece is appended in
// order and accepted by returning true.
Bytes sinkInto(const std::function<bool(const ByteSink&)>& encode) {
    Bytes out;
    encode([&](std::span<const std::uint8_t> s) {
        out.insert(out.end(), s.begin(), s.end());
        return true;
    });
    return out;
}

// Red on the left half and navy on the right, so that reading it back shows swapped colour
// channels or mirrored columns.
QImage iconImage() {
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            image.setPixel(x, y, x < 8 ? qRgb(255, 0, 0) : qRgb(0, 0, 128));
        }
    }
    return image;
}

// One file of every kind, in a temporary folder.
class PictureFiles : public ::testing::Test {
  protected:
    // The application comes first because the tests go on to use Qt's image classes and plugins.
    // The five sources written here are what the entry counts in the save tests start from, so a
    // sixth would change those numbers.
    void SetUp() override {
        test::ensureGuiApplication();
        const Bitmap bmp = test::patterned(7, 5);
        test::writeAll(path("source.bmp"), sinkInto([&](const ByteSink& s) { return encodeBmp(bmp, s); }));
        test::writeAll(path("source.jpg"),
                       sinkInto([&](const ByteSink& s) { return encodeJpeg(test::blocks(32, 32), s); }));
        QImageWriter writer(QString::fromStdString(path("source.ico")), "ico");
        // A fatal failure in SetUp keeps the test body from running, so a missing icon plugin is
        // reported here and not as a confusing load error.
        ASSERT_TRUE(writer.write(iconImage())) << writer.errorString().toStdString();
        test::writeAll(path("source.emf"), test::emfRedRectangle());
        test::writeAll(path("source.wmf"), test::wmfRedRectangle());
    }

    std::string path(const std::string& name) const { return m_folder.path(name); }
    std::vector<std::string> entries() const { return m_folder.entries(); }

  private:
    test::TempFolder m_folder;
};

TEST_F(PictureFiles, KindFollowsTheExtensionWithoutRegardToCase) {
    const std::map<std::string, PictureKind> kinds = {{"bmp", PictureKind::Bitmap},
                                                      {"jpg", PictureKind::Jpeg},
                                                      {"ico", PictureKind::Icon},
                                                      {"emf", PictureKind::EnhancedMetafile},
                                                      {"wmf", PictureKind::Metafile}};
    for (const auto& [ext, kind] : kinds) {
        std::string upper = ext;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // Copies the file under an upper-case extension, so the kind has to be found from the name
        // without regard to case.
        QFile::copy(QString::fromStdString(path("source." + ext)), QString::fromStdString(path("copy." + upper)));
        const Picture p = Picture::load(path("copy." + upper));
        EXPECT_EQ(p.kind(), kind) << ext;
        EXPECT_FALSE(p.isEmpty()) << ext;
    }
    QFile::copy(QString::fromStdString(path("source.jpg")), QString::fromStdString(path("copy.JPeG")));
    EXPECT_EQ(Picture::load(path("copy.JPeG")).kind(), PictureKind::Jpeg);
}

TEST(PictureLoad, UnknownExtensionIsNamedBeforeTheFileIsOpened) {
    // The extension is what follows the last dot of the file name, and the message repeats it in
    // its own case: "tar.GZ" gives ".GZ". A dot in a folder name does not count. None of these
    // paths exists, so a message about opening would show that the file was touched too early.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/nowhere/picture.gif", "Unknown picture file extension (.gif)"},
        {"/nowhere/picture.tar.GZ", "Unknown picture file extension (.GZ)"},
        {"/nowhere/picture", "Unknown picture file extension (.)"},
        {"/nowhere/folder.bmp/picture", "Unknown picture file extension (.)"},
        {"/nowhere/picture.", "Unknown picture file extension (.)"},
    };
    for (const auto& [path, message] : cases) {
        EXPECT_EQ(errorOf([&] { Picture::load(path); }), message) << path;
    }
}

TEST(PictureLoad, DamagedPicturesEndInTheirMessageWithoutAHugeAllocation) {
    for (const testsupport::DamagedPicture& d : testsupport::kDamagedPictures) {
        SCOPED_TRACE(d.file);
        const test::LoadFailure failure = test::loadFailure(TESSELLON_TEST_DATA "/damaged/" + std::string(d.file));
        EXPECT_EQ(failure.message, d.message);
        // Bounds the largest single allocation at 8 MiB, so a size claimed in a damaged header
        // cannot be reserved before it is checked.
        EXPECT_LT(failure.allocations.largest, std::size_t{8} << 20);
    }
}

TEST_F(PictureFiles, PreviewIsSmallAndReadsLittle) {
    const Bitmap big = test::patterned(1000, 500);
    const Picture picture = Picture::fromBitmap(big);
    picture.save(path("big.bmp"));
    picture.save(path("big.jpg"));
    Bytes topDown = test::readAll(path("big.bmp"));
    // The height field of a BMP lies at byte 22. A negative height means that the first row stored
    // is the top one, so the same bytes describe the picture upside down.
    test::patch32(topDown, 22, static_cast<std::uint32_t>(-500));
    test::writeAll(path("top-down.bmp"), topDown); // the same rows read from the top: upside down

    for (const char* name : {"big.bmp", "top-down.bmp", "big.jpg"}) {
        SCOPED_TRACE(name);
        QImage preview;
        const test::AllocationReport report =
            test::measureAllocations([&] { preview = Picture::preview(path(name), 196); });
        ASSERT_FALSE(preview.isNull());
        EXPECT_LE(preview.width(), 196);
        EXPECT_LE(preview.height(), 196);
        // The source is 1000 x 500, so the preview must keep about two to one; the tolerance of 2
        // allows for rounding.
        EXPECT_NEAR(preview.width(), 2 * preview.height(), 2);
        // A JPEG is read whole (it is small); the pixels are not.
        const std::size_t fileBytes = std::string(name).ends_with(".jpg") ? test::readAll(path(name)).size() : 0;
        // The bitmap takes 1000 * 500 * 4 = 2000000 bytes. A preview that decoded all of it would
        // exceed the half allowed here.
        EXPECT_LT(report.total, fileBytes + big.byteCount() / 2) << "not the whole picture";
    }
    // Nearest pixels: every sixth row and column here.
    const QImage bmp = Picture::preview(path("big.bmp"), 196);
    const QImage flipped = Picture::preview(path("top-down.bmp"), 196);
    // A step of 6 makes the preview 167 x 84, so (166, 83) is its last pixel and comes from (996,
    // 498) of the source.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 3}, std::pair{166, 83}}) {
        const engine::TColor c = big.pixel(x * 6, y * 6);
        // The engine's colour has red in its lowest byte and blue in its third, the reverse of
        // QRgb, so the channels are taken apart and put together again.
        EXPECT_EQ(bmp.pixel(x, y), qRgb(c & 0xFF, (c >> 8) & 0xFF, c >> 16)) << x << "," << y;
        // In the flipped file, preview row y comes from source row 499 - y * 6: row 83 shows row
        // 1.
        const engine::TColor d = big.pixel(x * 6, 499 - y * 6);
        EXPECT_EQ(flipped.pixel(x, y), qRgb(d & 0xFF, (d >> 8) & 0xFF, d >> 16)) << x << "," << y;
    }
    // Pictures that already fit keep their size; a preview is never enlarged.
    EXPECT_EQ(Picture::preview(path("source.ico"), 196).size(), QSize(16, 16));
    EXPECT_EQ(Picture::preview(path("source.bmp"), 196).size(), QSize(7, 5));

    // A PNG is decoded whole, so only one whose header claims a modest size.
    picture.save(path("big.png"));
    EXPECT_EQ(Picture::preview(path("big.png"), 196).size(), QSize(196, 98));
    Bytes huge = test::readAll(path("big.png"));
    for (int at : {16, 20}) { // IHDR's width and height, big-endian: 30000 x 30000
        // 0x7530 is 30000. Decoded at four bytes a pixel such a picture would need 3.6 GB, so it
        // has to be given up before its pixels are allocated.
        huge[at] = 0, huge[at + 1] = 0, huge[at + 2] = 0x75, huge[at + 3] = 0x30;
    }
    test::writeAll(path("huge.png"), huge);
    QImage hugePreview;
    const test::AllocationReport report =
        test::measureAllocations([&] { hugePreview = Picture::preview(path("huge.png"), 196); });
    EXPECT_TRUE(hugePreview.isNull());
    EXPECT_LT(report.largest, std::size_t{1} << 20);
}

TEST_F(PictureFiles, NoPreviewForMetafilesOrFilesThatDoNotLoad) {
    test::writeAll(path("garbage.jpg"), Bytes(100, 0x5A));
    // The two metafiles are valid and still give no preview. The last two names were never
    // written, so a file that cannot be opened must also end in a null image and not in an
    // exception.
    for (const std::string& name : {std::string("source.emf"),
                                    std::string("source.wmf"),
                                    std::string("garbage.jpg"),
                                    std::string("missing.bmp"),
                                    std::string("other.png")}) {
        EXPECT_TRUE(Picture::preview(path(name), 196).isNull()) << name;
    }
    for (const testsupport::DamagedPicture& d : testsupport::kDamagedPictures) {
        SCOPED_TRACE(d.file);
        QImage preview;
        const test::AllocationReport report = test::measureAllocations(
            [&] { preview = Picture::preview(TESSELLON_TEST_DATA "/damaged/" + std::string(d.file), 196); });
        EXPECT_TRUE(preview.isNull());
        EXPECT_LT(report.largest, std::size_t{8} << 20);
    }
}

TEST_F(PictureFiles, IconsAndMetafilesAreRefusedByTheirSizeBeforeTheyAreRead) {
    // Sparse files of zeros: at the largest size each is read and found not to be a picture of its
    // kind; one byte more and the size alone refuses it.
    struct Case {
        const char* name;
        // The largest size still accepted, in bytes. The limit is inclusive, and the test tries it
        // and one byte more.
        std::int64_t largest;
        std::string notValid;
        std::string tooLarge;
    };
    const std::vector<Case> cases = {
        {"zeros.ico",
         kMaxIconFileBytes,
         "Icon image is not valid",
         "Icon file is too large: 16777217 bytes, and the largest is 16 MiB"},
        {"zeros.emf",
         kMaxMetafileFileBytes,
         "Metafile is not valid",
         "Metafile is too large: 67108865 bytes, and the largest is 64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeAll(path(c.name), {});
        // Lengthens the empty file without writing data; the new part reads as zeros.
        ASSERT_EQ(::truncate(path(c.name).c_str(), c.largest), 0);
        // The message about the contents proves that a file of exactly the largest size passes the
        // size check.
        EXPECT_EQ(errorOf([&] { Picture::load(path(c.name)); }), c.notValid);
        ASSERT_EQ(::truncate(path(c.name).c_str(), c.largest + 1), 0);
        const test::LoadFailure failure = test::loadFailure(path(c.name));
        // The number in the message is the actual size: 16 * 1024 * 1024 + 1 = 16777217 for the
        // icon, and 64 MiB plus one byte for the metafile.
        EXPECT_EQ(failure.message, c.tooLarge);
        EXPECT_LT(failure.allocations.total, std::size_t{1} << 20) << "refused before it was read";
    }
}

TEST_F(PictureFiles, OnlyARegularFileCanBeOpened) {
    EXPECT_EQ(errorOf([&] { Picture::load(path("missing.bmp")); }), "Cannot open file " + path("missing.bmp"));
    // A folder with a picture's extension passes the check of the name, so it has to be refused
    // when it is opened.
    QDir().mkdir(QString::fromStdString(path("folder.jpg")));
    EXPECT_EQ(errorOf([&] { Picture::load(path("folder.jpg")); }), "Cannot open file " + path("folder.jpg"));
    // A FIFO without a writer would block an ordinary open forever; a device never ends.
    ASSERT_EQ(::mkfifo(path("pipe.bmp").c_str(), 0600), 0);
    // The name is a link with a picture's extension, so the check must look at what the link leads
    // to and not at the link itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), QString::fromStdString(path("zero.jpg"))));
    for (const char* name : {"pipe.bmp", "zero.jpg"}) {
        // A reader that waited on the FIFO or read the device to its end would hang here instead
        // of failing.
        EXPECT_EQ(errorOf([&] { Picture::load(path(name)); }), "Cannot open file " + path(name));
    }
}

TEST_F(PictureFiles, FailedLoadLeavesThePictureItReplacesAlone) {
    Picture p = Picture::load(path("source.bmp"));
    const Bitmap before = p.pixels();
    Bytes cut = test::readAll(path("source.bmp"));
    // The headers stay whole and only the last row's bytes are missing, so the load fails late,
    // after the size is known.
    cut.resize(cut.size() - 7);
    test::writeAll(path("cut.bmp"), cut);
    // The load throws before the assignment takes place, so the old picture must keep both its
    // kind and its pixels.
    EXPECT_EQ(errorOf([&] { p = Picture::load(path("cut.bmp")); }), "Stream read error");
    EXPECT_EQ(p.kind(), PictureKind::Bitmap);
    EXPECT_TRUE(p.pixels() == before);
}

TEST_F(PictureFiles, OnlyABitmapGivesPixelAccess) {
    Picture bitmap = Picture::load(path("source.bmp"));
    // A picture loaded from a bitmap file can be changed in place, and the change is seen through
    // pixels().
    EXPECT_NO_THROW(bitmap.bitmap().setPixel(0, 0, engine::clRed));
    EXPECT_EQ(bitmap.pixels().pixel(0, 0), engine::clRed);
    // The other kinds offer no bitmap to change: the pointer is null and the direct request
    // throws. Reading them as an image still works.
    for (const char* name : {"source.jpg", "source.ico", "source.emf", "source.wmf"}) {
        Picture p = Picture::load(path(name));
        EXPECT_EQ(p.bitmapIfAny(), nullptr) << name;
        EXPECT_EQ(errorOf([&] { p.bitmap(); }), "Can only modify an image if it contains a bitmap") << name;
        EXPECT_FALSE(p.toImage().isNull()) << name;
    }
}

TEST(Picture, NoPictureBecomesAnEmptyBitmapWhenDrawnOn) {
    Picture p;
    EXPECT_EQ(p.kind(), PictureKind::None);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_TRUE(p.toImage().isNull());
    // This call is what changes the picture: asking for the bitmap turns the kind from None into
    // Bitmap, with no pixels yet. The checks on the untouched picture therefore come before it.
    EXPECT_EQ(p.bitmap().width(), 0);
    EXPECT_EQ(p.kind(), PictureKind::Bitmap);
    EXPECT_NE(p.bitmapIfAny(), nullptr);
}

TEST_F(PictureFiles, IconIsReadThroughQtAndKeptForSaving) {
    const Picture p = Picture::load(path("source.ico"));
    ASSERT_EQ(p.width(), 16);
    ASSERT_EQ(p.height(), 16);
    // One sample from each half of the icon, which is divided at column 8.
    EXPECT_EQ(p.pixels().pixel(3, 3), engine::clRed);
    EXPECT_EQ(p.pixels().pixel(12, 3), engine::clNavy);
    test::writeAll(path("garbage.ico"), Bytes(100, 0x5A));
    EXPECT_EQ(errorOf([&] { Picture::load(path("garbage.ico")); }), "Icon image is not valid");
}

// How a saved file is checked: decoded as a BMP or PNG and compared pixel by pixel, compared byte
// for byte with the source, or decoded as a JPEG and compared by size only.
enum class Written { Bmp, KeptBytes, EncodedJpeg, Png };

TEST_F(PictureFiles, SaveWritesTheFormatTheNameAsksForElseItsOwn) {
    struct Case {
        std::string source;
        std::string target;
        Written written;
    };
    // A name ending in bmp, jpg, jpeg or png decides the format. With any other extension, or
    // none, the picture keeps its own: a bitmap saved as "out.ico" is a BMP, and a JPEG saved as
    // "out.emf" is the JPEG's bytes. Where the wanted format is the one the file was loaded from,
    // the JPEG, icon and metafile bytes are written back unchanged, so a JPEG loses no quality by
    // being saved again.
    const std::vector<Case> cases = {
        {"source.bmp", "out.bmp", Written::Bmp},
        {"source.bmp", "out.jpg", Written::EncodedJpeg},
        {"source.bmp", "out.JPEG", Written::EncodedJpeg},
        {"source.bmp", "out.ico", Written::Bmp},
        {"source.bmp", "out", Written::Bmp},
        {"source.jpg", "out.bmp", Written::Bmp},
        {"source.jpg", "out.jpg", Written::KeptBytes},
        {"source.jpg", "out.jpeg", Written::KeptBytes},
        {"source.jpg", "out.emf", Written::KeptBytes},
        {"source.ico", "out.BMP", Written::Bmp},
        {"source.ico", "out.jpg", Written::EncodedJpeg},
        {"source.ico", "out.ico", Written::KeptBytes},
        {"source.ico", "out.png", Written::Png},
        {"source.bmp", "out.png", Written::Png},
        {"source.jpg", "out.PNG", Written::Png},
        {"source.emf", "out.png", Written::Png},
        {"source.emf", "out.bmp", Written::Bmp},
        {"source.emf", "out.jpeg", Written::EncodedJpeg},
        {"source.emf", "out.emf", Written::KeptBytes},
        {"source.wmf", "out.Bmp", Written::Bmp},
        {"source.wmf", "out.wmf", Written::KeptBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target);
        const Picture p = Picture::load(path(c.source));
        p.save(path(c.target));
        const Bytes out = test::readAll(path(c.target));
        switch (c.written) {
        case Written::Bmp: {
            const Bitmap decoded = decodeBmp(out);
            EXPECT_TRUE(decoded == p.pixels());
            break;
        }
        case Written::KeptBytes:
            EXPECT_EQ(out, test::readAll(path(c.source)));
            break;
        case Written::Png:
            EXPECT_TRUE(decodePng(out) == p.pixels());
            break;
        case Written::EncodedJpeg: {
            // JPEG is lossy, so the pixels cannot be compared. It is enough that the bytes are new
            // and decode to the same size.
            EXPECT_NE(out, test::readAll(path(c.source)));
            const Bitmap decoded = decodeJpeg(out);
            EXPECT_EQ(decoded.width(), p.width());
            EXPECT_EQ(decoded.height(), p.height());
            break;
        }
        }
        // Removes the target so that only the five source files should remain when the entries are
        // counted at the end.
        QFile::remove(QString::fromStdString(path(c.target)));
    }
    EXPECT_EQ(entries().size(), 5u) << "no temporary file is left behind";
}

TEST_F(PictureFiles, SaveReplacesAnExistingFileWhole) {
    test::writeAll(path("out.bmp"), Bytes(100000, 0xEE));
    Picture::fromBitmap(Bitmap(1, 1, engine::clRed)).save(path("out.bmp"));
    const Bytes out = test::readAll(path("out.bmp"));
    // 14 + 40 bytes of headers and one row: a single pixel of 3 bytes, padded to 4. Anything left
    // of the old 100000 bytes would show in the size.
    EXPECT_EQ(out.size(), 58u);
    EXPECT_EQ(decodeBmp(out).pixel(0, 0), engine::clRed);
}

TEST_F(PictureFiles, SaveThroughASymbolicLinkWritesItsTarget) {
    // The target starts as a file of one byte, which is no valid BMP, so decoding it below
    // succeeds only if the save reached it.
    test::writeAll(path("real.bmp"), {1});
    ASSERT_TRUE(QFile::link(QString::fromStdString(path("real.bmp")), QString::fromStdString(path("link.bmp"))));
    Picture::fromBitmap(Bitmap(1, 1, engine::clRed)).save(path("link.bmp"));
    // A save that put a new file in the place of the name it was given would turn the link into an
    // ordinary file.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path("link.bmp"))).isSymLink());
    EXPECT_EQ(decodeBmp(test::readAll(path("real.bmp"))).pixel(0, 0), engine::clRed);
}

TEST_F(PictureFiles, FailedSaveLeavesTheTargetAlone) {
    test::writeAll(path("keep.bmp"), {1, 2, 3});
    // There are two ways to be empty, no picture at all and a bitmap without pixels, and both must
    // be refused before the target is touched.
    EXPECT_EQ(errorOf([&] { Picture().save(path("keep.bmp")); }), "Cannot save an empty picture");
    EXPECT_EQ(errorOf([&] { Picture::fromBitmap(Bitmap()).save(path("keep.bmp")); }), "Cannot save an empty picture");
    EXPECT_EQ(test::readAll(path("keep.bmp")), (Bytes{1, 2, 3}));

    const std::string inMissingFolder = path("missing/out.bmp");
    // The missing folder is not created on the way; the message names the path that was asked for.
    EXPECT_EQ(errorOf([&] { Picture::fromBitmap(Bitmap(2, 2)).save(inMissingFolder); }),
              "Cannot create file " + inMissingFolder);
    QDir().mkdir(QString::fromStdString(path("folder.bmp")));
    EXPECT_EQ(errorOf([&] { Picture::fromBitmap(Bitmap(2, 2)).save(path("folder.bmp")); }),
              "Cannot create file " + path("folder.bmp"));
    // The five sources, keep.bmp and folder.bmp make seven.
    EXPECT_EQ(entries().size(), 7u) << "no temporary file is left behind";
}

// Makes writes beyond `bytes` fail for this process, as a full disk would, until destroyed.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit then fails instead of ending the process
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        // Lowers only the soft limit. The hard limit stays, so the destructor may raise the soft
        // one again without special rights.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    // A copy would restore the old limit when it was destroyed, while the first object was still
    // meant to hold it down.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_old{};
};

TEST_F(PictureFiles, SaveThatFailsHalfWayLeavesNothingUnderTheFinalName) {
    test::writeAll(path("keep.bmp"), {1, 2, 3});
    // Counted after keep.bmp is written, so the number already includes it.
    const std::size_t before = entries().size();
    const Picture big = Picture::fromBitmap(test::patterned(1000, 500)); // 1.5 MB as a BMP
    // Covers a new file, the replacement of an existing one, and a second encoder. Each output
    // must be larger than 64 KiB for its write to fail half way.
    for (const char* name : {"new.bmp", "keep.bmp", "new.jpg"}) {
        SCOPED_TRACE(name);
        std::string error;
        {
            // The inner scope lifts the limit before anything is checked, so test output that goes
            // to a file is not held to 64 KiB.
            const FileSizeLimit limit(64 << 10);
            error = errorOf([&] { big.save(path(name)); });
        }
        EXPECT_EQ(error, "Cannot create file " + path(name));
    }
    // The old three bytes survive although the save had begun to write, so a new file may take the
    // final name only once it is complete.
    EXPECT_EQ(test::readAll(path("keep.bmp")), (Bytes{1, 2, 3}));
    EXPECT_EQ(entries().size(), before) << "no new file and no temporary file is left behind";
}

// The view points into the bitmap's own memory and copies nothing, so the bitmap has to outlive
// it.
TEST(PictureImage, ImageViewSharesTheBitmapsMemory) {
    Bitmap b = test::patterned(5, 3);
    const QImage view = imageView(b);
    EXPECT_EQ(view.format(), QImage::Format_RGBX8888);
    EXPECT_EQ(view.constBits(), reinterpret_cast<const uchar*>(b.data()));
    // Changed after the view was made: the blue pixel on the screen below proves that the view
    // sees later changes.
    b.setPixel(4, 2, engine::clBlue);
    // Painted onto an RGB32 surface, the format of a window's backing store: opaque, although the
    // fourth bytes are 0.
    QImage screen(5, 3, QImage::Format_RGB32);
    // Filled with green so that a view drawn as transparent would let the green show through.
    screen.fill(Qt::green);
    QPainter painter(&screen);
    painter.drawImage(0, 0, view);
    // Painting has to be finished before the image is read.
    painter.end();
    EXPECT_EQ(screen.pixel(4, 2), qRgb(0, 0, 255));
    // Builds the expected QRgb by hand: the engine's red moves from the lowest byte to the third,
    // blue goes the other way, green stays, and the alpha is set to opaque.
    EXPECT_EQ(screen.pixel(0, 0),
              QColor(QRgb(0xFF000000u | ((b.pixel(0, 0) & 0xFF) << 16) | (b.pixel(0, 0) & 0xFF00) |
                          ((b.pixel(0, 0) >> 16) & 0xFF)))
                  .rgb());
    EXPECT_TRUE(imageView(Bitmap()).isNull());
}

TEST(PictureImage, ToImageIsAnOpaqueCopy) {
    // 0x00563412 reads from its lowest byte as red 0x12, green 0x34, blue 0x56. Three different
    // values show any mix-up of channels.
    Picture p = Picture::fromBitmap(test::bitmapOf({{engine::clRed, 0x00563412}}));
    const QImage image = p.toImage();
    // Changes the picture after the image was taken. The image must stay red, which a shared view
    // would not.
    p.bitmap().setPixel(0, 0, engine::clLime);
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0x12, 0x34, 0x56));
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32).pixel(1, 0), qRgba(0x12, 0x34, 0x56, 255));
}

TEST(PictureImage, FromImageConvertsAnyFormatAndDrawsTransparencyOverWhite) {
    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(0x12, 0x34, 0x56, 255));
    // Black but fully transparent: it must come out as white, the colour beneath, and not as
    // black.
    argb.setPixel(1, 0, qRgba(0, 0, 0, 0));
    QImage rgb888(2, 1, QImage::Format_RGB888);
    rgb888.setPixel(0, 0, qRgb(0x12, 0x34, 0x56));
    rgb888.setPixel(1, 0, qRgb(255, 255, 0));
    QImage indexed(2, 1, QImage::Format_Indexed8);
    // In this format the pixels are positions in the colour table, so a reader that took 0 and 1
    // for colours would give almost black.
    indexed.setColorTable({qRgb(0x12, 0x34, 0x56), qRgb(255, 255, 0)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    QImage rgbx(2, 1, QImage::Format_RGBX8888);
    rgbx.setPixel(0, 0, qRgb(0x12, 0x34, 0x56));
    rgbx.setPixel(1, 0, qRgb(255, 255, 0));
    QImage rgb32 = rgbx.convertToFormat(QImage::Format_RGB32);

    EXPECT_TRUE(Picture::fromImage(argb).pixels() == test::bitmapOf({{0x00563412, engine::clWhite}}));
    // Four formats without transparency hold the same two colours, so one expected bitmap serves
    // them all.
    for (const QImage& image : {rgb888, indexed, rgbx, rgb32}) {
        const Picture p = Picture::fromImage(image);
        EXPECT_EQ(p.kind(), PictureKind::Bitmap);
        EXPECT_TRUE(p.pixels() == test::bitmapOf({{0x00563412, engine::clYellow}})) << image.format();
    }
    // A null image gives a picture of kind Bitmap without pixels, unlike a default Picture, whose
    // kind is None.
    const Picture none = Picture::fromImage(QImage());
    EXPECT_EQ(none.kind(), PictureKind::Bitmap);
    EXPECT_TRUE(none.isEmpty());
}

} // namespace
} // namespace tessellon::platform
