#include "IoTestSupport.h"

#include "engine/Error.h"
#include "platform/io/JpegCodec.h"
#include "platform/io/Picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace tessellon::platform {
namespace {

using engine::Bitmap;
using test::Bytes;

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
               const std::function<std::uint8_t(int, int, int)>& sample) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width * components));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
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
    const Bytes file =
        writeRaw(16, 8, 1, JCS_GRAYSCALE, [](int x, int, int) { return static_cast<std::uint8_t>(x < 8 ? 40 : 200); });
    const Bitmap decoded = decodeJpeg(file);
    EXPECT_EQ(decoded.pixel(2, 3), 40u * 0x010101u);
    EXPECT_EQ(decoded.pixel(13, 3), 200u * 0x010101u);
}

TEST(JpegCodec, AdobeCmykFileGivesItsColours) {
    // Adobe's convention stores inverted inks: 255 is no ink. Left half cyan and yellow ink
    // (green), right half magenta ink only.
    const Bytes file = writeRaw(16, 8, 4, JCS_CMYK, [](int x, int, int c) {
        static constexpr std::uint8_t kLeft[] = {0, 255, 0, 255};
        static constexpr std::uint8_t kRight[] = {255, 0, 255, 255};
        return (x < 8 ? kLeft : kRight)[c];
    });
    const Bitmap decoded = decodeJpeg(file);
    EXPECT_EQ(decoded.pixel(2, 3), engine::clLime);
    EXPECT_EQ(decoded.pixel(13, 3), engine::clFuchsia);
}

std::size_t startOfFrame(const Bytes& file) {
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            return i;
        }
    }
    ADD_FAILURE() << "no SOF0 marker";
    return 0;
}

Bytes withSize(Bytes file, int width, int height) {
    const std::size_t sof = startOfFrame(file);
    file[sof + 5] = static_cast<std::uint8_t>(height >> 8);
    file[sof + 6] = static_cast<std::uint8_t>(height);
    file[sof + 7] = static_cast<std::uint8_t>(width >> 8);
    file[sof + 8] = static_cast<std::uint8_t>(width);
    return file;
}

std::string jpegError(int code) {
    return "JPEG error #" + std::to_string(code);
}

TEST(JpegLoad, DamagedFilesFailWithLibjpegsCodeAndNoHugeAllocation) {
    const Bytes good = encoded(test::blocks(64, 48));
    Bytes cutInScan(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3));
    Bytes cutInHeader(good.begin(), good.begin() + 40);
    Bytes notJpeg = {'B', 'M', 0, 0, 0, 0, 0, 0};
    struct Case {
        std::string name;
        Bytes file;
        int code;
    };
    const std::vector<Case> cases = {
        {"empty_file", {}, JERR_INPUT_EMPTY},
        {"not_a_jpeg", notJpeg, JERR_NO_SOI},
        {"cut_in_header", cutInHeader, JWRN_JPEG_EOF},
        {"cut_in_scan_data", cutInScan, JWRN_JPEG_EOF},
        {"20000_by_20000_in_a_small_file", withSize(good, 20000, 20000), JWRN_JPEG_EOF},
        {"60000_by_60000_beyond_the_largest_picture", withSize(good, 60000, 60000), JERR_IMAGE_TOO_BIG},
        {"zero_width", withSize(good, 0, 48), JERR_EMPTY_IMAGE},
    };
    test::TempFolder folder;
    const std::string path = folder.path("damaged.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeAll(path, c.file);
        const test::LoadFailure failure = test::loadFailure(path);
        EXPECT_EQ(failure.message, jpegError(c.code));
        EXPECT_LT(failure.allocations.largest, std::size_t{8} << 20);
    }
}

} // namespace
} // namespace tessellon::platform
