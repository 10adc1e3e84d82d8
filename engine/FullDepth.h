#pragma once

#include "engine/Bitmap.h"
#include "engine/Color.h"
#include "engine/GenerationSettings.h"
#include "engine/GreyDepth.h"
#include "engine/RenderPass.h"
#include "engine/RowPass.h"
#include "engine/RunHost.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::engine {

// Full depth: a greyscale depth map rendered with every grey level a depth of its own, for maps
// from 3D programs and depth-estimation models. The sixteen-colour pass (RenderPass.h) copies
// each pixel from one side; this renderer links the two pixels that a point of the surface shows
// to the two eyes, drops the links of points that the surface hides from either eye, and can
// work on a row K times as fine as the picture, so that depth comes in steps finer than a pixel.
//
// The geometry (the one a user can compute with, documented in the README and the manual): a
// grey g from 0 (far) to 1 (near) is shown at the separation
//
//     s(g) = (1 - mu * g) * E / (2 - mu * g),   E = 2 * W,   mu = 2 * D / (W + D),
//
// W the pattern width (the separation of the far plane, so a flat background repeats exactly as in
// the sixteen-colour pass) and D the near depth: s(0) = W, s(1) = W - D. E is the distance
// between the eyes and mu the depth of field, both in pixels of the picture, as in Thimbleby,
// Inglis and Witten, "Displaying 3D Images: Algorithms for Single-Image Random-Dot Stereograms"
// (IEEE Computer, 1994). A row of K subpixels per pixel uses separations rounded to whole
// subpixels, that is to 1/K of a pixel.

inline constexpr int kMinOversample = 1;
inline constexpr int kMaxOversample = 8;
// The oversampling a user gets unless told, chosen by measurement (bench/depth-quality: the
// separation found back from the output of a ramp, a dome, a torus, a field of bumps and an
// occlusion scene): the RMS error falls from 0.2 to 0.27 px at one subpixel a pixel to about 0.1
// at two and 0.05 to 0.07 at four, and the ramp's terraces are gone from two on; six and eight
// gain about a hundredth of a pixel for one and a half and twice the time.
inline constexpr int kDefaultOversample = 4;

// The choices of a full-depth rendering.
struct FullDepthOptions {
    std::int32_t nearDepth = 10;         // D, in pixels: the nearest grey is shown at W - D
    int oversample = kDefaultOversample; // K, kMinOversample .. kMaxOversample
    bool crossEyed = false;              // for cross-eyed viewing: near and far swap
    bool whiteNear = true;               // white is near, as most depth maps have it

    friend bool operator==(const FullDepthOptions&, const FullDepthOptions&) = default;
};

// Why these choices cannot give a stereogram with a pattern `patternWidth` pixels wide, if they
// cannot: an oversampling outside 1 .. 8 ("The oversampling (9) must be from 1 to 8"), a pattern
// narrower than 2 pixels, or a near depth outside 1 .. W - 1 ("The near depth (30) must be from 1
// to 29, less than the pattern width (30)"): at W or beyond, the near separation would vanish or
// turn negative. nullopt when they suit.
std::optional<std::string> fullDepthProblem(const FullDepthOptions& options, std::int64_t patternWidth);

// A greyscale depth map with the choices it is rendered with: what a window holds in full depth
// and what a full-depth run reads. Shared and never changed once made, so that a run keeps the
// map it started with whatever happens at its yields.
struct FullDepthMap {
    GreyImage grey;
    FullDepthOptions options;
};

// How far a grey of the map lies towards the viewer, as 16 bits: 0 far, 65535 near, after the
// choices of which end is near and of cross-eyed viewing. An 8-bit grey v counts as v * 257, so
// an 8-bit map and its 16-bit form give the same stereogram.
std::uint16_t nearness16(std::uint16_t level, int bits, const FullDepthOptions& options);

// The separation s(g) in pixels, unrounded; g from 0 to 1. Requires fullDepthProblem() to be
// nullopt for W and D.
double fullDepthSeparation(double g, std::int64_t W, std::int32_t nearDepth);

// The picture a window shows for a map before a run: each grey as a grey colour (the high byte of
// a 16-bit grey).
Bitmap greyPicture(const GreyImage& grey);

// The row renderer. It holds only the geometry, so it is cheap to make and to copy; the working
// rows it needs live with the thread that renders (each thread keeps its own between rows).
class FullDepthRenderer {
  public:
    // Requires fullDepthProblem(options, W) to be nullopt.
    FullDepthRenderer(const FullDepthOptions& options, std::int64_t W);

    // Picture row y of a map whose row `levels` holds `width` greys of `bits` bits, into `out`
    // (width pixels). Each point x of the row links the pixels x - s/2 and x + s/2 of its
    // separation s, unless the surface hides the point from either eye; linked pixels get one
    // colour, found from left to right: a pixel linked to one on its left takes that one's
    // colour, any other takes a colour of the pattern, pattern pixel (c, p) with p = y mod the
    // pattern's height when `tile` is set (and the pattern has rows), else y, and c = x in the
    // first W pixels (so a flat plane shows the pattern repeated exactly), beyond them a column
    // scattered by the pixel's place (x mod W would echo the pixel W to its left, the background
    // beside a near object). A pattern row or column the pattern lacks gives black. On a row of
    // K subpixels per pixel the depth between two pixel centres is interpolated linearly (two
    // neighbours whose depths differ by more than the steepest line of sight rises over a pixel,
    // 4 / (mu E), are an edge, where the depth steps instead), a subpixel takes the pattern pixel
    // of the pixel it lies in, and each pixel of `out` is the mean of its K subpixels, channel by
    // channel, rounded; with K = 1 every pixel is a pattern colour. `out` is in stored
    // form (zero high bytes). Allocates the thread's working rows when they are too short.
    void renderRow(const std::uint16_t* levels,
                   int bits,
                   std::int32_t width,
                   std::int64_t y,
                   const Bitmap& pattern,
                   bool tile,
                   TColor* out) const;
    void renderRow(const GreyImage& map, std::int32_t y, const Bitmap& pattern, bool tile, TColor* out) const {
        renderRow(map.levels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(map.width),
                  map.bits,
                  map.width,
                  y,
                  pattern,
                  tile,
                  out);
    }

    // The links of the last row this thread rendered, in subpixels: for each subpixel the one on
    // its left whose colour it takes, or itself. For tests that check the rule on the output.
    static const std::vector<std::int32_t>& lastLinks();

    int oversample() const { return m_K; }

  private:
    struct Rows;
    void fillDepth(const std::uint16_t* levels, int bits, std::int32_t width, Rows& rows) const;
    void link(std::int64_t count, Rows& rows) const;
    bool hidden(const Rows& rows, std::int64_t count, std::int64_t i, double z) const;

    FullDepthOptions m_options;
    std::int64_t m_W;
    int m_K;
    double m_mu;
    double m_eyes;           // E, in subpixels
    double m_minSlope;       // per subpixel, the rise of the flattest line of sight (that of z = 1)
    double m_maxPixelSlope;  // per pixel, the rise of the steepest line of sight (that of z = 0)
    std::int64_t m_maxReach; // subpixels, the farthest any line of sight runs inside the depth range
};

// The full-depth pass's rows: the picture of Image1 rewritten row by row into the stereogram of a
// map for the pattern width W, each row rendered whole (FullDepthRenderer::renderRow) and then
// written into the picture as far as the picture reaches (a picture replaced at a yield by one of
// another size gets the rows and columns both have). Reads from the host, at each row: the picture
// bitmap, the pattern bitmap and TilePattern1. The pixel cadence does not apply, since a row is
// written only once it is whole.
//
// A map without levels (its grey's `levels` empty, its width and height those of the picture)
// stands for the picture's own rows read as greys by their luminance: a map that is never held
// whole, whose rows a picture stream reads band by band and brings in each block
// (readsLevels()). Only a host with a picture stream can render such a map.
class FullDepthRows final : public RowRenderer {
  public:
    // Requires fullDepthProblem(map.options, W) to be nullopt (RunControl refuses the choices
    // first). Keeps a reference to the map, which must outlive it.
    FullDepthRows(const FullDepthMap& map, std::int64_t W, FrameState* frame = nullptr);

    bool hasRow(RunHost& host, std::int64_t y) override;
    RowEnd renderRow(RunHost& host, GenerationSettings& settings, std::int64_t y) override;
    void afterYield(RunHost& /*host*/) override {}

    PictureSize extent() const override { return {m_map.grey.width, m_map.grey.height}; }
    // A subpixel costs some ten times a pixel of the sixteen-colour pass.
    std::int64_t pixelCost() const override { return 10 * std::int64_t{m_renderer.oversample()}; }
    std::int64_t rowsPerClaim(std::int64_t width) const override;
    bool readsLevels() const override { return m_map.grey.levels.empty(); }
    void renderBlock(const RowBlock& block, const Bitmap& pattern, bool tile) const override;

  private:
    const FullDepthMap& m_map;
    FullDepthRenderer m_renderer;
    std::vector<TColor> m_row;
};

// The full-depth pass: the FullDepthRows of `map` and W through the row driver (runRowPass), which
// shows the progress, yields between rows and spreads rows over `options.threads` threads when the
// host is not interactive. Requires fullDepthProblem(map.options, patternWidth) to be nullopt.
//
// Returns true when every row is done, false when the run was stopped at a yield point (the rows
// above are done, the rest untouched). Throws Error from a failed RefreshLines read or a picture
// or pattern without pixel access; what was rendered stays.
bool renderFullDepth(RunHost& host,
                     GenerationSettings& settings,
                     const FullDepthMap& map,
                     std::int32_t patternWidth,
                     const PassOptions& options = {});

} // namespace tessellon::engine
