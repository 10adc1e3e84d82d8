#pragma once

#include "engine/Color.h"

#include <cstdint>
#include <vector>

namespace tessellon::engine {

// A picture held as width x height TColor values, row after row from the top, with no padding.
// The memory layout is byte for byte that of QImage::Format_RGBX8888 on a little-endian machine
// (R, G, B, X), so a window can paint it without copying.
//
// Pixel semantics:
//   - pixel() outside the picture gives kInvalidColor (0xFFFFFFFF);
//   - setPixel() outside the picture does nothing;
//   - setPixel() stores kInvalidColor as black and any other value as its low three bytes, so a
//     pixel read back always has a zero high byte.
class Bitmap {
  public:
    // Pictures larger than this are refused: no depth picture or pattern a user works with comes
    // near it, and it keeps width * height * 4 far from overflowing anything.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 29;

    Bitmap() = default;
    // A white picture of the given size. Negative sizes count as 0.
    // Throws Error when width * height exceeds kMaxPixels.
    Bitmap(std::int32_t width, std::int32_t height, TColor fill = clWhite);

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    bool empty() const { return m_width == 0 || m_height == 0; }

    TColor pixel(std::int64_t x, std::int64_t y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
            return kInvalidColor;
        }
        return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
    }

    void setPixel(std::int64_t x, std::int64_t y, TColor c) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
            return;
        }
        m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] =
            stored(c);
    }

    // The value a pixel write actually stores for c.
    static constexpr TColor stored(TColor c) { return c == kInvalidColor ? clBlack : (c & 0x00FFFFFFu); }

    // Raw rows for the hot loops and for painting. Values written here must already be in stored form.
    TColor* row(std::int32_t y) {
        return m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
    }
    const TColor* row(std::int32_t y) const {
        return m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
    }
    TColor* data() { return m_pixels.data(); }
    const TColor* data() const { return m_pixels.data(); }
    std::size_t byteCount() const { return m_pixels.size() * sizeof(TColor); }

    // Replaces the picture by a white one of the given size (the same checks as the constructor).
    void reset(std::int32_t width, std::int32_t height, TColor fill = clWhite);
    void fill(TColor c);

    friend bool operator==(const Bitmap& a, const Bitmap& b) {
        return a.m_width == b.m_width && a.m_height == b.m_height && a.m_pixels == b.m_pixels;
    }

  private:
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<TColor> m_pixels;
};

} // namespace tessellon::engine
