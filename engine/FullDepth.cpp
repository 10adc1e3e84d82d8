#include "engine/FullDepth.h"

#include "engine/Error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tessellon::engine {

namespace {

// The tests of the fast path below compare sums of a few doubles of magnitude up to a few
// hundred; this is far above their rounding and far below any depth difference that matters.
constexpr double kSafety = 1e-9;

// Subpixels a thread claims at once when rows are spread over threads: enough work to make the
// claim cheap, little enough to balance.
constexpr std::int64_t kSubpixelsPerClaim = std::int64_t{1} << 17;

// The pattern column of an unlinked pixel at x >= W: one that looks random, fixed by the pixel's
// place alone. The pixel's own column, x mod W, would repeat the pixel W to its left wherever that
// one still shows its pattern colour: beside a near object the far plane's repeat would show
// through where the object hides it, an echo of the background.
std::int64_t scatteredColumn(std::int64_t x, std::int64_t y, std::int64_t W) {
    std::uint64_t h = (static_cast<std::uint64_t>(y) << 32) ^ static_cast<std::uint64_t>(x);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<std::int64_t>(h % static_cast<std::uint64_t>(W));
}

const TColor* patternRowFor(const Bitmap& pattern, bool tile, std::int64_t y) {
    const std::int64_t h = pattern.height();
    const std::int64_t p = (tile && h >= 1) ? y % h : y;
    return (p < h && pattern.width() > 0) ? pattern.row(static_cast<std::int32_t>(p)) : nullptr;
}

} // namespace

// The working rows of one thread, kept between rows and passes.
struct FullDepthRenderer::Rows {
    std::vector<double> depth; // per subpixel, 0 far .. 1 near
    std::vector<std::int32_t> link;
    std::vector<double> ahead;  // per subpixel: the most the surface rises over the flattest line of sight, rightwards
    std::vector<double> behind; // the same leftwards
    std::vector<double> prefix; // the sliding maxima's blocks: maxima from each block's start
    std::vector<double> suffix; // and to each block's end
    std::vector<TColor> colour;

    void resize(std::size_t count) {
        if (depth.size() < count) {
            depth.resize(count);
            link.resize(count);
            ahead.resize(count);
            behind.resize(count);
            prefix.resize(count);
            suffix.resize(count);
            colour.resize(count);
        }
    }

    static Rows& ofThisThread() {
        thread_local Rows rows;
        return rows;
    }
};

std::optional<std::string> fullDepthProblem(const FullDepthOptions& options, std::int64_t patternWidth) {
    if (options.oversample < kMinOversample || options.oversample > kMaxOversample) {
        std::string message = "The oversampling (";
        message.append(std::to_string(options.oversample))
            .append(") must be from ")
            .append(std::to_string(kMinOversample))
            .append(" to ")
            .append(std::to_string(kMaxOversample));
        return message;
    }
    if (patternWidth < 2) {
        std::string message = "The pattern width (";
        message.append(std::to_string(patternWidth)).append(") must be at least 2 for full depth");
        return message;
    }
    if (options.nearDepth < 1 || options.nearDepth >= patternWidth) {
        std::string message = "The near depth (";
        message.append(std::to_string(options.nearDepth))
            .append(") must be from 1 to ")
            .append(std::to_string(patternWidth - 1))
            .append(", less than the pattern width (")
            .append(std::to_string(patternWidth))
            .append(")");
        return message;
    }
    return std::nullopt;
}

std::uint16_t nearness16(std::uint16_t level, int bits, const FullDepthOptions& options) {
    const std::uint32_t wide = bits == 16 ? level : std::uint32_t{static_cast<std::uint8_t>(level)} * 257u;
    // Black near, or cross-eyed viewing, turns the scale round; both together leave it.
    const bool inverted = options.whiteNear == options.crossEyed;
    return static_cast<std::uint16_t>(inverted ? 65535u - wide : wide);
}

double fullDepthSeparation(double g, std::int64_t W, std::int32_t nearDepth) {
    const double mu = 2.0 * nearDepth / static_cast<double>(W + nearDepth);
    const double E = 2.0 * static_cast<double>(W);
    return (1.0 - mu * g) * E / (2.0 - mu * g);
}

Bitmap greyPicture(const GreyImage& grey) {
    Bitmap out = Bitmap::forOverwrite(grey.width, grey.height);
    const int shift = grey.bits == 16 ? 8 : 0;
    std::size_t i = 0;
    for (std::int32_t y = 0; y < grey.height; ++y) {
        TColor* row = out.row(y);
        for (std::int32_t x = 0; x < grey.width; ++x) {
            const TColor v = (grey.levels[i++] >> shift) & 0xFFu;
            row[x] = v | (v << 8) | (v << 16);
        }
    }
    return out;
}

FullDepthRenderer::FullDepthRenderer(const FullDepthOptions& options, std::int64_t W)
    : m_options(options), m_W(W), m_K(options.oversample) {
    m_mu = 2.0 * options.nearDepth / static_cast<double>(W + options.nearDepth);
    m_eyes = 2.0 * static_cast<double>(W) * m_K;
    // A line of sight from depth z rises 2 (2 - mu z) / (mu E) per subpixel, the least at z = 1,
    // and runs at most (1 - z) mu E / (2 (2 - mu z)) subpixels before it leaves the depth range,
    // the most at z = 0: mu E / 4. Since mu < 1 (D < W), that is never beyond the point's own
    // pair of pixels, so every test stays inside the row.
    m_minSlope = 2.0 * (2.0 - m_mu) / (m_mu * m_eyes);
    m_maxPixelSlope = 4.0 / (m_mu * 2.0 * static_cast<double>(W)); // at z = 0, over a whole pixel
    m_maxReach = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(m_mu * m_eyes / 4.0)));
}

const std::vector<std::int32_t>& FullDepthRenderer::lastLinks() {
    return Rows::ofThisThread().link;
}

void FullDepthRenderer::fillDepth(const std::uint16_t* levels, int bits, std::int32_t width, Rows& rows) const {
    double* depth = rows.depth.data();
    if (m_K == 1) {
        for (std::int32_t x = 0; x < width; ++x) {
            depth[x] = nearness16(levels[x], bits, m_options) / 65535.0;
        }
        return;
    }
    // Subpixel k of pixel x has its centre at x + (2k + 1 - K) / 2K in units of pixels whose
    // centres lie at whole numbers; between two centres of one surface the depth runs linearly,
    // and beyond the outermost centres it stays. Two neighbours whose depths differ by more than
    // the steepest line of sight rises over a pixel are two surfaces, one before the other: the
    // depth steps at the border between them, where the map has its edge. A slope running through
    // such a step would give the edge pixels depths that neither surface has, and their subpixels,
    // hidden or linked at those depths, would blend the edge's pixels into colours that repeat
    // nowhere; a thin near object would lose its edges.
    const int K = m_K;
    const double edge = m_maxPixelSlope;
    auto between = [edge](double from, double to, double fraction) {
        return std::abs(to - from) <= edge ? from + (to - from) * fraction : from;
    };
    double previous = nearness16(levels[0], bits, m_options) / 65535.0;
    double current = previous;
    for (std::int32_t x = 0; x < width; ++x) {
        const double next = x + 1 < width ? nearness16(levels[x + 1], bits, m_options) / 65535.0 : current;
        double* sub = depth + static_cast<std::ptrdiff_t>(x) * K;
        for (int k = 0; k < K; ++k) {
            const int offset = 2 * k + 1 - K; // in units of 1 / 2K pixel
            sub[k] = offset < 0 ? between(current, previous, -offset / (2.0 * K))
                                : between(current, next, offset / (2.0 * K));
        }
        previous = current;
        current = next;
    }
}

bool FullDepthRenderer::hidden(const Rows& rows, std::int64_t count, std::int64_t i, double z) const {
    // Nothing rises above even the flattest line of sight within reach: seen by both eyes.
    if (rows.ahead[static_cast<std::size_t>(i)] < z - kSafety &&
        rows.behind[static_cast<std::size_t>(i)] < z - kSafety) {
        return false;
    }
    // The lines of sight from the point to the two eyes, a subpixel at a time, until they leave
    // the depth range: the point is hidden when the surface reaches either of them.
    const double* depth = rows.depth.data();
    const double slope = 2.0 * (2.0 - m_mu * z) / (m_mu * m_eyes);
    for (std::int64_t t = 1; i - t >= 0 && i + t < count; ++t) {
        const double zt = z + slope * static_cast<double>(t);
        if (depth[i - t] >= zt || depth[i + t] >= zt) {
            return true;
        }
        if (zt >= 1.0) {
            break;
        }
    }
    return false;
}

void FullDepthRenderer::link(std::int64_t count, Rows& rows) const {
    const double* depth = rows.depth.data();
    std::int32_t* same = rows.link.data();
    for (std::int64_t i = 0; i < count; ++i) {
        same[i] = static_cast<std::int32_t>(i);
    }

    // For the fast visibility test: ahead[i] = max over t = 1 .. reach of depth[i + t] - c t with
    // c the flattest slope, a sliding maximum of depth[j] - c j; behind[i] the same leftwards. A
    // line of sight rises at least c per subpixel, so a point below both is seen by both eyes.
    const std::int64_t reach = m_maxReach;
    const double c = m_minSlope;
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    // Both sliding maxima by blocks of `reach` values (van Herk, Gil and Werman): a window of that
    // length spans at most two blocks, so its maximum is that of the suffix maximum at its start
    // and the prefix maximum at its end, a few comparisons a subpixel without a branch to
    // mispredict. A window cut short by the row's end may take in a few values before its start
    // from the prefix maximum: a larger maximum only sends a point to the full test.
    double* prefix = rows.prefix.data();
    double* suffix = rows.suffix.data();
    auto blockMaxima = [&](auto value) {
        for (std::int64_t begin = 0; begin < count; begin += reach) {
            const std::int64_t end = std::min(count, begin + reach);
            double running = kNone;
            for (std::int64_t j = begin; j < end; ++j) {
                running = std::max(running, value(j));
                prefix[j] = running;
            }
            running = kNone;
            for (std::int64_t j = end - 1; j >= begin; --j) {
                running = std::max(running, value(j));
                suffix[j] = running;
            }
        }
    };
    blockMaxima([&](std::int64_t j) { return depth[j] - c * static_cast<double>(j); });
    for (std::int64_t i = 0; i + 1 < count; ++i) {
        const std::int64_t last = std::min(count - 1, i + reach);
        rows.ahead[static_cast<std::size_t>(i)] = std::max(suffix[i + 1], prefix[last]) + c * static_cast<double>(i);
    }
    rows.ahead[static_cast<std::size_t>(count - 1)] = kNone;
    blockMaxima([&](std::int64_t j) { return depth[j] + c * static_cast<double>(j); });
    rows.behind[0] = kNone;
    for (std::int64_t i = 1; i < count; ++i) {
        const std::int64_t first = std::max<std::int64_t>(0, i - reach);
        rows.behind[static_cast<std::size_t>(i)] = std::max(suffix[first], prefix[i - 1]) - c * static_cast<double>(i);
    }

    const double scale = m_eyes; // separations in subpixels: E counted in subpixels
    for (std::int64_t i = 0; i < count; ++i) {
        const double z = depth[i];
        // Rounded half up; the separation is never below 1.
        const auto s = static_cast<std::int64_t>((1.0 - m_mu * z) * scale / (2.0 - m_mu * z) + 0.5);
        std::int64_t left = i - s / 2;
        std::int64_t right = left + s;
        if (left < 0 || right >= count || hidden(rows, count, i, z)) {
            continue;
        }
        // Joins left and right, keeping every subpixel linked to at most one on its left and the
        // links of each chain in order, so that one pass from the left colours every chain.
        for (std::int64_t k = same[right]; k != right && k != left; k = same[right]) {
            if (k > left) {
                right = k;
            } else {
                same[right] = static_cast<std::int32_t>(left);
                right = left;
                left = k;
            }
        }
        same[right] = static_cast<std::int32_t>(left);
    }
}

void FullDepthRenderer::renderRow(const std::uint16_t* levels,
                                  int bits,
                                  std::int32_t width,
                                  std::int64_t y,
                                  const Bitmap& pattern,
                                  bool tile,
                                  TColor* out) const {
    if (width <= 0) {
        return;
    }
    const int K = m_K;
    const std::int64_t count = std::int64_t{width} * K;
    Rows& rows = Rows::ofThisThread();
    rows.resize(static_cast<std::size_t>(count));
    fillDepth(levels, bits, width, rows);
    link(count, rows);

    const TColor* patternRow = patternRowFor(pattern, tile, y);
    const std::int64_t patternWidth = patternRow != nullptr ? pattern.width() : 0;
    const std::int32_t* same = rows.link.data();
    TColor* colour = K == 1 ? out : rows.colour.data();
    // In the first W pixels its own pattern column, so a flat plane repeats the pattern exactly;
    // beyond, a scattered one.
    auto patternColour = [&](std::int64_t x) {
        const std::int64_t column = x < m_W ? x : scatteredColumn(x, y, m_W);
        return column < patternWidth ? Bitmap::stored(patternRow[column]) : clBlack;
    };
    if (K == 1) {
        for (std::int64_t x = 0; x < count; ++x) {
            colour[x] = same[x] != x ? colour[same[x]] : patternColour(x);
        }
        return;
    }
    // A pixel at a time, its subpixels from left to right; a linked one copies the one its link
    // leads to, on its left, coloured already. An unlinked one is free to take any colour: where
    // the pixel has linked ones too (the border of what an eye cannot see falls inside it), it
    // takes the colour of the linked one before it in the pixel, or of the first one after it
    // when that one's colour comes from further left, so that the pixel shows what is seen of
    // it rather than a blend with a dot that repeats nowhere. The others are a dot of the
    // pattern, one pixel wide.
    for (std::int64_t x = 0; x < width; ++x) {
        const std::int64_t first = x * K;
        const std::int64_t end = first + K;
        std::int64_t pending = first; // unlinked subpixels first .. pending - 1 wait for a colour
        bool seen = false;            // a linked subpixel came before in this pixel
        for (std::int64_t i = first; i < end; ++i) {
            if (same[i] == i) {
                if (seen) {
                    colour[i] = colour[i - 1];
                } else {
                    ++pending;
                }
                continue;
            }
            if (!seen && pending > first) {
                const TColor fill = same[i] < first ? colour[same[i]] : patternColour(x);
                std::fill(colour + first, colour + pending, fill);
            }
            colour[i] = colour[same[i]];
            seen = true;
        }
        if (!seen) {
            std::fill(colour + first, colour + end, patternColour(x));
        }
    }
    for (std::int32_t x = 0; x < width; ++x) {
        const TColor* sub = colour + static_cast<std::ptrdiff_t>(x) * K;
        std::uint32_t r = 0;
        std::uint32_t g = 0;
        std::uint32_t b = 0;
        for (int k = 0; k < K; ++k) {
            r += sub[k] & 0xFFu;
            g += (sub[k] >> 8) & 0xFFu;
            b += (sub[k] >> 16) & 0xFFu;
        }
        const auto half = static_cast<std::uint32_t>(K / 2);
        const auto n = static_cast<std::uint32_t>(K);
        out[x] = ((r + half) / n) | (((g + half) / n) << 8) | (((b + half) / n) << 16);
    }
}

FullDepthRows::FullDepthRows(const FullDepthMap& map, std::int64_t W, FrameState* frame)
    : RowRenderer(frame), m_map(map), m_renderer(map.options, W),
      m_row(static_cast<std::size_t>(std::max(map.grey.width, 0))) {}

bool FullDepthRows::hasRow(RunHost& host, std::int64_t y) {
    return y < m_map.grey.height && y < host.pictureSize().height;
}

RowRenderer::RowEnd FullDepthRows::renderRow(RunHost& host, GenerationSettings& /*settings*/, std::int64_t y) {
    if (m_map.grey.levels.empty()) {
        throw std::logic_error("a map without levels is rendered only through a picture stream");
    }
    Bitmap& picture = host.pictureBitmap();
    if (y >= picture.height()) {
        return RowEnd::Ended;
    }
    const auto yy = static_cast<std::int32_t>(y);
    m_renderer.renderRow(m_map.grey, yy, host.patternBitmap(), host.isChecked(Item::TilePattern1), m_row.data());
    std::copy_n(m_row.data(), std::min(m_map.grey.width, picture.width()), picture.row(yy));
    return RowEnd::Done;
}

std::int64_t FullDepthRows::rowsPerClaim(std::int64_t width) const {
    return kSubpixelsPerClaim / std::max<std::int64_t>(width * m_renderer.oversample(), 1);
}

void FullDepthRows::renderBlock(const RowBlock& block, const Bitmap& pattern, bool tile) const {
    const GreyImage& grey = m_map.grey;
    for (std::int64_t i = 0; i < block.count; ++i) {
        TColor* out = block.pixels + i * block.stride;
        if (block.levels != nullptr) {
            m_renderer.renderRow(
                block.levels + i * block.levelStride, block.bits, block.width, block.firstRow + i, pattern, tile, out);
        } else {
            m_renderer.renderRow(grey, static_cast<std::int32_t>(block.firstRow + i), pattern, tile, out);
        }
    }
}

bool renderFullDepth(RunHost& host,
                     GenerationSettings& settings,
                     const FullDepthMap& map,
                     std::int32_t patternWidth,
                     const PassOptions& options) {
    FullDepthRows rows(map, patternWidth);
    return runRowPass(host, settings, rows, options);
}

} // namespace tessellon::engine
