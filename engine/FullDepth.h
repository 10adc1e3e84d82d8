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

class AnimationState;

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
// The widest pattern times the oversampling that full depth takes: separations and rows of
// subpixels are counted in 32 bits.
inline constexpr std::int64_t kMaxFullDepthSubpixels = std::int64_t{1} << 30;

// The choices of a full-depth rendering.
struct FullDepthOptions {
    std::int32_t nearDepth = 10;         // D, in pixels: the nearest grey is shown at W - D
    int oversample = kDefaultOversample; // K, kMinOversample .. kMaxOversample
    bool crossEyed = false;              // for cross-eyed viewing: near at W, far at W - D
    bool whiteNear = true;               // white is near, as most depth maps have it

    friend bool operator==(const FullDepthOptions&, const FullDepthOptions&) = default;
};

// Why these choices cannot give a stereogram with a pattern `patternWidth` pixels wide, if they
// cannot: an oversampling outside 1 .. 8 ("The oversampling (9) must be from 1 to 8"), a pattern
// narrower than 2 pixels, a near depth outside 1 .. W - 1 ("The near depth (30) must be from 1
// to 29, less than the pattern width (30)"): at W or beyond, the near separation would vanish or
// turn negative), or a pattern so wide that W K reaches kMaxFullDepthSubpixels. nullopt when they
// suit.
std::optional<std::string> fullDepthProblem(const FullDepthOptions& options, std::int64_t patternWidth);

// A greyscale depth map with the choices it is rendered with: what a window holds in full depth
// and what a full-depth run reads. Shared and never changed once made, so that a run keeps the
// map it started with whatever happens at its yields.
struct FullDepthMap {
    GreyImage grey;
    FullDepthOptions options;
};

// The grey a separation is computed from, as 16 bits: 0 for the separation W, 65535 for W - D.
// Wall-eyed that is how near the grey lies (after the choice of which end is near); cross-eyed
// the scale is turned round, near objects at the larger separation W. An 8-bit grey v counts as
// v * 257, so an 8-bit map and its 16-bit form give the same stereogram.
std::uint16_t nearness16(std::uint16_t level, int bits, const FullDepthOptions& options);

// The separation s(g) in pixels, unrounded; g from 0 to 1. Requires fullDepthProblem() to be
// nullopt for W and D. The renderer takes every separation from it (a table of it, made once).
double fullDepthSeparation(double g, std::int64_t W, std::int32_t nearDepth);

// The separation of the far plane in pixels, where the width dots of a full-depth picture stand
// apart: W wall-eyed, W - D cross-eyed.
std::int64_t fullDepthFarSeparation(const FullDepthOptions& options, std::int64_t W);

// The picture a window shows for a map before a run: each grey as a grey colour (the high byte of
// a 16-bit grey).
Bitmap greyPicture(const GreyImage& grey);

// The classes of one row: what the link step of the renderer leaves for the colouring step. A
// row of `count` subpixels (K a pixel) is split into classes of subpixels that must show one
// colour. `left[i]` is a member of i's class on its left (0 <= left[i] < i), so that following
// the links from any member leads to the class's leftmost member in the row; there `left[i]` is i
// itself when the class reaches nowhere beyond the row, or a negative number v when it goes on
// beyond the row's left edge at subpixel v (the row continued leftwards as a flat plane at its
// first subpixel's depth, whose separation is `edgeSeparation`; see the colouring below). Classes
// that reach beyond the edge at the same v are one class there. A class whose leftmost member
// links to itself is new: the surface hides from an eye the point that would have linked it to
// the left. `separation[i]` is the separation in subpixels of the point at subpixel i, `depth[i]`
// the grey it is computed from (0 .. 2 K 65535, 0 at W). Pointers into the thread's working
// rows: valid until the thread renders its next row.
struct FullDepthClasses {
    std::int64_t y = 0;
    std::int64_t count = 0;
    int K = 1;
    std::int64_t W = 0;
    const std::int32_t* left = nullptr;
    const std::int32_t* separation = nullptr;
    const std::int32_t* depth = nullptr;
    std::int32_t edgeSeparation = 0;
};

// The colouring step, replaceable: given a row's classes, a colour (stored form) for every
// subpixel, one colour for all the members of a class (a colouring that breaks this breaks the
// stereogram). The renderer then makes each pixel the mean of its K subpixels. The colouring
// decides each class's colour as it likes: by the pattern (FullDepthPatternColouring, the
// default), or, for an animation, by labels carried from the previous frame's classes.
class FullDepthColouring {
  public:
    virtual ~FullDepthColouring() = default;
    virtual void colourRow(const FullDepthClasses& classes, TColor* colours) = 0;
};

// The pattern's colours, pattern row p = y mod the pattern's height when `tile` is set (and the
// pattern has rows), else y; a row or column the pattern lacks gives black. From left to right:
//   - a subpixel linked to one on its left takes that one's colour;
//   - a class that reaches beyond the left edge takes the colour of its place v on the plane that
//     continues the row: pattern column ((v mod e) + phase) div K, e the edge separation, so the
//     first pattern width of a flat plane at a whole separation is the pattern itself (as in the
//     sixteen-colour pass) and at a fractional one a blend like every later repeat;
//   - a run of consecutive subpixels that start classes (new classes: where the surface hides a
//     point from an eye) takes one pattern column scattered by its place and, with RunColumns::
//     Continued (a loaded pattern), goes on from it, one column a dot (start, start + 1, ...), so
//     that a loaded picture continues in it without speckle; with RunColumns::Scattered (random
//     dots, where continuing gains nothing) every dot of the run takes a column scattered by its
//     own place, since a run that copied a stretch of the random strip would repeat it at distances
//     no surface has. Either way the pixel's own column (which would repeat the far plane beside a
//     near object, an echo) is no more likely than any other;
//   - the dots of the pattern are one pixel wide, their phase against the pixels (a whole number
//     of subpixels) chosen at random for each run and for the edge among the phases that the
//     run's separation, in subpixels mod K, reaches on its repeats: none but 0 at a whole pixel,
//     so that the first repeat of a surface is no crisper than the later ones and no column of
//     the picture differs from the others in its statistics;
//   - a subpixel that starts a class inside a pixel that also shows linked subpixels takes the
//     colour of the linked one before it in the pixel, or of the first one after it when that one's
//     colour comes from further left, so that the pixel shows what is seen of it rather than a
//     blend with a dot that repeats nowhere.
// Random choices are fixed by the row and the place, so a row renders the same every time.
enum class RunColumns { Continued, Scattered };

class FullDepthPatternColouring final : public FullDepthColouring {
  public:
    FullDepthPatternColouring(const Bitmap& pattern, bool tile, RunColumns runs = RunColumns::Continued)
        : m_pattern(pattern), m_tile(tile), m_runs(runs) {}
    void colourRow(const FullDepthClasses& classes, TColor* colours) override;

    // The random choices of the rule, fixed by the place: the first pattern column of a run of new
    // classes that starts at subpixel `start` of row y, the phase of its dots for the separation
    // at its start, and the phase of the dots beyond the left edge.
    static std::int64_t runColumn(std::int64_t start, std::int64_t y, std::int64_t W);
    static int runPhase(std::int64_t start, std::int64_t y, std::int64_t separation, int K);
    static int edgePhase(std::int64_t y, std::int64_t edgeSeparation, int K);

  private:
    const Bitmap& m_pattern;
    bool m_tile;
    RunColumns m_runs;
};

// The dots of a row under the rule of FullDepthPatternColouring: for each of the row's subpixels
// the dot it shows, into dotOf (classes.count entries). Dots 0 .. W - 1 are the columns of the
// plane beyond the left edge, the dots after them those of the runs of new classes, each its own,
// numbered from left to right; returns the number of dots (W + the runs' dots). Each class lies
// in one dot, and FullDepthPatternColouring gives each dot one colour, the pattern's at the dot's
// column: any colouring that gives each dot a colour of its own makes a row of the same make.
// These are what an animation colours frame after frame instead of the pattern
// (engine/Animation.h).
std::int32_t fullDepthDots(const FullDepthClasses& classes, RunColumns runs, std::int32_t* dotOf);

// The row renderer. It holds the geometry and its tables (shared, made once), so it is cheap to
// copy; the working rows it needs live with the thread that renders (each thread keeps its own
// between rows).
//
// Each point x of a row links the pixels x - s/2 and x + s/2 of its separation s, unless the
// surface hides the point from either eye. The hidden-surface test, wall-eyed (Thimbleby, Inglis
// and Witten) and cross-eyed alike: the distance q of a point from the eyes shrinks along its line
// of sight to an eye linearly to nothing over E/2 columns, q(t) = q (1 - 2t / E); the point is
// hidden when the surface t columns away towards either eye comes as near, q_j <= q(t), for some
// t >= 1 within the row. Wall-eyed q is proportional to 2 - mu g (the surface behind the
// picture); cross-eyed the surface lies in front of the picture and the lines of sight cross, q
// proportional to (2 - mu g) / (3 - 2 mu g) with the grey turned round as nearness16 turns it (the
// derivation is in the README). The test is exact: q is an integer (wall-eyed exactly, cross-eyed
// rounded to 53 bits once per grey), and a point is tested against the lower convex hull of the
// distances towards each eye, swept along the row, which costs a constant per subpixel whatever
// W, D and K are; a check by sliding maxima clears most points first.
//
// The steps of a row, each in tight loops over the subpixels: depth (interpolated), separations
// (a table of fullDepthSeparation), hidden points, links into classes (FullDepthClasses), the
// colouring (FullDepthColouring), the mean of each pixel's K subpixels.
class FullDepthRenderer {
  public:
    // Requires fullDepthProblem(options, W) to be nullopt.
    FullDepthRenderer(const FullDepthOptions& options, std::int64_t W);

    // Picture row y of a map whose row `levels` holds `width` greys of `bits` bits, into `out`
    // (width pixels), coloured by the pattern (FullDepthPatternColouring). On a row of K subpixels
    // per pixel the depth between two pixel centres is interpolated linearly (two neighbours whose
    // depths differ by more than the steepest line of sight rises over a pixel, 4 / (mu E), are an
    // edge, where the depth steps instead), and each pixel of `out` is the mean of its K
    // subpixels, channel by channel, rounded; with K = 1 every pixel is a pattern colour. `out` is
    // in stored form (zero high bytes). Allocates the thread's working rows when they are too
    // short.
    void renderRow(const std::uint16_t* levels,
                   int bits,
                   std::int32_t width,
                   std::int64_t y,
                   const Bitmap& pattern,
                   bool tile,
                   TColor* out,
                   RunColumns runs = RunColumns::Continued) const;
    void renderRow(const GreyImage& map,
                   std::int32_t y,
                   const Bitmap& pattern,
                   bool tile,
                   TColor* out,
                   RunColumns runs = RunColumns::Continued) const {
        renderRow(rowOf(map, y), map.bits, map.width, y, pattern, tile, out, runs);
    }
    // The same with another colouring of the classes.
    void renderRow(const std::uint16_t* levels,
                   int bits,
                   std::int32_t width,
                   std::int64_t y,
                   FullDepthColouring& colouring,
                   TColor* out) const;

    // The link step alone: the classes of the row, in this thread's working rows.
    const FullDepthClasses& classes(const std::uint16_t* levels, int bits, std::int32_t width, std::int64_t y) const;
    const FullDepthClasses& classes(const GreyImage& map, std::int32_t y) const {
        return classes(rowOf(map, y), map.bits, map.width, y);
    }

    int oversample() const { return m_K; }

    // The geometry in the renderer's own terms, for tests that read the rule plainly: a depth Z
    // from 0 to depthScale() (the grey of nearness16 times 2K, interpolated between pixels), its
    // separation in subpixels and its distance from the eyes as the hidden-surface test compares
    // them (h q_j <= q_i (h - t), h = W K).
    std::int64_t depthScale() const { return m_zmax; }
    std::int32_t separationOf(std::int64_t Z) const;
    std::int64_t distanceOf(std::int64_t Z) const;
    std::int64_t half() const { return m_h; }

  private:
    struct Rows;
    struct Tables;
    static std::shared_ptr<const Tables> tablesFor(const FullDepthOptions& options, std::int64_t W);
    static const std::uint16_t* rowOf(const GreyImage& map, std::int32_t y) {
        return map.levels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(map.width);
    }
    void fillDepth(const std::uint16_t* levels, int bits, std::int32_t width, Rows& rows) const;
    void findHidden(std::int64_t count, Rows& rows) const;
    template <int Dir> void sweep(std::int64_t count, Rows& rows) const;
    void link(std::int64_t count, Rows& rows) const;
    void reduce(const TColor* colours, std::int32_t width, TColor* out) const;

    FullDepthOptions m_options;
    std::int64_t m_W;
    int m_K;
    std::int64_t m_zmax;         // the depth scale: 2 K 65535
    std::int64_t m_h;            // W K: half the eye separation, in subpixels
    std::int64_t m_edge;         // the largest difference of two neighbours' greys that is no edge
    bool m_cross;                // cross-eyed: distances from the table
    std::int64_t m_farthest = 0; // wall-eyed distances: m_farthest - D Z
    std::int64_t m_reach;        // subpixels: no point hides another farther away than this
    std::int32_t m_slope;        // the sliding check: how much nearer per subpixel a hiding point must be
    std::shared_ptr<const Tables> m_tables;
};

// The full-depth pass's rows: the picture of Image1 rewritten row by row into the stereogram of a
// map for the pattern width W, each row rendered whole (FullDepthRenderer::renderRow) and then
// written into the picture as far as the picture reaches (a picture replaced at a yield by one of
// another size gets the rows and columns both have). Reads from the host, at each row: the picture
// bitmap, the pattern bitmap and TilePattern1. The pixel cadence does not apply, since a row is
// written only once it is whole.
//
// A frame of an animation (a frame state that is an AnimationState carrying dots) has its classes
// coloured by the animation's labels (AnimationColouring) instead of the pattern, and a row whose
// map row did not change since the last frame is the last frame's (AnimationState::sameRow).
//
// A map without levels (its grey's `levels` empty, its width and height those of the picture)
// stands for the picture's own rows read as greys by their luminance: a map that is never held
// whole, whose rows a picture stream reads band by band and brings in each block
// (readsLevels()). Only a host with a picture stream can render such a map.
class FullDepthRows final : public RowRenderer {
  public:
    // Requires fullDepthProblem(map.options, W) to be nullopt (RunControl refuses the choices
    // first). Keeps a reference to the map, which must outlive it. `runs`: Scattered for the run's
    // random pattern, Continued for a loaded one (FullDepthPatternColouring).
    FullDepthRows(const FullDepthMap& map,
                  std::int64_t W,
                  FrameState* frame = nullptr,
                  RunColumns runs = RunColumns::Continued);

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
    void renderMapRow(const std::uint16_t* levels,
                      int bits,
                      std::int32_t width,
                      std::int64_t y,
                      const Bitmap& pattern,
                      bool tile,
                      TColor* out) const;

    const FullDepthMap& m_map;
    FullDepthRenderer m_renderer;
    RunColumns m_runs;
    std::vector<TColor> m_row;
    // A frame of an animation whose dots follow the animation's (engine/Animation.h), or nullptr.
    std::unique_ptr<FullDepthColouring> m_animated;
    AnimationState* m_animation = nullptr; // with m_animated
    std::int64_t m_animatedRows = 0;
};

// The full-depth pass: the FullDepthRows of `map` and W through the row driver (runRowPass), which
// shows the progress, yields between rows and spreads rows over `options.threads` threads when the
// host is not interactive; runs of new classes are scattered when RndmPattern1 is checked and
// continue the pattern otherwise, as in a run. Requires fullDepthProblem(map.options, patternWidth)
// to be nullopt.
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
