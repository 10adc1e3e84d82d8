#pragma once

#include "engine/Color.h"
#include "engine/GenerationSettings.h"
#include "engine/RowPass.h"
#include "engine/RunHost.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessellon::engine {

class AnimationState;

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

// The sixteen-colour pass's rows (RenderStereogram): the picture of Image1 rewritten in place, left
// to right, into the stereogram for the captured depths and the pattern width W.
//
// For pixel (x, y): d is the depth of picture pixel (x + 1, y) (0 in the last column); if
// x + d >= W the pixel takes picture pixel (x + d - W, y), which left of x is already rendered;
// otherwise it takes pattern pixel (x + d, p) with p = y mod pattern height when TilePattern1 is
// checked (and the pattern has rows), else y. Reads outside a picture give black.
//
// Reads from the host: the picture size at every loop test (re-read after each yield), the
// bitmaps at their first pixel access after a yield, TilePattern1 and the pattern at the first
// pattern read after a yield. Reads RefreshXs (spin value rule) from the settings after every
// pixel. An interactive host gets a yield point (yieldPoint) after pixel x when x != 0 and x is a
// multiple of RefreshXs; the row driver (runRowPass) yields between rows. Blocks where nothing
// yields are rendered as renderRows renders them.
//
// A frame of an animation (a frame state that is an AnimationState carrying dots, with every depth
// below W: animatesDepths) has each row rendered whole, without the pixel cadence, its pattern
// columns coloured by the animation's labels (renderAnimatedRow); the pattern is not read.
class StereogramRows final : public RowRenderer {
  public:
    // Holds a copy of the depths; reads the picture's size now.
    StereogramRows(RunHost& host, const DepthLookup& depths, std::int64_t W, FrameState* frame = nullptr);

    bool hasRow(RunHost& host, std::int64_t y) override;
    RowEnd renderRow(RunHost& host, GenerationSettings& settings, std::int64_t y) override;
    void afterYield(RunHost& host) override;

    PictureSize extent() const override { return m_size; }
    std::int64_t pixelCost() const override { return 1; }
    std::int64_t rowsPerClaim(std::int64_t width) const override;
    void renderBlock(const RowBlock& block, const Bitmap& pattern, bool tile) const override;

    // One picture row as the hot loop sees it between two yields.
    struct View {
        TColor* row = nullptr;           // the picture row, rendered in place
        std::int64_t width = 0;          // its length
        const TColor* pattern = nullptr; // the pattern row this row reads; nullptr: every read is black
        std::uint64_t patternWidth = 0;  // readable columns of `pattern` (0 when there is none)
        bool patternKnown = false;       // false until the pattern has been looked up after a yield
    };

  private:
    DepthLookup m_depths;
    std::int64_t m_W;
    AnimationState* m_animation = nullptr; // the frame's dots follow an animation's (engine/Animation.h)
    bool m_interactive;
    PictureSize m_size;          // the loop's bound: the picture's size as last seen
    Bitmap* m_picture = nullptr; // the bitmap, until the next yield
    View m_view;
};

// The render pass (RenderStereogram): the StereogramRows of the depths and W through the row driver
// (runRowPass), which shows the progress, yields between rows and spreads rows over
// `options.threads` threads when the host is not interactive.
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
