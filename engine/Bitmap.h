#pragma once

#include "engine/Color.h"

#include <cstddef>
#include <cstdint>
#include <memory>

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
//
// Memory: large pictures are allocated aligned to 2 MiB and offered to the kernel for transparent
// huge pages, so filling one costs a few dozen page faults instead of thousands. A moved-from
// bitmap is empty (0 x 0).
class Bitmap {
  public:
    // Pictures larger than this are refused: no depth picture or pattern a user works with comes
    // near it, and it keeps width * height * 4 far from overflowing anything.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 29;

    Bitmap() = default;
    // A picture of the given size filled with `fill` (white unless told). Negative sizes count as 0.
    // Throws Error when width * height exceeds kMaxPixels, std::bad_alloc when memory runs out.
    Bitmap(std::int32_t width, std::int32_t height, TColor fill = clWhite);

    // A picture of the given size whose pixels hold whatever the memory held: for a decoder that
    // writes every pixel in stored form before anyone reads one, so nothing is written twice.
    // The same checks and errors as the constructor.
    static Bitmap forOverwrite(std::int32_t width, std::int32_t height);

    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    ~Bitmap() = default;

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
        return m_pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
    }
    const TColor* row(std::int32_t y) const {
        return m_pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
    }
    TColor* data() { return m_pixels.get(); }
    const TColor* data() const { return m_pixels.get(); }
    std::size_t pixelCount() const { return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height); }
    std::size_t byteCount() const { return pixelCount() * sizeof(TColor); }

    // Replaces the picture by one of the given size filled with `fill` (the same checks as the
    // constructor). A failure leaves the old picture in place.
    void reset(std::int32_t width, std::int32_t height, TColor fill = clWhite);
    void fill(TColor c);

    friend bool operator==(const Bitmap& a, const Bitmap& b);

  private:
    // Frees pixel memory the way it was allocated.
    struct Release {
        bool aligned; // allocated with the huge-page alignment
        void operator()(TColor* p) const noexcept;
    };
    using Pixels = std::unique_ptr<TColor[], Release>;

    // Memory for width x height pixels, contents undefined. Throws as the constructor.
    static Pixels allocate(std::int32_t width, std::int32_t height);

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    Pixels m_pixels;
};

} // namespace tessellon::engine
