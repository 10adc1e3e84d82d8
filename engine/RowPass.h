#pragma once

#include "engine/Bitmap.h"
#include "engine/Color.h"
#include "engine/GenerationSettings.h"
#include "engine/RunHost.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tessellon::engine {

// The render pass of a run, whichever renderer makes its rows. One row driver (runRowPass) owns
// what both passes share: the order of the rows, the progress texts, the yields between rows, and
// the spreading of rows over threads where nothing can happen at a yield. Each renderer
// (StereogramRows, RenderPass.h: the sixteen depth colours; FullDepthRows, FullDepth.h: full
// depth) only turns rows of the depth picture, or of the map, into rows of the stereogram.

// What a run tells the state it was lent (FrameState) when its frame begins: the picture's size,
// whether the run's pattern is random (RndmPattern1) and, then, the palette it was drawn from.
struct FrameStart {
    PictureSize size;
    bool randomPattern = false;
    PatternPalette palette;
};

// What one frame of a batch hands on to the next when the batch is an animation: the labels that
// make a dot keep its colour from frame to frame, row by row (AnimationState, engine/Animation.h).
// It belongs to the batch (BatchModel), which lends it to each frame's run
// (RunControl::setFrameState); the run tells it when the frame begins (once the pattern is made,
// before any row) and when it has completed, and the frame's renderers, made anew for every run,
// get it at their making (RowRenderer::frame()) and may read and write it as they render. Rows are
// independent, so a renderer rendering row y touches only row y's part of it, and rows on several
// threads may share it. A run that is stopped or fails never ends its frame: the batch ends too,
// and a new batch starts with a new state. A run without a frame state renders as it always has.
class FrameState {
  public:
    virtual ~FrameState() = default;
    virtual void beginFrame(const FrameStart& /*start*/) {}
    virtual void endFrame() {}
};

// How the pass may use the machine when nothing can happen at a yield.
struct PassOptions {
    // Threads that render rows when the host is not interactive; 0 means one per core.
    unsigned threads = 0;
};

// Rows firstRow .. firstRow + count - 1 of the picture, `width` pixels wide, held wherever their
// keeper keeps them: row firstRow + i at pixels + i * stride (stride in pixels; negative for rows
// held bottom-up, as a BMP file holds them). A sixteen-colour pass finds the depth picture there
// and renders it in place. A full-depth pass writes there from its map's greys, or from the grey
// levels the block brings (levels + i * levelStride, `bits` bits each) when the map comes with the
// picture's own rows (a map streamed in bands: FullDepthRows::readsLevels).
struct RowBlock {
    TColor* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    std::int32_t width = 0;
    std::int64_t firstRow = 0;
    std::int64_t count = 0;
    const std::uint16_t* levels = nullptr;
    std::ptrdiff_t levelStride = 0;
    int bits = 8;
};

// The per-row part of a pass. Made for one run (a frame of a batch) and dropped after it.
class RowRenderer {
  public:
    explicit RowRenderer(FrameState* frame = nullptr) : m_frame(frame) {}
    virtual ~RowRenderer() = default;
    RowRenderer(const RowRenderer&) = delete;
    RowRenderer& operator=(const RowRenderer&) = delete;

    // --- rows on the host's picture, with yields ---

    // Whether the pass has a row y: y below the picture's height as the renderer last saw it (and,
    // in full depth, below the map's).
    virtual bool hasRow(RunHost& host, std::int64_t y) = 0;
    enum class RowEnd {
        Done,    // the row is rendered (or the picture has no pixel of it left)
        Stopped, // the run was stopped at a yield point inside the row: the pass returns at once
        Ended,   // the picture has no row y any more: the pass is over
    };
    // Renders row y of the host's picture in place, with the yield points a renderer has inside a
    // row (the sixteen-colour pass's pixel cadence). Throws Error from a picture or a pattern
    // without pixel access.
    virtual RowEnd renderRow(RunHost& host, GenerationSettings& settings, std::int64_t y) = 0;
    // After the driver's yield between two rows: anything may have changed.
    virtual void afterYield(RunHost& host) = 0;

    // --- rows where nothing yields, on any thread ---

    // The picture the rows make up, as far as the renderer knows it: the picture's size as it last
    // saw it, or its map's. Rows after the first go to threads only when the host's picture has
    // exactly this size.
    virtual PictureSize extent() const = 0;
    // What a pixel costs, in pixels of the sixteen-colour pass: threads pay from
    // kMinPixelsForThreads (RowThreads.h) such pixels on, and a stream gives its bands to several
    // threads when a pixel costs more than one.
    virtual std::int64_t pixelCost() const = 0;
    // The rows a thread takes at once from rows `width` pixels wide: enough to make taking them
    // cheap, few enough to balance the threads.
    virtual std::int64_t rowsPerClaim(std::int64_t width) const = 0;
    // Whether a block must bring the grey levels of its rows (RowBlock::levels).
    virtual bool readsLevels() const { return false; }
    // Renders a block exactly as renderRow would render its rows with nothing yielding. Several
    // threads may render blocks of different rows at once.
    virtual void renderBlock(const RowBlock& block, const Bitmap& pattern, bool tile) const = 0;

  protected:
    // The frame's state the renderer was lent, or nullptr (FrameState).
    FrameState* frame() const { return m_frame; }

  private:
    FrameState* m_frame;
};

// A picture that is never held whole (RunHost::pictureStream): the command line's band pipeline
// (cli/Pipeline), which reads a file's rows a band at a time, has them rendered and writes them
// to the output file as they come.
class PictureStream {
  public:
    virtual ~PictureStream() = default;
    // Renders every row of the picture through renderer.renderBlock, in whatever order and on up
    // to `threads` threads (the caller's included), and calls progress(row) on the calling thread,
    // in increasing rows, as it goes: progress(0) once its output is open, before any row. Returns when every row is
    // done and written; throws what reading, rendering and writing throw, having written nothing that stays.
    virtual void renderAll(const RowRenderer& renderer,
                           const Bitmap& pattern,
                           bool tile,
                           unsigned threads,
                           const std::function<void(std::int64_t row)>& progress) = 0;
};

// The pass: the picture's rows, top row first, through `renderer`.
//
// Before each row its progress shows on panel 0 of the main status bar (only when the percentage
// changes: ProgressReporter), for a loop over the picture's height when the pass began. After each
// row RefreshLines is read (whole number rule; its Error ends the pass there), and an interactive
// host gets a yield point after row y when y is a multiple of it, row 0 included.
//
// A host that is not interactive gets no yields. Row 0 is rendered alone, so that a pass fails
// where the interactive one fails (a picture or a pattern without pixel access at its first row, a
// RefreshLines that is no number at that row's end) with the same rows rendered; the rows after it
// are then spread over `options.threads` threads (RowThreads.h) when the picture is large enough
// to pay for them, and the progress texts follow the rows the calling thread takes. A host whose
// picture is streamed (RunHost::pictureStream) has its rows rendered by the stream instead, once
// RefreshLines has been read as row 0's end reads it.
//
// Returns true when every row is done, false when the run was stopped at a yield point.
bool runRowPass(RunHost& host, GenerationSettings& settings, RowRenderer& renderer, const PassOptions& options = {});

} // namespace tessellon::engine
