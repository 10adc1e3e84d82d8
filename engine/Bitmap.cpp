#include "engine/Bitmap.h"

#include "engine/Error.h"

#include <algorithm>
#include <string>

namespace tessellon::engine {

Bitmap::Bitmap(std::int32_t width, std::int32_t height, TColor fill) {
    reset(width, height, fill);
}

void Bitmap::reset(std::int32_t width, std::int32_t height, TColor fillColor) {
    const std::int32_t w = std::max<std::int32_t>(width, 0);
    const std::int32_t h = std::max<std::int32_t>(height, 0);
    const std::int64_t count = std::int64_t{w} * std::int64_t{h};
    if (count > kMaxPixels) {
        throw Error("Not enough memory for a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels");
    }
    // Allocate before touching the members, so a failure leaves the old picture in place.
    std::vector<TColor> pixels(static_cast<std::size_t>(count), stored(fillColor));
    m_pixels.swap(pixels);
    m_width = w;
    m_height = h;
}

void Bitmap::fill(TColor c) {
    std::fill(m_pixels.begin(), m_pixels.end(), stored(c));
}

} // namespace tessellon::engine
