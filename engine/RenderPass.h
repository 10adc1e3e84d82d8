#pragma once

#include "engine/Color.h"
#include "engine/GenerationSettings.h"
#include "engine/RunHost.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessellon::engine {

// The depths captured at the start of a run, laid out for the per-pixel lookup.
//
// depthForColor compares the whole 32-bit colour with the sixteen depth colours: a match gives
// that colour's captured depth, anything else (another colour, a colour with a non-zero high
// byte, kInvalidColor) gives 0. It is a multiply, a shift and one table probe: the sixteen
// colours hash to sixteen distinct slots of a 32-slot table, and the probe confirms the colour.
class DepthLookup {
  public:
    // `depths` is indexed like kDepthTable (GenerationSettings::captureDepths()).
    explicit DepthLookup(const DepthValues& depths);

    std::int32_t depthForColor(TColor c) const {
        const Slot& slot = m_slots[slotOf(c)];
        return slot.color == c ? slot.depth : 0;
    }

    // The smallest and the largest depth any colour can have (0 included: the other colours).
    std::int32_t minDepth() const { return m_minDepth; }
    std::int32_t maxDepth() const { return m_maxDepth; }

  private:
    static constexpr int kSlotBits = 5;
    static constexpr std::uint32_t kHashFactor = 0xA4F3CCB5u;
    static constexpr std::uint32_t slotOf(TColor c) { return (c * kHashFactor) >> (32 - kSlotBits); }
    static constexpr bool hashIsPerfect();

    struct Slot {
        TColor color; // kInvalidColor in a free slot: it looks up as 0 whichever slot it lands in
        std::int32_t depth;
    };
    std::array<Slot, std::size_t{1} << kSlotBits> m_slots;
    std::int32_t m_minDepth = 0;
    std::int32_t m_maxDepth = 0;
};

// How the pass may use the machine when nothing can happen at a yield.
struct PassOptions {
    // Threads that render rows when the host is not interactive; 0 means one per core.
    unsigned threads = 0;
};

// Rows firstRow .. firstRow + count - 1 of a picture `width` pixels wide, rendered exactly as the
// pass renders them when nothing yields, but held wherever the caller keeps them: row
// firstRow + i at rows + i * stride (stride in pixels). Each row reads only itself and its
// pattern row, so a renderer may hold a band of the picture at a time and go in any row order.
// The pattern must have pixel access; `tile` is TilePattern1's check.
void renderRows(TColor* rows,
                std::ptrdiff_t stride,
                std::int32_t width,
                std::int64_t firstRow,
                std::int64_t count,
                const Bitmap& pattern,
                bool tile,
                const DepthLookup& depths,
                std::int64_t W);

// The render pass (RenderStereogram): rewrites the picture of Image1 in place, top row first and
// left to right, into the stereogram for the captured depths and the pattern width W.
//
// For pixel (x, y): d is the depth of picture pixel (x + 1, y) (0 in the last column); if
// x + d >= W the pixel takes picture pixel (x + d - W, y), which left of x is already rendered;
// otherwise it takes pattern pixel (x + d, p) with p = y mod pattern height when TilePattern1 is
// checked (and the pattern has rows), else y. Reads outside a picture give black.
//
// Reads from the host: the picture size at every loop test (re-read after each yield), the
// bitmaps at their first pixel access after a yield, TilePattern1 and the pattern at the first
// pattern read after a yield. Reads from the settings: RefreshXs (spin value rule) after every
// pixel, RefreshLines (whole number rule) at the end of every row. Shows the progress of each
// row on panel 0 of the main status bar (only when the percentage changes) and repaints it.
//
// An interactive host gets a yield point (yieldPoint) after pixel x when x != 0 and x is a
// multiple of RefreshXs, and after row y when y is a multiple of RefreshLines. A host that is
// not interactive gets no yields, and rows after the first are then spread over
// `options.threads` threads; host calls stay on the calling thread.
//
// Returns true when every row is done, false when the run was stopped at a yield point (the rows
// above are done, the current row up to the pixel after which it yielded).
// Throws Error from a failed RefreshLines read or a picture or pattern without pixel access;
// what was rendered stays.
bool renderStereogram(RunHost& host,
                      GenerationSettings& settings,
                      const DepthLookup& depths,
                      std::int32_t patternWidth,
                      const PassOptions& options = {});

} // namespace tessellon::engine
