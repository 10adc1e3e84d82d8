/*
 * Fills the host's pattern bitmap with randomly drawn palette colours and returns the width used,
 * or nothing when a yield point reports a stop. The shorter overload reads the width from the
 * settings and hands over to the longer one, which replaces the bitmap before it gathers the
 * colours and seeds the generator. Each row is cut into stretches that end at yield positions, so
 * the inner pixel loops need no yield test.
 */
#include "engine/RandomPattern.h"

#include "engine/Error.h"
#include "engine/Progress.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string>

namespace tessellon::engine {

std::uint32_t systemClockSeconds() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

std::optional<std::int32_t> generateRandomPattern(RunHost& host, GenerationSettings& settings, const Clock& clock) {
    return generateRandomPattern(host, settings, settings.truncatedReal(Box::PatternWidth), clock);
}

std::optional<std::int32_t>
generateRandomPattern(RunHost& host, GenerationSettings& settings, std::int32_t W, const Clock& clock) {
    const std::int32_t H = host.pictureSize().height;
    host.replacePattern(W, H);

    const PatternPalette palette = settings.buildPatternPalette();
    if (palette.size == 0) {
        throw Error(std::string(kNoPatternColoursMessage));
    }
    // The values a pixel write stores, so the loop writes rows directly.
    std::array<TColor, 25> colors{};
    for (int i = 0; i < palette.size; ++i) {
        colors[i] = Bitmap::stored(palette.colors[i]);
    }
    const DrawModulo pick(static_cast<std::uint32_t>(palette.size));

    RandomGenerator generator;
    generator.seedRandomFromClock(clock);

    const bool interactive = host.interactive();
    const std::int64_t rows = std::max<std::int32_t>(H, 0);
    ProgressReporter progress(host, StatusBar::Pattern);
    PictureSize size = host.pictureSize();
    Bitmap* pattern = nullptr;
    // Events handled in a yield may replace the pattern or resize the picture, so the cached
    // pointer must not outlive it. W and the progress total stay fixed.
    auto afterYield = [&] {
        size = host.pictureSize();
        pattern = nullptr;
    };

    for (std::int64_t y = 0; y < size.height; ++y) {
        progress.report(y, rows);
        std::int64_t x = 0;
        while (x < W) {
            if (pattern == nullptr) {
                pattern = &host.patternBitmap();
            }
            const std::int64_t cadence = settings.patternRefreshXs();
            // Rounds x up to a multiple of the cadence, never 0: with a cadence of 100, x = 0
            // gives 100 and x = 101 gives 200.
            const std::int64_t yieldAt = (std::max<std::int64_t>(x, 1) + cadence - 1) / cadence * cadence;
            const std::int64_t last = std::min<std::int64_t>(yieldAt, W - 1);
            // Pixels outside the pattern (one replaced during a yield) still take their draw.
            std::int64_t writable = x;
            TColor* row = nullptr;
            if (y < pattern->height()) {
                row = pattern->row(static_cast<std::int32_t>(y));
                writable = std::min<std::int64_t>(last + 1, pattern->width());
            }
            for (; x < writable; ++x) {
                row[x] = colors[pick(generator.nextRandom())];
            }
            // Skipping these draws would shift the random sequence for every later pixel.
            for (; x <= last; ++x) {
                generator.nextRandom();
            }
            // False when the row ends before the yield position.
            if (last == yieldAt && interactive) {
                if (!yieldPoint(host)) {
                    return std::nullopt;
                }
                afterYield();
            }
        }
        const std::int64_t lineCadence = settings.patternRefreshLines();
        // Unlike pixel 0, row 0 does yield.
        if (y % lineCadence == 0 && interactive) {
            if (!yieldPoint(host)) {
                return std::nullopt;
            }
            afterYield();
        }
    }
    host.setStatusText(StatusBar::Pattern, 0, "100% Complete");
    return W;
}

} // namespace tessellon::engine
