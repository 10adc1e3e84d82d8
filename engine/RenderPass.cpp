#include "engine/RenderPass.h"

#include "engine/Animation.h"

#include "engine/Error.h"
#include "engine/Progress.h"

#include <algorithm>

namespace tessellon::engine {

constexpr bool DepthLookup::hashIsPerfect() {
    std::array<bool, std::size_t{1} << kSlotBits> used{};
    for (const DepthColor& entry : kDepthTable) {
        const std::uint32_t slot = slotOf(entry.color);
        if (used[slot]) {
            return false;
        }
        used[slot] = true;
    }
    return true;
}

DepthLookup::DepthLookup(const DepthValues& depths) {
    static_assert(hashIsPerfect(), "two depth colours share a slot: pick another hash factor");
    m_slots.fill({kInvalidColor, 0});
    for (std::size_t i = 0; i < kDepthTable.size(); ++i) {
        m_slots[slotOf(kDepthTable[i].color)] = {kDepthTable[i].color, depths[i]};
        m_minDepth = std::min(m_minDepth, depths[i]);
        m_maxDepth = std::max(m_maxDepth, depths[i]);
    }
}

namespace {

using RowView = StereogramRows::View;

// The source of the pixel written at x, for the depth d found at x + 1. Reads that fall outside
// the picture or the pattern give black: they would read kInvalidColor, which is stored as black.
// Returns false when the pixel needs the pattern and the pattern has not been looked up yet.
inline bool sourcePixel(const RowView& v, std::int64_t x, std::int64_t d, std::int64_t W, TColor& out) {
    const std::int64_t s = x + d; // 64-bit: x + d cannot overflow
    if (s >= W) {
        const auto k = static_cast<std::uint64_t>(s - W); // never negative here
        out = k < static_cast<std::uint64_t>(v.width) ? v.row[k] : clBlack;
        return true;
    }
    if (!v.patternKnown) {
        return false;
    }
    out = static_cast<std::uint64_t>(s) < v.patternWidth ? v.pattern[s] : clBlack;
    return true;
}

// Pixels x .. last of a row in which every pixel copies from the row itself (x + d >= W for any
// d) and looks up its right neighbour inside the picture. This is where nearly all of a picture
// is rendered. Runs of one colour are the rule in a depth picture, so a colour is looked up only
// when it changes.
//
// With kInside, every source x + d - W is known to lie in 0 .. x: the pixels of a run then copy
// from one distance back, W - d, a block of at most that many pixels at a time. The run's extent
// is found first, from the right neighbours, which the copy has not reached yet.
template <bool kInside>
void copySpan(
    TColor* row, std::int64_t width, const DepthLookup& depths, std::int64_t W, std::int64_t x, std::int64_t last) {
    if constexpr (kInside) {
        while (x <= last) {
            const TColor colour = row[x + 1];
            std::int64_t end = x;
            while (end < last && row[end + 2] == colour) {
                ++end;
            }
            const std::int64_t distance = W - depths.depthForColor(colour);
            if (distance == 0) {
                x = end + 1; // each pixel keeps its own colour
                continue;
            }
            while (x <= end) {
                const std::int64_t n = std::min(distance, end - x + 1);
                TColor* __restrict to = row + x;
                const TColor* __restrict from = row + x - distance; // ends where `to` begins, at the latest
                for (std::int64_t i = 0; i < n; ++i) {
                    to[i] = from[i];
                }
                x += n;
            }
        }
    } else {
        TColor colour = row[x + 1];
        std::int64_t shift = depths.depthForColor(colour) - W;
        for (; x <= last; ++x) {
            const TColor next = row[x + 1];
            if (next != colour) {
                colour = next;
                shift = depths.depthForColor(colour) - W;
            }
            const std::int64_t k = x + shift;
            row[x] = static_cast<std::uint64_t>(k) < static_cast<std::uint64_t>(width) ? row[k] : clBlack;
        }
    }
}

// Renders pixels x .. last (last < v.width) of one row. Returns last + 1, or the first pixel that
// needs a pattern lookup, which the caller does before it calls again.
std::int64_t
renderSpan(const RowView& v, const DepthLookup& depths, std::int64_t W, std::int64_t x, std::int64_t last) {
    TColor* const row = v.row;
    // Every pixel but the last column looks up its right neighbour inside the picture.
    const std::int64_t interiorLast = std::min(last, v.width - 2);
    // From here on x + d >= W whatever the depth: no pixel reads the pattern.
    const std::int64_t copyFrom = W - depths.minDepth();
    for (const std::int64_t generalLast = std::min(interiorLast, copyFrom - 1); x <= generalLast; ++x) {
        TColor out;
        if (!sourcePixel(v, x, depths.depthForColor(row[x + 1]), W, out)) [[unlikely]] {
            return x;
        }
        row[x] = out;
    }
    if (x <= interiorLast) {
        if (depths.maxDepth() <= W) {
            copySpan<true>(row, v.width, depths, W, x, interiorLast);
        } else {
            copySpan<false>(row, v.width, depths, W, x, interiorLast);
        }
        x = interiorLast + 1;
    }
    if (x <= last) {
        // The last column looks up a pixel outside the picture: depth 0.
        TColor out;
        if (!sourcePixel(v, x, 0, W, out)) {
            return x;
        }
        row[x] = out;
        ++x;
    }
    return x;
}

void lookUpPatternRow(RowView& v, const Bitmap& pattern, bool tile, std::int64_t y) {
    const std::int64_t h = pattern.height();
    const std::int64_t p = (tile && h >= 1) ? y % h : y;
    if (p < h && pattern.width() > 0) {
        v.pattern = pattern.row(static_cast<std::int32_t>(p));
        v.patternWidth = static_cast<std::uint64_t>(pattern.width());
    } else {
        v.pattern = nullptr;
        v.patternWidth = 0;
    }
    v.patternKnown = true;
}

// The first pixel position at or after `x` after which the pass yields: a multiple of the
// cadence, never 0.
std::int64_t nextYieldPosition(std::int64_t x, std::int64_t cadence) {
    const std::int64_t from = std::max<std::int64_t>(x, 1);
    return (from + cadence - 1) / cadence * cadence;
}

// Rows a thread claims at once: enough pixels to make the claim cheap, few enough to balance.
constexpr std::int64_t kPixelsPerClaim = std::int64_t{1} << 15;

} // namespace

void renderRows(TColor* rows,
                std::ptrdiff_t stride,
                std::int32_t width,
                std::int64_t firstRow,
                std::int64_t count,
                const Bitmap& pattern,
                bool tile,
                const DepthLookup& depths,
                std::int64_t W) {
    for (std::int64_t i = 0; i < count; ++i) {
        RowView v;
        v.row = rows + i * stride;
        v.width = width;
        lookUpPatternRow(v, pattern, tile, firstRow + i);
        renderSpan(v, depths, W, 0, std::int64_t{width} - 1);
    }
}

StereogramRows::StereogramRows(RunHost& host, const DepthLookup& depths, std::int64_t W, FrameState* frame)
    : RowRenderer(frame), m_depths(depths), m_W(W), m_interactive(host.interactive()), m_size(host.pictureSize()) {
    auto* animation = dynamic_cast<AnimationState*>(frame);
    if (animation != nullptr && animation->carriesDots() && animatesDepths(m_depths, W)) {
        m_animation = animation;
    }
}

bool StereogramRows::hasRow(RunHost& /*host*/, std::int64_t y) {
    return y < m_size.height;
}

void StereogramRows::afterYield(RunHost& host) {
    // After a yield anything may have changed: the picture, the pattern, their sizes, the ticks.
    m_size = host.pictureSize();
    m_picture = nullptr;
    m_view.patternKnown = false;
}

RowRenderer::RowEnd StereogramRows::renderRow(RunHost& host, GenerationSettings& settings, std::int64_t y) {
    if (m_animation != nullptr && y < m_animation->rows()) {
        Bitmap& picture = host.pictureBitmap();
        if (y < picture.height()) {
            renderAnimatedRow(
                *m_animation, picture.row(static_cast<std::int32_t>(y)), picture.width(), y, m_depths, m_W);
        }
        return RowEnd::Done;
    }
    std::int64_t x = 0;
    m_view.patternKnown = false; // the pattern row depends on y
    while (x < m_size.width) {
        if (m_picture == nullptr) {
            m_picture = &host.pictureBitmap();
            // The bitmap's own size bounds every access, should a host report another one.
            m_size = {m_picture->width(), m_picture->height()};
            if (x >= m_size.width || y >= m_size.height) {
                break;
            }
        }
        m_view.row = m_picture->row(static_cast<std::int32_t>(y));
        m_view.width = m_size.width;
        const std::int64_t yieldAt = nextYieldPosition(x, settings.refreshXs());
        const std::int64_t last = std::min<std::int64_t>(yieldAt, m_size.width - 1);
        while ((x = renderSpan(m_view, m_depths, m_W, x, last)) <= last) {
            lookUpPatternRow(m_view, host.patternBitmap(), host.isChecked(Item::TilePattern1), y);
        }
        if (last == yieldAt && m_interactive) {
            if (!yieldPoint(host)) {
                return RowEnd::Stopped;
            }
            afterYield(host);
        }
    }
    return RowEnd::Done;
}

std::int64_t StereogramRows::rowsPerClaim(std::int64_t width) const {
    return kPixelsPerClaim / std::max<std::int64_t>(width, 1);
}

void StereogramRows::renderBlock(const RowBlock& block, const Bitmap& pattern, bool tile) const {
    if (m_animation != nullptr && block.firstRow + block.count <= m_animation->rows()) {
        for (std::int64_t i = 0; i < block.count; ++i) {
            renderAnimatedRow(
                *m_animation, block.pixels + i * block.stride, block.width, block.firstRow + i, m_depths, m_W);
        }
        return;
    }
    renderRows(block.pixels, block.stride, block.width, block.firstRow, block.count, pattern, tile, m_depths, m_W);
}

bool renderStereogram(RunHost& host,
                      GenerationSettings& settings,
                      const DepthLookup& depths,
                      std::int32_t patternWidth,
                      const PassOptions& options) {
    StereogramRows rows(host, depths, patternWidth);
    return runRowPass(host, settings, rows, options);
}

} // namespace tessellon::engine
