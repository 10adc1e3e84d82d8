#pragma once

#include "engine/Bitmap.h"

#include <cstdlib>

namespace tessellon::fuzz {

// What every decoded picture must be: its memory the size its dimensions say, and every pixel in
// stored form (a zero high byte), readable from end to end. Aborts, which libFuzzer reports as a
// crash, otherwise.
inline void requireWellFormed(const engine::Bitmap& b) {
    if (b.width() < 0 || b.height() < 0 ||
        b.byteCount() != std::size_t(b.width()) * std::size_t(b.height()) * sizeof(engine::TColor)) {
        std::abort();
    }
    for (std::int32_t y = 0; y < b.height(); ++y) {
        for (std::int32_t x = 0; x < b.width(); ++x) {
            if ((b.pixel(x, y) & 0xFF000000u) != 0) {
                std::abort();
            }
        }
    }
}

} // namespace tessellon::fuzz
