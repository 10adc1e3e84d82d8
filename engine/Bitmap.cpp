#include "engine/Bitmap.h"

#include "engine/Error.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessellon::engine {

namespace {

// From this size on, pixel memory is aligned to whole huge pages and advised for them: a 64 MB
// picture then faults in 32 pages instead of 16,384. Smaller pictures gain nothing from it, and
// the alignment would waste up to a huge page of address space on each.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugePageThreshold = 2 * kHugePage;

} // namespace

void Bitmap::Release::operator()(TColor* p) const noexcept {
    if (aligned) {
        ::operator delete (p, std::align_val_t{kHugePage});
    } else {
        ::operator delete(p);
    }
}

Bitmap::Pixels Bitmap::allocate(std::int32_t width, std::int32_t height) {
    const std::int64_t count = std::int64_t{width} * std::int64_t{height};
    if (count > kMaxPixels) {
        throw Error("Not enough memory for a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels");
    }
    if (count <= 0) {
        return Pixels();
    }
    const auto bytes = static_cast<std::size_t>(count) * sizeof(TColor);
    if (bytes < kHugePageThreshold) {
        return Pixels(static_cast<TColor*>(::operator new(bytes)), Release{false});
    }
    void* p = ::operator new (bytes, std::align_val_t{kHugePage});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advice only: where huge pages are off or unavailable the memory works as any other.
    ::madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
    return Pixels(static_cast<TColor*>(p), Release{true});
}

Bitmap::Bitmap(std::int32_t width, std::int32_t height, TColor fill) {
    reset(width, height, fill);
}

Bitmap Bitmap::forOverwrite(std::int32_t width, std::int32_t height) {
    Bitmap b;
    const std::int32_t w = std::max<std::int32_t>(width, 0);
    const std::int32_t h = std::max<std::int32_t>(height, 0);
    b.m_pixels = allocate(w, h);
    b.m_width = w;
    b.m_height = h;
    return b;
}

Bitmap::Bitmap(const Bitmap& other)
    : m_width(other.m_width), m_height(other.m_height), m_pixels(allocate(other.m_width, other.m_height)) {
    if (other.m_pixels) {
        std::memcpy(m_pixels.get(), other.m_pixels.get(), other.byteCount());
    }
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this != &other) {
        Bitmap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : m_width(std::exchange(other.m_width, 0)), m_height(std::exchange(other.m_height, 0)),
      m_pixels(std::move(other.m_pixels)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        m_pixels = std::move(other.m_pixels);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
    }
    return *this;
}

void Bitmap::reset(std::int32_t width, std::int32_t height, TColor fillColor) {
    // Allocate before touching the members, so a failure leaves the old picture in place.
    Bitmap fresh = forOverwrite(width, height);
    fresh.fill(fillColor);
    *this = std::move(fresh);
}

void Bitmap::fill(TColor c) {
    std::fill(m_pixels.get(), m_pixels.get() + pixelCount(), stored(c));
}

bool operator==(const Bitmap& a, const Bitmap& b) {
    return a.m_width == b.m_width && a.m_height == b.m_height &&
           (a.byteCount() == 0 || std::memcmp(a.m_pixels.get(), b.m_pixels.get(), a.byteCount()) == 0);
}

} // namespace tessellon::engine
