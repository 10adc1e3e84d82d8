#pragma once

// Small picture files that once made the readers allocate gigabytes, take seconds or load with
// invented colours (tests/data/damaged), and the message each must end in instead.

#include <array>
#include <string_view>

namespace tessellon::testsupport {

struct DamagedPicture {
    std::string_view file; // in tests/data/damaged
    std::string_view message;
};

inline constexpr std::array<DamagedPicture, 8> kDamagedPictures{{
    {"bmp_rle8_23170x23170_only_end_of_bitmap.bmp", "Bitmap image is not valid"},
    {"bmp_rle8_wider_than_its_9k_stream_holds.bmp", "Bitmap image is not valid"},
    {"bmp_rle4_2097279x64_in_252_bytes.bmp", "Bitmap image is not valid"},
    {"bmp_rle8_127x2752576_in_1844_bytes.bmp", "Bitmap image is not valid"},
    {"jpeg_scan_cut_then_end_marker.jpg", "JPEG error #117"},    // premature end of data segment
    {"jpeg_scan_cut_without_end_marker.jpg", "JPEG error #120"}, // premature end of file
    {"jpeg_400x400_claimed_by_313_bytes.jpg", "JPEG error #120"},
    {"jpeg_arithmetic_23170x23170_in_313_bytes.jpg", "JPEG error #120"},
}};

} // namespace tessellon::testsupport
