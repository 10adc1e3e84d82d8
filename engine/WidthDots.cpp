/*
 * Paints two equal rectangles onto the picture row by row, stepping through both with one shared
 * column index. Columns where both lie outside the picture are clipped away before a row starts.
 * Events handled midway may change the picture, so its size and bitmap are fetched again
 * afterwards.
 */
#include "engine/WidthDots.h"

#include <algorithm>
#include <array>

namespace tessellon::engine {

namespace {

struct Columns {
    std::int64_t begin = 0; // values of i, [begin, end)
    std::int64_t end = 0;
    bool empty() const { return begin >= end; }
};

// The values of i in [0, dotWidth) for which left + i lies inside [0, width).
Columns insideColumns(std::int64_t left, std::int64_t dotWidth, std::int64_t width) {
    // With width 100 and dotWidth 8, left = -3 gives [3, 8) and left = 96 gives [0, 4).
    return {std::max<std::int64_t>(0, -left), std::min(dotWidth, width - left)};
}

} // namespace

bool drawWidthDots(RunHost& host, GenerationSettings& settings, std::optional<std::int64_t> separation) {
    const std::int64_t dotHeight = settings.spinValue(Box::DotHeight);
    const std::int64_t dotWidth = settings.spinValue(Box::DotWidth);
    PictureSize size = host.pictureSize();
    const std::int64_t x0 = separation
                                ? half(size.width) - half(*separation) - half(dotWidth)
                                : half(size.width) - half(settings.wholeNumber(Box::PatternWidth)) - half(dotWidth);
    // Adding the separation keeps odd values exact: 101 puts the edges 101 apart, while two halves
    // of a PatternWidth of 101 put them 100 apart.
    const std::int64_t x1 = separation
                                ? x0 + *separation
                                : half(settings.wholeNumber(Box::PatternWidth)) + half(size.width) - half(dotWidth);
    const TColor color = settings.widthDotColor();
    const std::int64_t top = settings.choice(Choice::DotPosition) == 1 ? size.height - 2 * dotHeight : 8;
    const std::int64_t end = top + dotHeight;

    Bitmap* picture = nullptr;
    for (std::int64_t y = std::max<std::int64_t>(top, 0); y < end; ++y) {
        if (y >= size.height) {
            break; // nothing below can be drawn, and only drawn rows process events
        }
        // The pairs with a pixel inside the picture: one or two runs of i, in increasing order.
        Columns a = insideColumns(x0, dotWidth, size.width);
        Columns b = insideColumns(x1, dotWidth, size.width);
        if (a.empty() || (!b.empty() && b.begin < a.begin)) {
            std::swap(a, b);
        }
        // Overlapping or touching runs merge so that no i is visited twice: [0, 5) and [3, 8)
        // become [0, 8).
        if (!b.empty() && b.begin <= a.end) {
            a.end = std::max(a.end, b.end);
            b = {};
        }
        for (const Columns& run : {a, b}) {
            for (std::int64_t i = run.begin; i < run.end; ++i) {
                if (picture == nullptr) {
                    picture = &host.pictureBitmap();
                }
                picture->setPixel(x0 + i, y, color);
                picture->setPixel(x1 + i, y, color);
                if (y % 50 == 0) {
                    host.processEvents();
                    // A handler may have replaced the bitmap, so it is fetched again for the next
                    // pair; the new size counts from the next row on.
                    picture = nullptr;
                    size = host.pictureSize();
                }
                if (!host.isEnabled(Item::Stop1)) {
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace tessellon::engine
