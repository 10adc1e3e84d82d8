/*
 * Colours the dots of random patterns across the frames of an animation. The frames are cut into
 * segments, each with its own seed and state for every row, and in the last frames of one segment
 * the next takes over dot by dot. The order of calls matters: beginFrame sets up the colours and
 * segments, fullDepthRenderer decides whether rows may be reused, the row methods follow, and
 * endFrame advances the frame number. Row methods use the entries of their own row and
 * thread-local buffers, and only read the state shared by the frame.
 */
#include "engine/Animation.h"

#include "engine/Bitmap.h"

#include <algorithm>

namespace tessellon::engine {

namespace {

// The SplitMix64 step. It maps 64-bit values one to one and spreads nearby keys far apart; the
// unsigned arithmetic wraps by design.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The share (0 .. 1) of a segment's take-over from which a dot of the newer segment shows its own
// colour: fixed by its label's key, so that a dot, once shown, stays shown, and independent of
// the colour the key drew.
double takeOverPoint(std::uint64_t key) {
    // Dropping 11 bits leaves 53, which a double holds exactly, so the result can be 0 but stays
    // below 1.
    return static_cast<double>(mix(key ^ 0xD1B54A32D192ED03ull) >> 11) * 0x1.0p-53;
}

// Each segment after the first starts `overlap` frames early. With 100 frames and an overlap of
// 10, segment 1 begins at frame 90 and shares frames 90 to 99 with segment 0.
std::int64_t segmentBegins(const AnimationOptions& options, std::int64_t index) {
    return index == 0 ? 0 : index * options.segmentFrames - options.overlap;
}

} // namespace

std::optional<std::string> animationProblem(const AnimationOptions& options) {
    if (options.overlap < 1) {
        return std::string("The overlap of segments must be at least 1 frame");
    }
    // A length of 0 is allowed and means one segment without end. With an overlap of 10, 19 frames
    // are refused and 20 pass, so one take-over is over before the next begins.
    if (options.segmentFrames < 0 || (options.segmentFrames > 0 && options.segmentFrames < 2 * options.overlap)) {
        std::string message = "A segment (";
        message.append(std::to_string(options.segmentFrames))
            .append(" frames) must be at least ")
            .append(std::to_string(2 * options.overlap))
            .append(" frames, twice its overlap");
        return message;
    }
    return std::nullopt;
}

// The first frame to run through so that the segments in force at `frame` have their full state.
// With 100 frames and an overlap of 10, frame 250 lies in segment 2, which began at 190.
std::int64_t warmUpStart(const AnimationOptions& options, std::int64_t frame) {
    if (options.segmentFrames <= 0 || frame <= 0) {
        return 0;
    }
    return std::max<std::int64_t>(segmentBegins(options, frame / options.segmentFrames), 0);
}

AnimationState::AnimationState(const AnimationOptions& options, std::int64_t firstFrame)
    : m_options(options), m_next(firstFrame) {}

// Finds the segment or adds it with no rows yet; beginFrame fills those in. Do not hold the
// reference across another call or the sort, which may move the segments.
AnimationState::Segment& AnimationState::segment(std::int64_t index) {
    for (Segment& s : m_segments) {
        if (s.index == index) {
            return s;
        }
    }
    m_segments.push_back(Segment{index, m_next, {}});
    return m_segments.back();
}

void AnimationState::beginFrame(const FrameStart& start) {
    m_colours.reset();
    m_rows = 0;
    m_rendering.reset();
    m_reuses = false;
    // Without a random pattern or any palette colour, m_colours stays empty, and the methods that
    // dereference it must not be called for this frame.
    if (!start.randomPattern || start.palette.size < 1) {
        return;
    }
    m_colours.emplace(
        std::vector<TColor>(start.palette.colors.begin(), start.palette.colors.begin() + start.palette.size));

    m_rows = std::max<std::int64_t>(start.size.height, 0);
    const std::int64_t t = m_next;
    const std::int64_t N = m_options.segmentFrames;
    const std::int64_t g = N > 0 ? t / N : 0;
    // Drops segments whose take-over is complete. At frame 100 of the example above, segment 0
    // goes and segment 1 stands alone.
    std::erase_if(m_segments, [g](const Segment& s) { return s.index < g; });
    segment(g);
    m_takeOver = 0;
    if (N > 0 && t >= segmentBegins(m_options, g + 1)) {
        segment(g + 1);
        // With an overlap of 10 the share runs from 1/11 in the first shared frame to 10/11 in the
        // last, so it never reaches 0 or 1 while both segments are in force.
        m_takeOver =
            static_cast<double>(t - segmentBegins(m_options, g + 1) + 1) / static_cast<double>(m_options.overlap + 1);
    }
    // fullDepthRenderer and colourRow rely on this order: front() is the older segment, back() the
    // newer.
    std::sort(
        m_segments.begin(), m_segments.end(), [](const Segment& a, const Segment& b) { return a.index < b.index; });
    for (Segment& s : m_segments) {
        // The index goes into the upper half of the seed, so segments differ while segment 0 uses
        // the seed unchanged.
        const std::uint64_t seed = std::uint64_t{m_options.seed} ^ (static_cast<std::uint64_t>(s.index) << 32);
        // Rows are only added, so those already there keep the state they carry from earlier
        // frames.
        while (static_cast<std::int64_t>(s.rows.size()) < start.size.height) {
            s.rows.emplace_back(seed, static_cast<std::int64_t>(s.rows.size()));
        }
    }
}

void AnimationState::endFrame() {
    // If fullDepthRenderer was not called in this frame, this stores an empty value, and the next
    // frame cannot match it and reuses nothing.
    m_rendered = std::move(m_rendering);
    m_rendering.reset();
    ++m_next;
}

void AnimationState::fullDepthRenderer(const FullDepthOptions& options, std::int64_t W) {
    m_rendering = Rendering{m_colours->colours(), m_segments.front().index, options, W};
    // With one segment in force label matching carries every label of an unchanged row as it was.
    m_reuses = m_options.dots == DotMode::Coherent && m_segments.size() == 1 && m_rendered == m_rendering;
    if (m_kept.size() < static_cast<std::size_t>(m_rows)) {
        m_kept.resize(static_cast<std::size_t>(m_rows));
    }
}

// Returns the pixels kept for this row when its levels equal those of the frame just before, else
// nullptr. The pointer holds until keepRow replaces the row.
const TColor* AnimationState::sameRow(std::int64_t y, const std::uint16_t* levels, int bits, std::int32_t width) {
    KeptRow& kept = m_kept[static_cast<std::size_t>(y)];
    if (!m_reuses || kept.frame != m_next - 1 || kept.bits != bits ||
        kept.levels.size() != static_cast<std::size_t>(width) ||
        !std::equal(kept.levels.begin(), kept.levels.end(), levels)) {
        return nullptr;
    }
    // Marks the row as current, so that an unchanged row can be reused again in the next frame
    // without another keepRow.
    kept.frame = m_next;
    return kept.pixels.data();
}

void AnimationState::keepRow(
    std::int64_t y, const std::uint16_t* levels, int bits, std::int32_t width, const TColor* pixels) {
    KeptRow& kept = m_kept[static_cast<std::size_t>(y)];
    const auto n = static_cast<std::size_t>(std::max(width, 0));
    kept.frame = m_next;
    kept.bits = bits;
    kept.levels.assign(levels, levels + n);
    kept.pixels.assign(pixels, pixels + n);
}

void AnimationState::colourRow(std::int64_t y,
                               std::span<const std::int32_t> groupOf,
                               std::int32_t groups,
                               std::span<TColor> colourOfGroup) {
    const auto row = static_cast<std::size_t>(y);
    const DotMode mode = m_options.dots;
    m_segments.front().rows[row].colourGroups(groupOf, groups, mode, *m_colours, colourOfGroup);
    if (m_segments.size() < 2) {
        return;
    }
    thread_local std::vector<TColor> newer;
    thread_local std::vector<std::uint64_t> keys;
    newer.resize(static_cast<std::size_t>(groups));
    keys.resize(static_cast<std::size_t>(groups));
    m_segments.back().rows[row].colourGroups(groupOf, groups, mode, *m_colours, newer, keys);
    // Goes over the pixels, so groups that no pixel belongs to are left alone; meeting a group
    // twice gives the same colour. At a share of 3/11, a dot with point 0.2 has switched and one
    // with 0.5 has not.
    for (const std::int32_t g : groupOf) {
        const auto i = static_cast<std::size_t>(g);
        if (takeOverPoint(keys[i]) < m_takeOver) {
            colourOfGroup[i] = newer[i];
        }
    }
}

void AnimationColouring::colourRow(const FullDepthClasses& classes, TColor* colours) {
    thread_local std::vector<std::int32_t> dots;
    thread_local std::vector<TColor> colourOfDot;
    const auto count = static_cast<std::size_t>(classes.count);
    if (count == 0) {
        return;
    }
    dots.resize(count);
    // Classes that share a dot must get one colour, so colours are drawn per dot and then spread
    // back over the classes.
    const std::int32_t n = fullDepthDots(classes, RunColumns::Scattered, dots.data());
    colourOfDot.resize(static_cast<std::size_t>(n));
    m_state.colourRow(classes.y, std::span(dots).first(count), n, colourOfDot);
    for (std::size_t i = 0; i < count; ++i) {
        colours[i] = colourOfDot[static_cast<std::size_t>(dots[i])];
    }
}

bool animatesDepths(const DepthLookup& depths, std::int64_t W) {
    return depths.maxDepth() < W;
}

void renderAnimatedRow(
    AnimationState& state, TColor* row, std::int32_t width, std::int64_t y, const DepthLookup& depths, std::int64_t W) {
    if (width <= 0) {
        return;
    }
    // The pattern column each pixel shows, as the pass finds it: the row rendered once more with a
    // pattern whose pixels number its columns from 1 (0, black, where the pass reads outside it).
    thread_local Bitmap columns;
    thread_local std::vector<TColor> shown;
    thread_local std::vector<std::int32_t> groupOf;
    thread_local std::vector<TColor> colourOfGroup;
    // The numbered pattern depends only on W, so each thread builds it once and keeps it until W
    // changes.
    if (columns.width() != W) {
        columns = Bitmap(static_cast<std::int32_t>(W), 1);
        for (std::int32_t c = 0; c < W; ++c) {
            columns.row(0)[c] = static_cast<TColor>(c + 1);
        }
    }
    const auto n = static_cast<std::size_t>(width);
    shown.assign(row, row + n);
    renderRows(shown.data(), width, width, 0, 1, columns, true, depths, W);
    // Group W stands for the pixels that show black.
    groupOf.resize(n);
    for (std::size_t x = 0; x < n; ++x) {
        // With W = 100, shown values 1 to 100 become groups 0 to 99 and black becomes group 100,
        // hence the W + 1 groups below.
        groupOf[x] = shown[x] == 0 ? static_cast<std::int32_t>(W) : static_cast<std::int32_t>(shown[x]) - 1;
    }
    colourOfGroup.resize(static_cast<std::size_t>(W) + 1);
    state.colourRow(y, groupOf, static_cast<std::int32_t>(W + 1), colourOfGroup);
    for (std::size_t x = 0; x < n; ++x) {
        row[x] = shown[x] == 0 ? clBlack : colourOfGroup[static_cast<std::size_t>(groupOf[x])];
    }
}

} // namespace tessellon::engine
