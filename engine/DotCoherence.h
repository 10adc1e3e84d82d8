#pragma once

// The colours of an animation's random dots from one frame to the next.
//
// A full-depth row is a set of classes: subpixels the links join, which must show one colour for
// the eyes to fuse them. Any random colouring of the classes gives a stereogram of the frame;
// an animation wants the colouring of each frame to follow the last one wherever the scene lets
// it, so that the picture does not flicker, without ever letting it become less random, or the
// pattern wears: runs of equal colour grow, and hidden pairs show echoes.
//
// The unit coloured is the dot group: a set of classes that shows one colour, so that a dot is a
// pixel wide whatever the oversampling. Which classes form a group is the colouring step's choice:
// an animation colours the full-depth renderer's own dots (fullDepthDots, FullDepth.h: the
// columns of the plane beyond the left edge, and each dot of a run of new classes), so that its
// frames are of the same make as the still renderer's (engine/Animation.h); dotGroups() gives the
// classes whose rightmost member falls in one pixel. At one subpixel a pixel both are the classes
// themselves. At four, measured in the first round (bench/animation), the rightmost members'
// groups flickered a little more than a fixed random field and decoded up to a hundredth of a
// pixel worse than the renderer's.
//
// Label matching (DotMode::Coherent), frame after frame, row by row:
//   - every subpixel carries the label of the dot group it belonged to in the last frame;
//   - each old label goes to the new group holding most of its subpixels (ties: the lowest
//     group); a group offered several keeps the one that brings it most subpixels (ties: the
//     lowest label, the oldest), the others try their next group, a few rounds over;
//   - a group left without a label gets a new one with a fresh random colour; a label left
//     without a group ends.
// No decision looks at a colour and no label serves two groups, so every frame is an independent
// random colouring of its groups: as healthy as a fresh one, however long the animation runs. A
// class that did not change keeps its colour exactly, at one subpixel a pixel.
//
// DotMode::Fresh colours every frame anew (the flicker of television static), for comparison.
//
// Everything is seeded: the same seed, classes and colours give the same colours, whatever the
// order or the threads the rows are coloured on.

#include "engine/Color.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessellon::engine {

enum class DotMode {
    Coherent,
    Fresh,
};

// The colours new dots are drawn from, each as often as it is listed (a palette lists each once;
// a pattern's pixels give its colours their shares).
class DotColours {
  public:
    // Requires at least one colour.
    explicit DotColours(std::vector<TColor> colours);

    // The colour of draw `key`: a fixed function of the key.
    TColor draw(std::uint64_t key) const;

    const std::vector<TColor>& colours() const { return m_colours; }

  private:
    std::vector<TColor> m_colours;
};

// The classes of a row from links (for each subpixel one on its left whose colour it takes, or
// itself, or a place beyond the row: FullDepthClasses::left): each subpixel's class is the
// leftmost subpixel in the row its links lead to.
void classesFromLinks(std::span<const std::int32_t> links, std::span<std::int32_t> classes);

// The dot group of each subpixel: the pixel (subpixel / K) that its class's rightmost member
// falls in. classOf[i] in [0, n) for n = classOf.size(), a multiple of K.
void dotGroups(std::span<const std::int32_t> classOf, int K, std::span<std::int32_t> groupOf);

// One row of an animation: the labels its subpixels carry from the last frame, and their colours.
class RowDots {
  public:
    // `seed` (the animation's) and `row` fix the row's draws.
    RowDots(std::uint64_t seed, std::int64_t row);

    // The colours of this frame's dot groups: groupOf[i] is the group of subpixel i, each in
    // [0, groups); colourOfGroup (groups entries) receives the colour of every group that occurs,
    // and keyOfGroup, unless empty, its label's key: the number its colour was drawn by, made when
    // the label was, so the same for the label's groups frame after frame. The number of groups
    // may change from frame to frame; a row whose length changed starts afresh, as the first frame
    // does. Throws std::invalid_argument for a group out of range.
    void colourGroups(std::span<const std::int32_t> groupOf,
                      std::int32_t groups,
                      DotMode mode,
                      const DotColours& colours,
                      std::span<TColor> colourOfGroup,
                      std::span<std::uint64_t> keyOfGroup = {});

    // The same for classes grouped by dotGroups(): classOf[i] is the class of subpixel i of n =
    // classOf.size() (a multiple of K, the subpixels a pixel), each in [0, n); colourOfClass (n
    // entries) receives the colour of every class that occurs. Throws std::invalid_argument for a
    // class out of range or a length that is no multiple of K.
    void colour(std::span<const std::int32_t> classOf,
                int K,
                DotMode mode,
                const DotColours& colours,
                std::span<TColor> colourOfClass);

    // Labels alive (one per dot group of the last frame) and labels made so far, for tests.
    std::size_t labels() const { return m_labelColour.size(); }
    std::uint64_t births() const { return m_births; }

  private:
    std::uint64_t m_key;
    std::uint64_t m_births = 0;
    std::vector<std::int32_t> m_label;     // per subpixel of the last frame
    std::vector<TColor> m_labelColour;     // per label, labels numbered oldest first
    std::vector<std::uint64_t> m_labelKey; // per label: what its colour was drawn by
};

// The rows of an animation, each carried from frame to frame: what an animation keeps between
// frames, a few bytes a subpixel. Rows are independent, so they may be coloured on any threads,
// one thread a row at a time.
class AnimationDots {
  public:
    AnimationDots(std::uint64_t seed, DotMode mode, DotColours colours);

    // Row y, made on first use (not thread-safe: make the rows first with ensureRows()).
    RowDots& row(std::int64_t y);
    void ensureRows(std::int64_t height);

    DotMode mode() const { return m_mode; }
    const DotColours& colours() const { return m_colours; }

  private:
    std::uint64_t m_seed;
    DotMode m_mode;
    DotColours m_colours;
    std::vector<RowDots> m_rows;
};

// The pixels of a row coloured by classes: each pixel the mean of its K subpixels' class
// colours, channel by channel, rounded half up, in stored form; with K = 1 the class colours
// themselves. out has classOf.size() / K pixels.
void composeRow(std::span<const std::int32_t> classOf, std::span<const TColor> colourOfClass, int K, TColor* out);

} // namespace tessellon::engine
