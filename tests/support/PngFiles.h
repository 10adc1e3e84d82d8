#pragma once

// PNG files of every kind, written by libpng with the choices a test needs: any colour type and
// depth, a palette, transparency, interlacing, the row filters and the size of the IDAT chunks.
// Tests that include it link libpng.

#include <png.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tessellon::testsupport {

struct PngLayout {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    // A tRNS chunk: for a palette, an alpha for each entry (entry i: 255 - 37 * i, at least 0);
    // for grey or RGB, the colour whose samples are all `key` is transparent.
    bool transparency = false;
    std::uint32_t key = 1;
    int filters = PNG_ALL_FILTERS; // libpng's choice among them, row by row
    std::size_t idatBytes = 8192;  // the largest IDAT chunk
    int level = 6;
    // A palette's entries (2^depth when empty: entry i is (17 i, 255 - 3 i, 101 i) mod 256).
    std::vector<std::array<std::uint8_t, 3>> palette;
};

// sample(x, y, channel): the value of a channel, below 2^depth (a palette index for a palette).
using PngSample = std::function<std::uint32_t(std::uint32_t x, std::uint32_t y, int channel)>;

inline std::vector<std::uint8_t> pngFile(const PngLayout& layout, const PngSample& sample) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test file");
    }
    png_set_write_fn(
        png,
        &out,
        [](png_structp p, png_bytep data, std::size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_compression_buffer_size(png, layout.idatBytes);
    png_set_compression_level(png, layout.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, layout.filters);
    png_set_IHDR(png,
                 info,
                 layout.width,
                 layout.height,
                 layout.depth,
                 layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    png_color_16 keyColour{};
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        const std::size_t entries = layout.palette.empty() ? std::size_t{1} << layout.depth : layout.palette.size();
        for (std::size_t i = 0; i < entries; ++i) {
            if (layout.palette.empty()) {
                palette.push_back({static_cast<png_byte>(17 * i),
                                   static_cast<png_byte>(255 - 3 * i),
                                   static_cast<png_byte>(101 * i)});
            } else {
                palette.push_back({layout.palette[i][0], layout.palette[i][1], layout.palette[i][2]});
            }
            alphas.push_back(static_cast<png_byte>(37 * i > 255 ? 0 : 255 - 37 * i));
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (layout.transparency) {
            png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
        }
    } else if (layout.transparency && (layout.colourType & PNG_COLOR_MASK_ALPHA) == 0) {
        const auto k = static_cast<png_uint_16>(layout.key);
        keyColour.gray = keyColour.red = keyColour.green = keyColour.blue = k;
        png_set_tRNS(png, info, nullptr, 0, &keyColour);
    }
    png_write_info(png, info);

    const int channels = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<std::vector<png_byte>> rows(layout.height, std::vector<png_byte>(rowBytes, 0));
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        std::size_t bit = 0;
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = sample(x, y, c) & ((1u << layout.depth) - 1);
                png_byte* at = rows[y].data() + bit / 8;
                if (layout.depth == 16) {
                    at[0] = static_cast<png_byte>(v >> 8);
                    at[1] = static_cast<png_byte>(v);
                } else if (layout.depth == 8) {
                    at[0] = static_cast<png_byte>(v);
                } else {
                    at[0] = static_cast<png_byte>(at[0] | (v << (8 - layout.depth - bit % 8)));
                }
                bit += static_cast<std::size_t>(layout.depth);
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) {
        pointers.push_back(row.data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace tessellon::testsupport
