#pragma once

// An animated stereogram: a batch whose frames carry the state of their dots from one to the next,
// so that the dots of everything that does not change keep their colours and the rest follow the
// scene (label matching, engine/DotCoherence.h), instead of fresh random dots every frame.
//
// The batch (BatchModel::setAnimation, startFrames) owns the state, an AnimationState, and lends
// it to each frame's run (RunControl::setFrameState); the run tells it when the frame begins and
// when it has completed (FrameState, RowPass.h), and the frame's renderers colour their rows
// through it: in full depth the renderer's own dots (fullDepthDots, FullDepth.h) become the dot
// groups of label matching (AnimationColouring, the colouring step of FullDepthRenderer); in the
// sixteen-colour pass each row's pattern columns are its groups, so a painted frame's pattern row
// follows the last frame's (renderAnimatedRow). Both only for a random pattern: with a loaded one
// (Use Current Pattern) every frame is rendered as a still with that pattern.
//
// Seeded: the same seed, options and frames give the same pictures, whatever the threads. The
// colours are drawn from the run's pattern palette, each colour as often as the palette lists it.
//
// Segments, for animations cut into shards that render on several machines at once: label
// matching carries every dot's colour from the first frame on, so no frame can be rendered
// without all those before it. With segmentFrames N the dots start afresh every N frames: the
// dots of segment g (frames g N .. (g + 1) N - 1) begin `overlap` frames before it, from nothing,
// and take over from those of segment g - 1 over those frames, dot by dot, each dot of the new
// segment showing its own colour from a frame fixed by its label's key (a gradual change, a
// share of 1 / overlap of the dots a frame, rather than a cut). Every frame then depends only on
// the seed, its index and the maps from the beginning of its segment less the overlap
// (warmUpStart): a shard that starts rendering there gives exactly the frames of the whole run.

#include "engine/DotCoherence.h"
#include "engine/FullDepth.h"
#include "engine/RenderPass.h"
#include "engine/RowPass.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessellon::engine {

// The frames over which a segment's dots take over from the last segment's, unless told.
inline constexpr std::int64_t kDefaultSegmentOverlap = 30;

struct AnimationOptions {
    std::uint32_t seed = 0;           // the dots' seed (tessellon-render's --seed; a window may take the clock's)
    DotMode dots = DotMode::Coherent; // Fresh: every frame new random dots (--fresh-dots), for comparison
    std::int64_t segmentFrames = 0;   // 0: one segment, the whole animation; else N >= 2 overlap
    std::int64_t overlap = kDefaultSegmentOverlap;

    friend bool operator==(const AnimationOptions&, const AnimationOptions&) = default;
};

// Why these options make no animation, if they do not: a segment shorter than twice its overlap
// ("A segment (40 frames) must be at least 60 frames, twice its overlap"), an overlap below 1, a
// negative segment. nullopt when they do.
std::optional<std::string> animationProblem(const AnimationOptions& options);

// The frame from which an animation must be rendered for frame `frame` and those after it to come
// out exactly as in the whole run: 0 without segments, else the beginning of the frame's segment
// less the overlap (0 for the first segment). A shard renders the frames from there to its own
// first frame without keeping them.
std::int64_t warmUpStart(const AnimationOptions& options, std::int64_t frame);

// The state an animation carries from frame to frame, for a batch to own and lend to its runs.
// Rows are independent: between beginFrame and endFrame any threads may colour different rows at
// once. A few bytes a subpixel (twice that while two segments overlap), and the last frame's
// full-depth rows with their map rows (6 bytes a pixel).
class AnimationState final : public FrameState {
  public:
    // Requires animationProblem(options) to be nullopt. `firstFrame` is the index of the frame the
    // first run renders: 0 for a whole animation, warmUpStart(...) for a shard.
    explicit AnimationState(const AnimationOptions& options, std::int64_t firstFrame = 0);

    const AnimationOptions& options() const { return m_options; }
    // The index of the frame the next run renders (the first frame's, then one more for each frame
    // that completed).
    std::int64_t nextFrame() const { return m_next; }

    void beginFrame(const FrameStart& start) override;
    void endFrame() override;

    // --- for the renderers, between beginFrame and endFrame ---

    // Whether this frame's dots follow the animation (its pattern is random); else the renderers
    // render it as a still.
    bool carriesDots() const { return m_colours.has_value(); }
    // The rows this frame carries: the picture's height when the frame began.
    std::int64_t rows() const { return m_rows; }
    // The colours of row y's dot groups: groupOf[i] the group of subpixel i, each in [0, groups);
    // colourOfGroup (groups entries) receives the colour of every group that occurs. Requires
    // carriesDots() and y below rows().
    void colourRow(std::int64_t y,
                   std::span<const std::int32_t> groupOf,
                   std::int32_t groups,
                   std::span<TColor> colourOfGroup);

    // Unchanged rows. Label matching leaves every label of a row whose dot groups are those of the
    // last frame where it was, so a full-depth row rendered from the same map row by the same
    // renderer as in the last frame comes out as it did then, pixels and labels alike (with one
    // segment in force and label matching; with fresh dots or while two segments overlap the
    // colours change all the same). A full-depth frame's renderer tells its choices once, when it
    // is made (fullDepthRenderer), and then, row by row, either takes the last frame's pixels of
    // the row (sameRow: not null, the row's labels stay as they are, as colouring it would have
    // left them) or renders it and keeps its pixels for the next frame (keepRow). Requires
    // carriesDots() and y below rows(); any threads, one a row.
    void fullDepthRenderer(const FullDepthOptions& options, std::int64_t W);
    // The last frame's pixels of row y (`width` of them) when that frame rendered the row from the
    // same `width` greys `levels` of `bits` bits by the same renderer and palette, else nullptr.
    const TColor* sameRow(std::int64_t y, const std::uint16_t* levels, int bits, std::int32_t width);
    void keepRow(std::int64_t y, const std::uint16_t* levels, int bits, std::int32_t width, const TColor* pixels);

  private:
    struct Segment {
        std::int64_t index = 0;
        std::int64_t begins = 0; // the first frame its dots are carried in
        std::vector<RowDots> rows;
    };
    Segment& segment(std::int64_t index);

    AnimationOptions m_options;
    std::int64_t m_next;
    std::optional<DotColours> m_colours;
    std::int64_t m_rows = 0;
    std::vector<Segment> m_segments; // the one in force, then the one taking over, if any
    double m_takeOver = 0;           // the share of dots the newer segment shows this frame

    // What a full-depth row's pixels depend on besides its map row and its labels.
    struct Rendering {
        std::vector<TColor> palette;
        std::int64_t segment = 0;
        FullDepthOptions options;
        std::int64_t W = 0;
        friend bool operator==(const Rendering&, const Rendering&) = default;
    };
    // A row as the frame it was last rendered in left it.
    struct KeptRow {
        std::int64_t frame = -1;
        int bits = 0;
        std::vector<std::uint16_t> levels;
        std::vector<TColor> pixels;
    };
    std::optional<Rendering> m_rendering; // this frame's, once its full-depth renderer is made
    std::optional<Rendering> m_rendered;  // the last frame's
    bool m_reuses = false;                // this frame may take unchanged rows from the last
    std::vector<KeptRow> m_kept;
};

// The colouring step of a full-depth frame of an animation: the renderer's own dots
// (fullDepthDots, with the runs scattered as for random dots) coloured by the state's labels.
// Holds the state, which must outlive it; shares nothing between rows, so several threads may
// colour rows with one object.
class AnimationColouring final : public FullDepthColouring {
  public:
    explicit AnimationColouring(AnimationState& state) : m_state(state) {}
    void colourRow(const FullDepthClasses& classes, TColor* colours) override;

  private:
    AnimationState& m_state;
};

// Whether a sixteen-colour frame can follow the animation: every depth below the pattern width,
// so that each pixel shows a pattern column (a depth at W or beyond copies the depth picture's
// own colours, which no colouring of the pattern reaches).
bool animatesDepths(const DepthLookup& depths, std::int64_t W);

// Row y of a depth picture in the sixteen depth colours, `width` pixels at `row`, rendered in place
// as the pass renders it (renderRows) but with each pattern column the row reads coloured by the
// state's labels instead of the pattern: the row's groups are its pattern columns. Requires
// state.carriesDots() and animatesDepths(depths, W).
void renderAnimatedRow(
    AnimationState& state, TColor* row, std::int32_t width, std::int64_t y, const DepthLookup& depths, std::int64_t W);

} // namespace tessellon::engine
