/*
 * Turns a picture into a grey map, and a grey map into a depth picture with a matching set of
 * depths. greyFromColors reduces colours to luminance, shrinkGrey can make a smaller copy, and
 * quantiseGrey sends each grey through greyLevelOf to one of the levels from levelDepths.
 * applyLevelDepths writes such levels into the settings; they must come from the same
 * GreyDepthOptions as the picture, or its colours and the depth boxes will not belong together.
 */
#include "engine/GreyDepth.h"

#include "engine/Error.h"

#include <algorithm>
#include <string>

namespace tessellon::engine {

namespace {

constexpr std::uint32_t lumaOf(TColor c) {
    return luminance(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

constexpr bool brightnessAscends() {
    for (std::size_t i = 1; i < kLevelColorOrder.size(); ++i) {
        // Equal brightness fails too, so the order is strict.
        if (lumaOf(kDepthTable[kLevelColorOrder[i - 1]].color) >= lumaOf(kDepthTable[kLevelColorOrder[i]].color)) {
            return false;
        }
    }
    return true;
}
static_assert(brightnessAscends(), "kLevelColorOrder must list the depth colours darkest first");

// a / b rounded half away from zero, b > 0.
std::int64_t roundedQuotient(std::int64_t a, std::int64_t b) {
    // Integer division cuts towards zero, so the half must be added on the side away from zero: 5
    // / 2 gives 6 / 2 = 3 and -5 / 2 gives -(6 / 2) = -3, where (-5 + 1) / 2 would give -2.
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

void checkLevels(int levels) {
    if (levels < kMinGreyLevels || levels > kMaxGreyLevels) {
        throw Error(kLevelsRangeMessage);
    }
}

} // namespace

GreyImage greyFromColors(const Bitmap& bitmap) {
    GreyImage grey;
    grey.width = bitmap.width();
    grey.height = bitmap.height();
    grey.bits = 8;
    grey.levels.resize(static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height));
    for (std::int32_t y = 0; y < grey.height; ++y) {
        // The |= evaluates its right side whatever the flag already holds; a short-circuiting ||
        // would leave the rows after the first coloured one unconverted.
        grey.colour |=
            greyRowFromColors(bitmap.row(y),
                              grey.width,
                              grey.levels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(grey.width));
    }
    return grey;
}

bool greyRowFromColors(const TColor* colours, std::int32_t width, std::uint16_t* levels) {
    // luminance() in 32 bits (255 * 10000 + 5000 fits), without branches, so that the loop is one
    // the compiler can run several pixels at a time.
    std::uint32_t differ = 0;
    for (std::int32_t x = 0; x < width; ++x) {
        const TColor c = colours[x];
        const std::uint32_t r = c & 0xFF;
        const std::uint32_t g = (c >> 8) & 0xFF;
        const std::uint32_t b = (c >> 16) & 0xFF;
        // Stays 0 as long as each pixel has r == g == b; a differing bit, once set, lasts to the
        // end of the row.
        differ |= (r ^ g) | (r ^ b);
        // Must agree with luminance(). For (200, 100, 50): 425200 + 715200 + 36100 + 5000 =
        // 1181500, so 118.
        levels[x] = static_cast<std::uint16_t>((r * 2126u + g * 7152u + b * 722u + 5000u) / 10000u);
    }
    return differ != 0;
}

bool looksLikeDepthPicture(const Bitmap& picture) {
    const std::int32_t width = picture.width();
    const std::int32_t height = picture.height();
    if (width <= 0 || height <= 0) {
        return true;
    }
    // Columns and rows spread over the whole picture; a sample is enough to tell a depth picture
    // from a photo, and a picture of any size costs the same.
    const std::int32_t stepX = (width + kDepthColourSampleSide - 1) / kDepthColourSampleSide;
    // Rounded up, so at most 256 rows are sampled: a height of 256 gives step 1, 257 gives step 2
    // and 129 rows.
    const std::int32_t stepY = (height + kDepthColourSampleSide - 1) / kDepthColourSampleSide;
    std::int64_t samples = 0;
    std::int64_t otherColours = 0;
    for (std::int32_t y = 0; y < height; y += stepY) {
        const TColor* row = picture.row(y);
        for (std::int32_t x = 0; x < width; x += stepX) {
            const TColor colour = row[x];
            const bool depthColour = std::any_of(kDepthTable.begin(),
                                                 kDepthTable.end(),
                                                 [colour](const DepthColor& depth) { return depth.color == colour; });
            otherColours += depthColour ? 0 : 1;
            ++samples;
        }
    }
    // Of 100 samples, 9 in other colours pass (90 < 100) and 10 do not.
    return otherColours * kNotDepthColourShare < samples;
}

GreyImage shrinkGrey(const GreyImage& grey, std::int32_t maxWidth, std::int32_t maxHeight) {
    if (grey.width <= maxWidth && grey.height <= maxHeight) {
        return grey;
    }
    // One scale for both sides, so the shape stays.
    const double scale =
        std::min(static_cast<double>(maxWidth) / grey.width, static_cast<double>(maxHeight) / grey.height);
    GreyImage out;
    out.bits = grey.bits;
    out.width = std::max<std::int32_t>(1, static_cast<std::int32_t>(grey.width * scale));
    // A very flat picture would lose its height: 1000 x 2 into 100 x 100 has scale 0.1, and 0.2
    // rows cut to 0 are raised to 1.
    out.height = std::max<std::int32_t>(1, static_cast<std::int32_t>(grey.height * scale));
    out.levels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    std::size_t i = 0;
    for (std::int32_t y = 0; y < out.height; ++y) {
        // The centre of output row y in the source, with both sides doubled to stay in whole
        // numbers. Going from 10 rows to 4 picks rows 1, 3, 6 and 8. As 2y + 1 is less than twice
        // the output height, the result stays below the source height.
        const auto sy =
            static_cast<std::int32_t>((std::int64_t{y} * 2 + 1) * grey.height / (std::int64_t{out.height} * 2));
        for (std::int32_t x = 0; x < out.width; ++x) {
            const auto sx =
                static_cast<std::int32_t>((std::int64_t{x} * 2 + 1) * grey.width / (std::int64_t{out.width} * 2));
            out.levels[i++] = grey.level(sx, sy);
        }
    }
    return out;
}

int greyLevelOf(std::uint32_t grey, std::uint32_t maxLevel, int levels) {
    // round(g / max * (n - 1)), half up, in whole numbers: (2 g (n - 1) + max) / (2 max).
    const auto steps = static_cast<std::uint64_t>(levels - 1);
    // With 11 levels and a maximum of 255, grey 12 gives 495 / 510 = 0 and grey 13 gives 515 / 510
    // = 1.
    const std::uint64_t level = (2 * std::uint64_t{grey} * steps + maxLevel) / (2 * std::uint64_t{maxLevel});
    // Only a grey above maxLevel can pass the last level; it is held there.
    return static_cast<int>(std::min<std::uint64_t>(level, steps));
}

std::vector<LevelDepth> levelDepths(const GreyDepthOptions& options) {
    checkLevels(options.levels);
    const std::int64_t steps = options.levels - 1;
    const std::int64_t span = std::int64_t{options.nearDepth} - options.farDepth;
    std::vector<LevelDepth> out;
    out.reserve(static_cast<std::size_t>(options.levels));
    for (int k = 0; k < options.levels; ++k) {
        const std::int64_t nearness = options.whiteNear ? k : steps - k; // 0 far .. steps near
        const std::int64_t depth = roundedQuotient(options.farDepth * steps + span * nearness, steps);
        // At most 15 steps cover the 15 gaps between colours, so each level moves on by at least
        // one colour and no two levels share a depth box. With 11 levels, k = 3 gives 45 / 10,
        // rounded to 5, which is red.
        const auto colour = static_cast<std::size_t>(roundedQuotient(std::int64_t{k} * (kDepthCount - 1), steps));
        // Between two int32 values, so it fits.
        out.push_back({kLevelColorOrder[colour], static_cast<std::int32_t>(depth)});
    }
    return out;
}

std::optional<std::string> depthsBeyondPatternWidth(const GreyDepthOptions& options, std::int64_t patternWidth) {
    if (options.nearDepth < patternWidth && options.farDepth < patternWidth) {
        return std::nullopt;
    }
    std::string message = "The near depth (";
    message.append(std::to_string(options.nearDepth))
        .append(") and the far depth (")
        .append(std::to_string(options.farDepth))
        .append(") must both be less than the pattern width (")
        .append(std::to_string(patternWidth))
        .append(")");
    return message;
}

Bitmap quantiseGrey(const GreyImage& grey, const GreyDepthOptions& options) {
    // Throws on a bad number of levels before any table or bitmap is built.
    const std::vector<LevelDepth> levels = levelDepths(options);
    // Every grey value's colour, looked up once: at most 65536 entries.
    const std::uint32_t maxLevel = grey.maxLevel();
    std::vector<TColor> colourOf(std::size_t{maxLevel} + 1);
    for (std::uint32_t g = 0; g <= maxLevel; ++g) {
        colourOf[g] =
            kDepthTable[static_cast<std::size_t>(levels[greyLevelOf(g, maxLevel, options.levels)].depthIndex)].color;
    }
    Bitmap out(grey.width, grey.height);
    std::size_t i = 0;
    for (std::int32_t y = 0; y < grey.height; ++y) {
        TColor* row = out.row(y);
        for (std::int32_t x = 0; x < grey.width; ++x) {
            // An 8-bit image still stores 16-bit values, so one above 255 is held to the table's
            // last entry.
            row[x] = colourOf[std::min<std::uint32_t>(grey.levels[i++], maxLevel)];
        }
    }
    return out;
}

void applyLevelDepths(GenerationSettings& settings, const std::vector<LevelDepth>& levels) {
    for (const LevelDepth& level : levels) {
        // Goes through setText, so no bounds are applied and a box that already shows the number
        // notifies nobody.
        settings.setText(depthBox(level.depthIndex), std::to_string(level.depth));
    }
}

} // namespace tessellon::engine
