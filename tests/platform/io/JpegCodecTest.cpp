/*
 * Tests JPEG encoding and decoding, both directly through encodeJpeg and decodeJpeg and through
 * files that Picture loads and saves. Inputs come from the encoder under test or, for kinds it
 * does not make, straight from libjpeg; helpers then patch their bytes, cut them or insert
 * segments. The load tests write such bytes to a temporary folder and check the pixels or the
 * exact error message, often with a bound on the memory requested, so that a small file claiming a
 * huge picture is refused cheaply. Saving a loaded picture again shows how much of the original
 * file it kept. The byte helpers search for marker pairs without parsing segments, so they suit
 * only files whose earlier segments do not contain the same pair.
 */
#include "IoTestSupport.h"

#include "engine/Error.h"
#include "platform/io/JpegCodec.h"
#include "platform/io/Picture.h"
#include "platform/io/PictureLimits.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace tessellon::platform {
namespace {

using engine::Bitmap;
using test::Bytes;

// The sink appends each piece and returns true to ask for the next; returning false would stop the
// encoder.
Bytes encoded(const Bitmap& b) {
    Bytes out;
    EXPECT_TRUE(encodeJpeg(b, [&](std::span<const std::uint8_t> s) {
        out.insert(out.end(), s.begin(), s.end());
        return true;
    }));
    return out;
}

// Writes a JPEG of the given colour space straight through libjpeg, for the kinds our encoder
// never makes. rows holds width * components samples per row.
Bytes writeRaw(int width,
               int height,
               int components,
               J_COLOR_SPACE space,
               const std::function<std::uint8_t(int, int, int)>& sample,
               const std::function<void(jpeg_compress_struct&)>& configure = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    // The standard handler ends the whole process on a libjpeg error, so a wrong setup here stops
    // the test program instead of failing one test.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    // A null buffer of length 0 makes jpeg_mem_dest allocate with malloc and grow the memory as
    // needed. The caller owns the result, which is why it is copied and then released with free.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    // The defaults depend on in_color_space, so that must be set first. The quality and configure
    // come afterwards, because the defaults would overwrite their settings.
    jpeg_set_defaults(&info);
    // Quality 100 brings the quantisation steps down to 1, so flat areas come back with almost no
    // loss and tests can name the colours they expect.
    jpeg_set_quality(&info, 100, TRUE);
    // An empty std::function throws when called, and both the default argument and flatGrey(16,
    // {}) pass one.
    if (configure) {
        configure(info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width * components));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // Samples are interleaved: with 3 components, pixel 2 takes row elements 6, 7 and
                // 8. next_scanline is the current row, and jpeg_write_scanlines advances it, which
                // also ends the outer loop.
                row[static_cast<std::size_t>(x * components + c)] = sample(x, static_cast<int>(info.next_scanline), c);
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

TEST(JpegCodec, EncodedPictureDecodesCloseToTheOriginal) {
    const Bitmap original = test::blocks(64, 48);
    const Bytes file = encoded(original);
    ASSERT_GE(file.size(), 4u);
    // A JPEG starts with the start-of-image marker, 0xFF 0xD8.
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    const Bitmap decoded = decodeJpeg(file);
    ASSERT_EQ(decoded.width(), 64);
    ASSERT_EQ(decoded.height(), 48);
    EXPECT_LE(test::maxChannelDifference(decoded, original), 12);
    for (std::int32_t y = 0; y < decoded.height(); ++y) {
        for (std::int32_t x = 0; x < decoded.width(); ++x) {
            ASSERT_EQ(decoded.pixel(x, y) >> 24, 0u) << "stored pixels have a zero high byte";
        }
    }
}

TEST(JpegCodec, GreyFileGivesGreyPixels) {
    // The edge at x = 8 falls between two 8 x 8 blocks, so each block is flat and its grey returns
    // exactly. An edge inside a block would spread errors over its pixels.
    const Bytes file =
        writeRaw(16, 8, 1, JCS_GRAYSCALE, [](int x, int, int) { return static_cast<std::uint8_t>(x < 8 ? 40 : 200); });
    const Bitmap decoded = decodeJpeg(file);
    // The factor copies the grey into three channels: 40 is 0x28 and gives 0x282828.
    EXPECT_EQ(decoded.pixel(2, 3), 40u * 0x010101u);
    EXPECT_EQ(decoded.pixel(13, 3), 200u * 0x010101u);
}

TEST(JpegCodec, AdobeCmykFileGivesItsColours) {
    // Adobe's convention stores inverted inks: 255 is no ink. Left half cyan and yellow ink
    // (green), right half magenta ink only.
    const Bytes file = writeRaw(16, 8, 4, JCS_CMYK, [](int x, int, int c) {
        // The order is cyan, magenta, yellow, black. libjpeg adds the Adobe marker to CMYK files
        // by itself, so no configure step is needed.
        static constexpr std::uint8_t kLeft[] = {0, 255, 0, 255};
        static constexpr std::uint8_t kRight[] = {255, 0, 255, 255};
        return (x < 8 ? kLeft : kRight)[c];
    });
    const Bitmap decoded = decodeJpeg(file);
    EXPECT_EQ(decoded.pixel(2, 3), engine::clLime);
    EXPECT_EQ(decoded.pixel(13, 3), engine::clFuchsia);
}

// The frame header: baseline (SOF0) or, for arithmetic coding, SOF9.
std::size_t startOfFrame(const Bytes& file) {
    // Writing the bound as i + 1 keeps the pair inside the file and also covers an empty one. A
    // progressive frame (0xC2) is not matched: it would record a failure and return 0, which
    // callers would then use as an offset.
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC9)) {
            return i;
        }
    }
    ADD_FAILURE() << "no frame header";
    return 0;
}

// The parameter is a copy, so several damaged variants can be made from one good file.
Bytes with(Bytes b, const std::function<void(Bytes&)>& change) {
    change(b);
    return b;
}

// After the two marker bytes come a two-byte length and one precision byte, so the height starts
// at offset 5 and the width at 7, high byte first: 20000 is 0x4E20, stored as 0x4E, 0x20. The scan
// data stays as it was, so the header claims a size the data does not match.
Bytes withSize(Bytes file, int width, int height) {
    const std::size_t sof = startOfFrame(file);
    file[sof + 5] = static_cast<std::uint8_t>(height >> 8);
    file[sof + 6] = static_cast<std::uint8_t>(height);
    file[sof + 7] = static_cast<std::uint8_t>(width >> 8);
    file[sof + 8] = static_cast<std::uint8_t>(width);
    return file;
}

// Errors (JERR_) and warnings (JWRN_) share this form: libjpeg could carry on after a warning, but
// the load tests expect it to refuse the file.
std::string jpegError(int code) {
    return "JPEG error #" + std::to_string(code);
}

std::size_t markerAt(const Bytes& file, std::uint8_t marker) {
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == marker) {
            return i;
        }
    }
    ADD_FAILURE() << "no marker " << int{marker};
    return 0;
}

// The file with its scan data cut after `keep` of it (0 to 1), ended by an end-of-image marker.
Bytes scanCutAndEnded(const Bytes& file, double keep) {
    const std::size_t sos = markerAt(file, 0xDA);
    // The segment's length counts its own two bytes but not the marker's two. A three-component
    // scan header has length 12, so its data starts 14 bytes after the marker.
    const std::size_t dataStart = sos + 2 + ((std::size_t{file[sos + 2]} << 8) | file[sos + 3]);
    const std::size_t dataEnd = markerAt(file, 0xD9);
    Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(dataStart + (dataEnd - dataStart) * keep));
    // With an end marker the decoder meets a marker too early instead of the end of the file,
    // which is a different warning: JWRN_HIT_MARKER rather than JWRN_JPEG_EOF.
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// The file with comment segments of `bytes` in all inserted before its first frame header.
Bytes paddedWithComments(const Bytes& file, std::size_t bytes) {
    Bytes comments;
    while (comments.size() < bytes) {
        // The length 0xFFFF includes its own two bytes, leaving 0xFFFD for text, so one comment
        // takes 65537 bytes. The total is rounded up to whole comments: 262000 asked for gives
        // four, 262148 bytes.
        comments.insert(comments.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        comments.resize(comments.size() + 0xFFFD, 'x');
    }
    Bytes out = file;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(startOfFrame(file)), comments.begin(), comments.end());
    return out;
}

// Grey 128 is the zero level after JPEG's level shift, so all coefficients are zero and even a
// large side compresses to very little data.
Bytes flatGrey(int side, const std::function<void(jpeg_compress_struct&)>& configure) {
    return writeRaw(
        side, side, 1, JCS_GRAYSCALE, [](int, int, int) { return std::uint8_t{128}; }, configure);
}

void arithmetic(jpeg_compress_struct& info) {
    info.arith_code = TRUE;
}

// The script is built for the colour space already chosen, so this has to run after
// jpeg_set_defaults, as writeRaw's configure step does.
void progressive(jpeg_compress_struct& info) {
    jpeg_simple_progression(&info);
}

// A progressive file whose second scan and all after it are replaced by an end marker: libjpeg
// shows such a file, blurred, without a warning.
Bytes progressiveEndedAfterFirstScan() {
    const Bytes file = writeRaw(
        64,
        48,
        3,
        JCS_RGB,
        [](int x, int y, int c) { return static_cast<std::uint8_t>((x * 5 + y * 3 + c * 80) & 0xFF); },
        progressive);
    const std::size_t firstScan = markerAt(file, 0xDA);
    // The search restarts just past the first scan's marker, since markerAt returns the first
    // match. Its result counts from there, so firstScan + 2 is added back below.
    const Bytes rest(file.begin() + static_cast<std::ptrdiff_t>(firstScan + 2), file.end());
    Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(firstScan + 2 + markerAt(rest, 0xDA)));
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

TEST(JpegLoad, DamagedFilesFailWithLibjpegsCodeAndNoHugeAllocation) {
    const Bytes good = encoded(test::blocks(64, 48));
    Bytes cutInScan(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3));
    Bytes cutInHeader(good.begin(), good.begin() + 40);
    Bytes notJpeg = {'B', 'M', 0, 0, 0, 0, 0, 0};
    // A non-empty message replaces the text made from the code, so the 0 in those rows is never
    // compared.
    struct Case {
        std::string name;
        Bytes file;
        int code;
        std::string message = {}; // instead of libjpeg's code
    };
    const std::vector<Case> cases = {
        {"empty_file", {}, 0, "Not a JPEG file: the file is empty"},
        {"not_a_jpeg", notJpeg, 0, "Not a JPEG file"},
        {"a_png_named_jpg", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, 0, "Not a JPEG file"},
        {"cut_in_header", cutInHeader, JWRN_JPEG_EOF},
        {"cut_in_scan_data", cutInScan, JWRN_JPEG_EOF},
        {"20000_by_20000_in_a_small_file", withSize(good, 20000, 20000), JWRN_JPEG_EOF},
        {"60000_by_60000_beyond_the_largest_picture",
         withSize(good, 60000, 60000),
         0,
         pictureTooLargeMessage(60000, 60000)},
        {"zero_width", withSize(good, 0, 48), JERR_EMPTY_IMAGE},
        {"scan_cut_at_a_third_then_ended", scanCutAndEnded(good, 1.0 / 3), JWRN_HIT_MARKER},
        {"scan_cut_at_the_last_bytes_then_ended", scanCutAndEnded(good, 0.98), JWRN_HIT_MARKER},
        {"scan_data_damaged",
         with(good,
              [](Bytes& b) {
                  // Stuffed 0xFF bytes: a run of one bits, which no Huffman code is.
                  const Bytes ones = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
                  // Overwrites eight bytes without changing the file's length. Each 0xFF 0x00 pair
                  // stands for one data byte 0xFF, so the decoder reads up to 32 one bits in a
                  // row.
                  std::copy(ones.begin(), ones.end(), b.begin() + static_cast<std::ptrdiff_t>(markerAt(b, 0xDA) + 40));
              }),
         JWRN_HUFF_BAD_CODE},
        {"stray_bytes_before_the_scan",
         with(good,
              [](Bytes& b) {
                  // The bytes lie between two segments, where libjpeg looks for a marker; it would
                  // skip them with a warning and decode the picture.
                  b.insert(b.begin() + static_cast<std::ptrdiff_t>(markerAt(b, 0xDA)), {0x12, 0x34, 0x56});
              }),
         JWRN_EXTRANEOUS_DATA},
        {"400_by_400_claimed_by_almost_no_data", withSize(scanCutAndEnded(good, 0.02), 400, 400), JWRN_JPEG_EOF},
        {"16000_by_16000_padded_with_comments",
         withSize(paddedWithComments(good, 262000), 16000, 16000),
         JWRN_JPEG_EOF},
        {"progressive_ended_after_its_first_scan", progressiveEndedAfterFirstScan(), JWRN_JPEG_EOF},
        {"arithmetic_23170_by_23170_in_a_few_bytes", withSize(flatGrey(64, arithmetic), 23170, 23170), JWRN_JPEG_EOF},
    };
    test::TempFolder folder;
    const std::string path = folder.path("damaged.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeAll(path, c.file);
        const test::LoadFailure failure = test::loadFailure(path);
        EXPECT_EQ(failure.message, c.message.empty() ? jpegError(c.code) : c.message);
        // At 4 bytes a pixel, 20000 x 20000 would need 1.6 GB. Staying below 8 MB in one request
        // means that the claimed size is not allocated before the data is found wanting.
        EXPECT_LT(failure.allocations.largest, std::size_t{8} << 20);
    }
}

TEST(JpegLoad, UnusualButCompleteFilesLoad) {
    const Bytes progressiveFile = writeRaw(
        40,
        24,
        3,
        JCS_RGB,
        [](int x, int, int c) { return static_cast<std::uint8_t>(c == 0 && x < 20 ? 255 : 0); },
        progressive);
    const struct {
        std::string name;
        Bytes file;
        engine::TColor pixel;
    } cases[] = {
        {"arithmetic_flat_1024_by_1024", flatGrey(1024, arithmetic), 128u * 0x010101u},
        {"progressive", progressiveFile, engine::clRed},
        {"comments_before_the_frame", paddedWithComments(flatGrey(16, {}), 70000), 128u * 0x010101u},
    };
    test::TempFolder folder;
    const std::string path = folder.path("unusual.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeAll(path, c.file);
        const Picture p = Picture::load(path);
        // Compares the three channels one by one at shifts 0, 8 and 16, since a tolerance on the
        // whole value would let a low channel carry into the next.
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_NEAR((p.pixels().pixel(2, 2) >> shift) & 0xFF, (c.pixel >> shift) & 0xFF, 3) << shift;
        }
    }
}

TEST(JpegLoad, TheLargestPictureIsRefusedJustBeyondItsPixels) {
    // 65500 x 8196 lies just within the largest picture (the header passes and the data cannot
    // hold it); 65500 x 8197 lies just beyond it and is refused for its size alone.
    const Bytes good = encoded(test::blocks(64, 48));
    test::TempFolder folder;
    const std::string path = folder.path("edge.jpg");
    // The two sizes have 536,838,000 and 536,903,500 pixels, so the limit lies between them. Both
    // sides fit the header's 16-bit fields.
    test::writeAll(path, withSize(good, 65500, 8196));
    EXPECT_EQ(test::loadFailure(path).message, jpegError(JWRN_JPEG_EOF));
    test::writeAll(path, withSize(good, 65500, 8197));
    const test::LoadFailure beyond = test::loadFailure(path);
    EXPECT_EQ(beyond.message, pictureTooLargeMessage(65500, 8197));
    EXPECT_LT(beyond.allocations.largest, std::size_t{8} << 20);
}

// A progressive grey file of exactly `scans` scans (at least 4): the DC coefficient in two steps,
// then the AC coefficients to one bit less in bands, then their last bit in bands.
Bytes withScans(int scans) {
    // libjpeg keeps only a pointer to the scan script. The configure lambda holds a share of the
    // vector, so the script lives until writeRaw has finished compressing.
    auto script = std::make_shared<std::vector<jpeg_scan_info>>();
    const auto add = [&](int ss, int se, int ah, int al) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = 1;
        scan.Ss = ss;
        scan.Se = se;
        scan.Ah = ah;
        scan.Al = al;
        script->push_back(scan);
    };
    add(0, 0, 0, 1);
    add(0, 0, 1, 0);
    // Two scans go to the DC coefficient and the rest is halved, an odd one going to the first
    // pass: 100 gives 49 and 49, 101 gives 50 and 49. Fewer than 4 would leave a pass without
    // bands, and more than 128 would need over 63 bands for 63 coefficients.
    const int refining = (scans - 2) / 2;
    const int first = scans - 2 - refining;
    for (const auto& [bands, ah, al] : {std::tuple{first, 0, 1}, std::tuple{refining, 1, 0}}) {
        for (int i = 0; i < bands; ++i) {
            // Splits coefficients 1 to 63 without gap or overlap, as each band starts one past the
            // previous end. With 49 bands, i = 2 covers 3 to 3 and i = 3 covers 4 to 5; the last
            // ends at 63.
            add(1 + i * 63 / bands, (i + 1) * 63 / bands, ah, al);
        }
    }
    return writeRaw(
        32,
        16,
        1,
        JCS_GRAYSCALE,
        [](int x, int y, int) { return static_cast<std::uint8_t>(x * 7 + y * 11); },
        [script](jpeg_compress_struct& info) {
            info.scan_info = script->data();
            info.num_scans = static_cast<int>(script->size());
        });
}

TEST(JpegLoad, AHundredScansLoadAndOneMoreIsRefusedBeforeAnyIsDecoded) {
    test::TempFolder folder;
    const std::string path = folder.path("scans.jpg");
    test::writeAll(path, withScans(100));
    Bitmap grey(32, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The mask repeats the wrap of the 8-bit cast in withScans: at x = 31, y = 15 the sum
            // 382 becomes 126.
            const auto v = static_cast<engine::TColor>((x * 7 + y * 11) & 0xFF);
            grey.setPixel(x, y, v | v << 8 | v << 16);
        }
    }
    EXPECT_LE(test::maxChannelDifference(Picture::load(path).pixels(), grey), 8) << "every scan was decoded";
    test::writeAll(path, withScans(101));
    const test::LoadFailure beyond = test::loadFailure(path);
    EXPECT_EQ(beyond.message, "JPEG image has too many scans: 101, and the most is 100");
    EXPECT_LT(beyond.allocations.total, std::size_t{1} << 20) << "no coefficients were allocated";
}

TEST(JpegLoad, BytesAfterTheEndMarkerAreIgnoredAndNotKept) {
    const Bytes good = encoded(test::blocks(64, 48));
    Bytes trailed = good;
    trailed.insert(trailed.end(), 100000, 0x5A);
    test::TempFolder folder;
    test::writeAll(folder.path("trailed.jpg"), trailed);
    const Picture p = Picture::load(folder.path("trailed.jpg"));
    EXPECT_TRUE(p.pixels() == decodeJpeg(good));
    p.save(folder.path("copy.jpg"));
    // Equality with the file before the 100000 bytes were added shows both that they were dropped
    // and that nothing was encoded again.
    EXPECT_EQ(test::readAll(folder.path("copy.jpg")), good) << "a save of its own kind writes the JPEG it holds";
}

// A segment of `marker` holding `body` (at most 65533 bytes).
Bytes segment(std::uint8_t marker, const Bytes& body) {
    Bytes out(4 + body.size());
    out[0] = 0xFF;
    out[1] = marker;
    // The stored length includes its own two bytes, which limits the body to 65533. A body of
    // 60000 gives 60002, stored as 0xEA, 0x62.
    out[2] = static_cast<std::uint8_t>((body.size() + 2) >> 8);
    out[3] = static_cast<std::uint8_t>(body.size() + 2);
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

Bytes inserted(const Bytes& file, std::size_t at, const Bytes& what) {
    Bytes out = file;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), what.begin(), what.end());
    return out;
}

// What a loaded JPEG may cost beside its pixels: what it keeps of its file, at most a quarter of
// them and the allowance, and the reading's buffers.
std::size_t loadBound(const Picture& p) {
    const auto pixels = static_cast<std::size_t>(p.width()) * static_cast<std::size_t>(p.height());
    // Pixels take 4 bytes each, so the quarter that may be kept is one byte a pixel: 16384 + 4096
    // bytes for 64 x 64, before the allowance and 2 MB for buffers.
    return pixels * 4 + pixels + static_cast<std::size_t>(kJpegKeptAllowance) + (std::size_t{2} << 20);
}

// A file small beside its picture is kept whole, camera data and comments included, and saved
// back byte for byte.
TEST(JpegLoad, AFileSmallBesideItsPictureIsKeptWhole) {
    const Bytes good = encoded(test::blocks(64, 48));
    const Bytes exif = segment(0xE1, Bytes(60000, 0x45));
    // The comment goes in first, at an offset measured in the unchanged file; inserting the 0xE1
    // segment earlier would shift the frame header. Offset 20 is just past the start marker (2
    // bytes) and JFIF's segment (18).
    const Bytes file = inserted(inserted(good, startOfFrame(good), segment(0xFE, Bytes(100, 'c'))), 20, exif);
    test::TempFolder folder;
    test::writeAll(folder.path("small.jpg"), file);
    const Picture p = Picture::load(folder.path("small.jpg"));
    p.save(folder.path("copy.jpg"));
    EXPECT_EQ(test::readAll(folder.path("copy.jpg")), file);
    p.save(folder.path("copy.own"));
    EXPECT_EQ(test::readAll(folder.path("copy.own")), file) << "a name of no kind gets the picture's own bytes";
}

// The file's comment and application segments are what it holds beyond the picture: 256 MB of
// them (a sparse file, a 64 x 64 picture after them) are not kept, yet a save writes the same
// compressed picture, with JFIF's segment, which says how its colours are stored.
TEST(JpegLoad, AQuarterGigabyteOfCommentsIsNotKeptAndTheSaveKeepsTheCompressedPicture) {
    const Bytes good = encoded(test::blocks(64, 64));
    const std::size_t sof = startOfFrame(good);
    const Bytes front = inserted(
        Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sof)), 20, segment(0xE1, Bytes(30000, 0x45)));
    const Bytes back(good.begin() + static_cast<std::ptrdiff_t>(sof), good.end());
    constexpr std::int64_t kSegment = 0x10001; // a comment of the most bytes one holds
    constexpr std::int64_t kComments = 4096;   // 256 MB
    test::TempFolder folder;
    const std::string path = folder.path("comments.jpg");
    test::writeAll(path, front);
    {
        // Opened without O_TRUNC, so the front part already written stays.
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::uint8_t header[] = {0xFF, 0xFE, 0xFF, 0xFF};
        const auto base = static_cast<off_t>(front.size());
        for (std::int64_t i = 0; i < kComments; ++i) {
            // Writes only the four header bytes of each comment. The gaps up to the next one read
            // as zeros and need no disk space where the file system supports sparse files.
            ASSERT_EQ(::pwrite(fd, header, sizeof header, base + i * kSegment), 4);
        }
        ASSERT_EQ(::pwrite(fd, back.data(), back.size(), base + kComments * kSegment),
                  static_cast<ssize_t>(back.size()));
        ::close(fd);
    }
    std::optional<Picture> p;
    // The total adds up all requests, freed or not, so reading the file piece by piece into new
    // buffers would exceed the bound just as one big read would.
    const test::AllocationReport cost = test::measureAllocations([&] { p = Picture::load(path); });
    EXPECT_TRUE(p->pixels() == decodeJpeg(good));
    EXPECT_LT(cost.total, loadBound(*p));
    p->save(folder.path("copy.jpg"));
    // The 0xE1 segment in the front part is gone as well, although it is small: the copy equals
    // the file before anything was inserted.
    EXPECT_EQ(test::readAll(folder.path("copy.jpg")), good);
}

// A file large beside its picture for anything but metadata (24 MB of repeated quantisation
// tables before a 64 x 64 picture) keeps nothing: a save in its own format encodes the pixels.
TEST(JpegLoad, AFileLargeBesideItsPictureKeepsNothingAndIsEncodedAfresh) {
    const Bytes good = encoded(test::blocks(64, 64));
    const std::size_t dqt = markerAt(good, 0xDB);
    const std::size_t dqtLength = (std::size_t{good[dqt + 2]} << 8) | good[dqt + 3];
    // Takes the whole segment, marker included, hence the 2 added to its length. Repeating it
    // before the original defines the same tables again, so the decoded pixels cannot change.
    const Bytes tables(good.begin() + static_cast<std::ptrdiff_t>(dqt),
                       good.begin() + static_cast<std::ptrdiff_t>(dqt + 2 + dqtLength));
    Bytes repeated;
    while (repeated.size() < (std::size_t{24} << 20)) {
        repeated.insert(repeated.end(), tables.begin(), tables.end());
    }
    test::TempFolder folder;
    const std::string path = folder.path("tables.jpg");
    test::writeAll(path, inserted(good, dqt, repeated));
    std::optional<Picture> p;
    const test::AllocationReport cost = test::measureAllocations([&] { p = Picture::load(path); });
    EXPECT_TRUE(p->pixels() == decodeJpeg(good)) << "the same tables, defined again and again";
    EXPECT_LT(cost.total, loadBound(*p));
    // Neither name can get the original bytes back, since none were kept; both copies must be new
    // JPEGs, and a size below 1 MB shows that the 24 MB of tables are gone.
    for (const char* name : {"copy.jpg", "copy.own"}) {
        SCOPED_TRACE(name);
        p->save(folder.path(name));
        const Bytes copy = test::readAll(folder.path(name));
        ASSERT_GT(copy.size(), 2u);
        EXPECT_EQ(copy[0], 0xFF);
        EXPECT_EQ(copy[1], 0xD8);
        EXPECT_LT(copy.size(), std::size_t{1} << 20);
        EXPECT_LE(test::maxChannelDifference(decodeJpeg(copy), p->pixels()), 40);
    }
}

TEST(JpegLoad, AHeaderBeforeGigabytesOfZerosIsRefusedAtOnce) {
    // A sparse file: 4 GB, of which only the first segments up to the frame header are written.
    const Bytes good = encoded(test::blocks(64, 48));
    test::TempFolder folder;
    const std::string path = folder.path("sparse.jpg");
    test::writeAll(path, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(markerAt(good, 0xDA))));
    // Extending with truncate fills the file with zeros up to 4 GB, so where the scan should start
    // there is no marker to find.
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{4} << 30), 0);
    const test::LoadFailure failure = test::loadFailure(path);
    EXPECT_EQ(failure.message, jpegError(JWRN_JPEG_EOF)) << "no marker in what libjpeg sees after the stray bytes";
    EXPECT_LT(failure.allocations.total, std::size_t{8} << 20) << "the file was not read";
    // On the same file a preview reports failure by a null result instead of an exception.
    EXPECT_TRUE(Picture::preview(path, 196).isNull());
}

TEST(JpegCodec, EncodingHandsTheFileToTheSinkInPieces) {
    // Different colours in all pixels compress poorly, so the output is long enough to need
    // several pieces.
    const Bitmap picture = test::patterned(400, 300);
    std::vector<std::size_t> pieces;
    Bytes file;
    EXPECT_TRUE(encodeJpeg(picture, [&](std::span<const std::uint8_t> s) {
        pieces.push_back(s.size());
        file.insert(file.end(), s.begin(), s.end());
        return true;
    }));
    ASSERT_GT(pieces.size(), 2u);
    EXPECT_LE(*std::max_element(pieces.begin(), pieces.end()), std::size_t{64} << 10);
    EXPECT_LE(test::maxChannelDifference(decodeJpeg(file), picture), 40);

    int calls = 0;
    // The first call returns true and the second false, so encoding must stop at two calls and
    // report false.
    EXPECT_FALSE(encodeJpeg(picture, [&](std::span<const std::uint8_t>) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2) << "nothing is handed over after a refusal";
    // An exception from the sink has to reach the caller with its own type and not be turned into
    // a false result.
    EXPECT_THROW(encodeJpeg(picture, [](std::span<const std::uint8_t>) -> bool { throw std::runtime_error("x"); }),
                 std::runtime_error);
}

} // namespace
} // namespace tessellon::platform
