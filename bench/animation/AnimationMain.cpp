// The animation measurement (bench/animation): how the dots of an animated stereogram follow one
// another from frame to frame, for label matching (engine/DotCoherence) against the other ways an
// animation could be coloured, on the sequences of Sequences.h, at far separation 90 and near 60
// (pattern width 90, near depth 30), at one subpixel a pixel and at the default four.
//
// The ways compared, all on the classes of the program's full-depth renderer, coloured by dot
// groups, the dots of the renderer's own colouring (engine::fullDepthDots, random dots' runs
// scattered):
//   label matching   the program's animation (engine::AnimationState, AnimationColouring),
//                    DotMode::Coherent
//   fresh dots       DotMode::Fresh: every frame a new random colouring
//   fixed field      each dot group the colour a fixed random field has at its pixel (the same
//                    groups as label matching)
//   fixed pattern    the renderer's own colouring with one random pattern for every frame: what
//                    rendering the frames as stills with one seed gives
//   majority colour  each group the colour most of its subpixels had in the last frame: the
//                    shortcut that flickers least, shown because it wears the pattern out
//   stills           the renderer's own colouring with a new random pattern every frame: the
//                    program's still of each frame, the reference for the depth
//
// What is measured between consecutive frames:
//   flicker            the share of pixels whose colour changes
//   floor              what any colouring that looks at no colour must change: each new dot group
//                      keeps at most the subpixels of one group of the last frame (its largest
//                      piece), and the rest change unless their new colour happens to equal the
//                      old, which two independent random colours do with probability sum q^2 (q
//                      the palette's shares): floor = (1 - sum q^2) x (subpixels outside their
//                      new group's largest old piece) / subpixels
//   unchanged classes  the share of pixels whose every subpixel's class is the same set of
//                      subpixels as in the last frame that nevertheless change colour
// and per frame: the depth decoded back (bench/quality's decoder and scorer, RMS error in pixels).
// After a loop of `--loop` frames (the sequence forwards and back): the pattern's health, against
// a fresh random colouring of the same frame's groups: neighbours equal, the mean run of equal
// colour, the autocorrelation of the luminance at one pixel across and down, the distance of the
// colour histograms, the share of hidden points whose two pixels are equal (an echo; K = 1), and
// the depth decoded.
//
// With --video, the label-matched frames of one sequence go into each video format and are read
// back: lossless ones must hold exactly the frames, the lossy MP4 (CRF 18, 4:2:0) is scored by the
// depth decoded from it, and the sizes are compared with fresh dots'.

#include "bench/animation/Sequences.h"
#include "bench/quality/DepthScore.h"
#include "bench/quality/SeparationDecoder.h"
#include "bench/quality/ViewGeometry.h"
#include "engine/Animation.h"
#include "engine/Bitmap.h"
#include "engine/DotCoherence.h"
#include "engine/FullDepth.h"
#include "engine/GenerationSettings.h"
#include "engine/GreyDepth.h"
#include "platform/io/Picture.h"
#include "platform/io/Video.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace tessellon;
using namespace tessellon::bench;
using engine::Bitmap;
using engine::TColor;

namespace {

// The renderer and the decoder's geometry both take these two values. They must stay the same for
// both, or the decoded depth would be scored against separations the picture was not made with.
constexpr std::int32_t kPatternWidth = 90;
constexpr std::int32_t kNearDepth = 30;

// The settings of one call of the program. main() fills them in before any run starts, and each
// Run keeps a reference to them.
struct Options {
    int width = 600;
    int height = 400;
    int frames = 48;
    int loop = 300;
    int healthFrames = 4; // the loop's last frames whose health is averaged
    int depthEvery = 1;   // decode every n-th frame of the sequences
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into
    // one thread.
    int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
    std::uint64_t seed = 42;
    std::vector<int> ks{1, 4};
    std::vector<std::string> sequences = sequenceNames();
    bool video = true;
    std::string markdown;
    std::string keep;       // a folder for the videos
    std::string writeMaps;  // only write the first sequence's maps, 8-bit BMP files, into this folder
    std::string writeVideo; // and (or only) as a lossless depth video (FFV1) of this name
};

// The SplitMix64 step, used as a hash: neighbouring inputs such as pixel numbers give unrelated
// results. Every operation in it can be undone, so two different inputs never give the same
// output.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Calls row once for each y and returns when all are done. The threads draw row numbers from one
// counter, so slow rows do not hold up a fixed share. Rows run at the same time and in no set
// order: row may write only what belongs to its own y, and must not throw, since an exception
// leaving a thread ends the program.
void parallelRows(int height, int threads, const std::function<void(int)>& row) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // Each thread overshoots once before it stops: with 3 rows and 2 threads the counter
            // ends at 5, and the values 3 and 4 are never passed to row.
            for (int y = next++; y < height; y = next++) {
                row(y);
            }
        });
    }
    for (std::thread& t : pool) {
        t.join();
    }
}

engine::GreyImage greyOf(const DepthMap& map) {
    engine::GreyImage grey;
    grey.width = map.width;
    grey.height = map.height;
    grey.bits = 16;
    grey.levels.resize(map.g.size());
    for (std::size_t i = 0; i < map.g.size(); ++i) {
        // The clamp comes before the conversion, since a value outside 0 to 1 would wrap in 16
        // bits. 0.5 becomes 32767.5 and is rounded to 32768.
        grey.levels[i] = static_cast<std::uint16_t>(std::lround(std::clamp(map.g[i], 0.0, 1.0) * 65535));
    }
    return grey;
}

// Splits the packed colours into the three float planes the scorer takes. Red is the lowest byte:
// 0xFF8040 gives red 64, green 128 and blue 255.
ColourPlanes planesOf(const Bitmap& b) {
    ColourPlanes p;
    p.width = b.width();
    p.height = b.height();
    p.red.resize(b.pixelCount());
    p.green.resize(b.pixelCount());
    p.blue.resize(b.pixelCount());
    for (std::size_t i = 0; i < b.pixelCount(); ++i) {
        const TColor c = b.data()[i];
        p.red[i] = static_cast<float>(c & 0xFFu);
        p.green[i] = static_cast<float>((c >> 8) & 0xFFu);
        p.blue[i] = static_cast<float>((c >> 16) & 0xFFu);
    }
    return p;
}

// A pattern that depends on nothing but its arguments, so the same seed gives the same pattern
// again. The palette must not be empty.
Bitmap randomPattern(const std::vector<TColor>& palette, int width, int height, std::uint64_t seed) {
    Bitmap pattern(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The factor gives each pixel its own number as long as the width does not pass
            // 100003; otherwise the end of one row would share numbers with the start of the next.
            const std::uint64_t h =
                mix(seed ^ mix(static_cast<std::uint64_t>(y) * 100003u + static_cast<std::uint64_t>(x)));
            // A colour standing in the palette several times is drawn that much more often, which
            // chanceEqual() takes into account.
            pattern.row(y)[x] = palette[(h >> 11) % palette.size()];
        }
    }
    return pattern;
}

std::vector<TColor> defaultPalette() {
    engine::GenerationSettings settings;
    const engine::PatternPalette p = settings.buildPatternPalette();
    // Only the first p.size entries of the fixed colour array are in use, so the rest must not get
    // into the draws.
    return std::vector<TColor>(p.colors.begin(), p.colors.begin() + p.size);
}

// The probability that two independent draws from the palette give the same colour. Entries are
// counted by colour first, because repeats raise it: for four entries a, a, b, c the shares are
// 1/2, 1/4 and 1/4, and the result is 0.25 + 0.0625 + 0.0625 = 0.375.
double chanceEqual(const std::vector<TColor>& palette) {
    std::map<TColor, int> counts;
    for (const TColor c : palette) {
        ++counts[c];
    }
    double sum = 0;
    for (const auto& [c, n] : counts) {
        const double q = static_cast<double>(n) / palette.size();
        sum += q * q;
    }
    return sum;
}

// ---- the ways of colouring ----

enum Way { kCoherent, kFresh, kField, kFixedPattern, kMajority, kStills, kWays };
// In the order of Way, whose values index this table and the arrays of size kWays; a new way needs
// its name at the same place.
const char* const kWayNames[kWays] = {
    "label matching", "fresh dots", "fixed field", "fixed pattern", "majority colour", "stills"};

// One row's state for the ways the bench colours itself.
struct RowState {
    // Both arrays have one entry a subpixel: the class is the index of the class's first subpixel,
    // the group a dot number counted from 0.
    std::vector<std::int32_t> classes, groups; // this frame
    std::vector<std::int32_t> lastClasses, lastGroups;
    std::vector<std::uint64_t> classHash, lastClassHash; // per class id: a hash of its members
    std::vector<TColor> majoritySub;                     // majority colour: the last frame's subpixel colours
    // How many colours majority() has drawn at random in this row. It goes into the key of each
    // draw, so no two dots of the row share one.
    std::uint64_t births = 0;
};

// Counts for one row or, added up, for a whole sequence. They stay plain sums until the report
// divides them, so rows and frames can be added in any grouping.
struct Transition {
    double pixels = 0, subpixels = 0;
    double floorSubpixels = 0; // outside the largest old piece
    double unchangedPixels = 0;
    std::array<double, kWays> changed{};
    // The changed pixels among those counted in unchangedPixels, which is the number to divide by.
    std::array<double, kWays> changedUnchanged{};
};

// The pattern's figures for one frame, or their mean over several when runSequence() adds them up
// by shares.
struct Health {
    double equal = 0, run = 0, acrossCorr = 0, downCorr = 0, histogram = 0, echo = 0, depth = 0;
    int echoes = 0;
};

// Measures b, with fresh as the reference for the colour histogram alone; both must have the same
// size. The depth error is worked out by the caller and just stored. Given the same picture twice,
// the histogram distance is 0.
Health healthOf(const Bitmap& b, const Bitmap& fresh, const DepthMap& map, int K, double depthRms) {
    Health h;
    const int w = b.width();
    const int hgt = b.height();
    double pairs = 0;
    double runs = 0;
    std::vector<double> lum(b.pixelCount());
    for (std::size_t i = 0; i < b.pixelCount(); ++i) {
        const TColor c = b.data()[i];
        // The Rec. 709 luminance weights, applied to the stored bytes as they are.
        lum[i] = 0.2126 * (c & 0xFF) + 0.7152 * ((c >> 8) & 0xFF) + 0.0722 * ((c >> 16) & 0xFF);
    }
    const double mean = std::accumulate(lum.begin(), lum.end(), 0.0) / static_cast<double>(lum.size());
    double var = 0;
    double across = 0;
    double down = 0;
    for (int y = 0; y < hgt; ++y) {
        // A run does not go on from one row to the next, so each row starts one. The row A A B A
        // has three runs, a mean length of 4 / 3.
        runs += 1;
        for (int x = 0; x < w; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            var += (lum[i] - mean) * (lum[i] - mean);
            if (x > 0) {
                pairs += 1;
                h.equal += b.data()[i] == b.data()[i - 1] ? 1 : 0;
                runs += b.data()[i] != b.data()[i - 1] ? 1 : 0;
                across += (lum[i] - mean) * (lum[i - 1] - mean);
            }
            if (y > 0) {
                down += (lum[i] - mean) * (lum[i - static_cast<std::size_t>(w)] - mean);
            }
        }
    }
    h.equal /= pairs;
    h.run = static_cast<double>(b.pixelCount()) / runs;
    // Both sums are divided by the sum of squares over the whole picture, which keeps the results
    // between -1 and 1.
    h.acrossCorr = across / var;
    h.downCorr = down / var;
    std::map<TColor, double> histogram;
    for (std::size_t i = 0; i < b.pixelCount(); ++i) {
        histogram[b.data()[i]] += 1.0;
        // One map holds the difference of the two histograms, so a colour found in only one
        // picture counts too.
        histogram[fresh.data()[i]] -= 1.0;
    }
    for (const auto& [c, d] : histogram) {
        // Runs from 0 for equal histograms to 2 for no colour in common. With 60 red and 40 blue
        // pixels against 50 and 50, it is (10 + 10) / 100 = 0.2.
        h.histogram += std::abs(d) / static_cast<double>(b.pixelCount());
    }
    // Compared only at one subpixel a pixel; above that a pixel is a mean of several subpixels,
    // and its equality with another no longer speaks of a single pair of dots.
    if (K == 1) {
        ViewGeometry geometry;
        geometry.patternWidth = kPatternWidth;
        geometry.nearDepth = kNearDepth;
        double hiddenEqual = 0;
        for (int y = 0; y < hgt; ++y) {
            const std::vector<double> row(map.g.begin() + static_cast<std::ptrdiff_t>(y) * w,
                                          map.g.begin() + static_cast<std::ptrdiff_t>(y + 1) * w);
            for (int x = 0; x < w; ++x) {
                // Adding 0.5 before the cut to int rounds the separation to whole pixels.
                const auto s = static_cast<int>(geometry.separation(row[static_cast<std::size_t>(x)]) + 0.5);
                const int left = x - s / 2;
                // Taken from left rather than from x, so the two are exactly s apart for odd s as
                // well: x = 100 and s = 75 give 63 and 138.
                const int right = left + s;
                // A pair that reaches past either edge has no two pixels to compare and is left
                // out, as are the points that are not hidden.
                if (left < 0 || right >= w || !geometry.hidden(row, static_cast<std::size_t>(x))) {
                    continue;
                }
                // Counts the hidden points looked at, whether their pixels are equal or not; the
                // share below divides by it.
                ++h.echoes;
                hiddenEqual += b.pixel(left, y) == b.pixel(right, y) ? 1 : 0;
            }
        }
        h.echo = h.echoes > 0 ? hiddenEqual / h.echoes : 0;
    }
    h.depth = depthRms;
    return h;
}

// Decodes one rendered frame and scores it against the map it was made from, so frame and map must
// belong together. The decoder runs its own threads, which is why this is called between frames
// and not from a row.
double depthRms(const Bitmap& frame, const DepthMap& map, int threads) {
    ViewGeometry geometry;
    geometry.patternWidth = kPatternWidth;
    geometry.nearDepth = kNearDepth;
    ScoreOptions options;
    options.decoder.threads = threads;
    return scoreStereogram(planesOf(frame), map, geometry, options).rms;
}

// The decoded errors of a frame at its scored points, for comparing two decodings of a frame.
std::vector<double> depthErrors(const Bitmap& frame, const DepthMap& map, int threads) {
    ViewGeometry geometry;
    geometry.patternWidth = kPatternWidth;
    geometry.nearDepth = kNearDepth;
    ScoreOptions options;
    options.decoder.threads = threads;
    std::vector<double> errors;
    scoreStereogram(planesOf(frame), map, geometry, options, &errors);
    return errors;
}

// ---- one run of a sequence at one oversampling ----

struct SequenceResult {
    std::string name;
    int K = 1;
    Transition total;
    // Sums over depthFrames frames, not means. The majority colour is not decoded here, so its
    // entry stays 0.
    std::array<double, kWays> depthSum{};
    int depthFrames = 0;
    // The entry of the fresh dots stays empty; their figures are in freshHealth, the base the
    // others are compared with.
    std::array<Health, kWays> health{}; // after the loop, averaged over its last frames
    Health freshHealth;
    double seconds = 0;
};

// One line of the video table. The exact flag is set from a comparison only for the label-matched
// files that runSequence() reads back pixel by pixel.
struct VideoResult {
    std::string name;
    double megabytesPerSecond = 0;
    bool exact = false;
    std::string note;
};

// Renders a sequence in all six ways side by side and compares each frame with the one before. The
// animation states, the row states and m_last carry over from call to call, so the frames must
// come in playing order, and each new sequence needs a new Run.
class Run {
  public:
    // Each source of random colours gets its own offset from the seed, so the ways do not draw the
    // same numbers while one seed still repeats the whole measurement. The options are kept by
    // reference and must outlive the Run.
    Run(const Options& options, const std::string& name, int K)
        : m_options(options), m_name(name), m_K(K), m_palette(defaultPalette()), m_colours(m_palette),
          m_coherent({static_cast<std::uint32_t>(options.seed), engine::DotMode::Coherent}),
          m_fresh({static_cast<std::uint32_t>(options.seed + 1), engine::DotMode::Fresh}),
          m_renderer(engine::FullDepthOptions{kNearDepth, K, false, true}, kPatternWidth),
          m_fixedPattern(randomPattern(m_palette, kPatternWidth, options.height, options.seed + 2)) {
        m_rows.resize(static_cast<std::size_t>(options.height));
        for (int w = 0; w < kWays; ++w) {
            m_frames[static_cast<std::size_t>(w)] = Bitmap(options.width, options.height);
            m_last[static_cast<std::size_t>(w)] = Bitmap(options.width, options.height);
        }
        m_start.size = {options.width, options.height};
        m_start.randomPattern = true;
        m_start.palette.size = static_cast<int>(m_palette.size());
        // The array is large enough because m_palette was itself cut from a palette of this kind.
        std::copy(m_palette.begin(), m_palette.end(), m_start.palette.colors.begin());
    }

    // Renders the next frame of the given map in every way; counts the transition from the last.
    void frame(const DepthMap& map, bool count) {
        const engine::GreyImage grey = greyOf(map);
        // The frame number goes into the seed, so a map shown again later in the loop still gets a
        // new pattern.
        const Bitmap stillPattern =
            randomPattern(m_palette, kPatternWidth, m_options.height, mix(m_options.seed + 3 + m_frameIndex));
        const int w = m_options.width;
        // Subpixels in a row: 600 pixels at K = 4 make 2400.
        const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(m_K);
        // One slot a row, so the threads can count without a lock.
        std::vector<Transition> perRow(static_cast<std::size_t>(m_options.height));
        const bool first = m_frameIndex == 0;
        // Both states are opened before the first row and closed after the last one has finished.
        // The rows in between are coloured through the two AnimationColouring objects.
        m_coherent.beginFrame(m_start);
        m_fresh.beginFrame(m_start);
        engine::AnimationColouring coherent(m_coherent);
        engine::AnimationColouring fresh(m_fresh);
        parallelRows(m_options.height, m_options.threads, [&](int y) {
            RowState& r = m_rows[static_cast<std::size_t>(y)];
            // Last frame's arrays move aside and their older storage is filled anew. In the first
            // frame the last arrays are still empty, which is why no transition is counted there.
            std::swap(r.classes, r.lastClasses);
            std::swap(r.groups, r.lastGroups);
            std::swap(r.classHash, r.lastClassHash);
            r.classes.resize(n);
            r.groups.resize(n);
            // Set to zero each time because the members are added up below.
            r.classHash.assign(n, 0);
            // The renderer's classes and its dots, the groups every way here colours.
            const engine::FullDepthClasses& c = m_renderer.classes(grey, y);
            for (std::size_t i = 0; i < n; ++i) {
                const std::int32_t l = c.left[i];
                // Follows the link to the left to name each class by its first subpixel. One pass
                // is enough as long as links point to earlier subpixels, whose class is then
                // known: links -1, -1, 0, 1, 2 give classes 0, 1, 0, 1, 0.
                r.classes[i] = (l < 0 || static_cast<std::size_t>(l) == i) ? static_cast<std::int32_t>(i)
                                                                           : r.classes[static_cast<std::size_t>(l)];
            }
            // Fills in the dot of each subpixel and returns how many dots there are; the colour
            // tables below are sized by that count.
            const std::int32_t groups = engine::fullDepthDots(c, engine::RunColumns::Scattered, r.groups.data());
            for (std::size_t i = 0; i < n; ++i) {
                // A sum does not depend on the order of the members, so equal sets get equal
                // hashes, and different sets differ except by a rare chance.
                r.classHash[static_cast<std::size_t>(r.classes[i])] += mix(i + 1);
            }

            std::vector<TColor> sub(n);
            // All ways write their subpixel colours into the same sub, so each must be composed
            // into its own frame before the next one overwrites it.
            auto compose = [&](Way way) { reduceRow(sub, m_frames[static_cast<std::size_t>(way)].row(y)); };
            // The stills: the program's colouring with a new random pattern every frame; then with
            // one pattern for every frame.
            engine::FullDepthPatternColouring(stillPattern, true, engine::RunColumns::Scattered)
                .colourRow(c, sub.data());
            compose(kStills);
            engine::FullDepthPatternColouring(m_fixedPattern, true, engine::RunColumns::Scattered)
                .colourRow(c, sub.data());
            compose(kFixedPattern);
            coherent.colourRow(c, sub.data());
            compose(kCoherent);
            fresh.colourRow(c, sub.data());
            compose(kFresh);

            // The fixed field: each dot the field's colour at its place, the column of a dot beyond
            // the left edge, else the pixel of its first subpixel.
            std::vector<TColor> colourOfGroup(static_cast<std::size_t>(groups));
            std::vector<char> placed(static_cast<std::size_t>(groups), 0);
            for (std::size_t i = 0; i < n; ++i) {
                const auto g = static_cast<std::size_t>(r.groups[i]);
                // The subpixels are taken from the left, so the first one of a dot decides its
                // place and the later ones change nothing.
                if (placed[g] == 0) {
                    placed[g] = 1;
                    // At K = 4 a dot numbered 200 whose first subpixel is 1003 takes the field's
                    // colour at pixel 1003 / 4 = 250.
                    const std::uint64_t place =
                        g < static_cast<std::size_t>(kPatternWidth) ? g : i / static_cast<std::size_t>(m_K);
                    // The row fills the upper half of the key and the place the lower, so no two
                    // places share a key. The frame number is left out on purpose: it would make
                    // the field move.
                    const std::uint64_t h = mix(
                        m_options.seed ^ mix(static_cast<std::uint64_t>(y) << 32 | static_cast<std::uint32_t>(place)));
                    colourOfGroup[g] = m_palette[(h >> 11) % m_palette.size()];
                }
            }
            for (std::size_t i = 0; i < n; ++i) {
                sub[i] = colourOfGroup[static_cast<std::size_t>(r.groups[i])];
            }
            compose(kField);
            // Writes its choices over colourOfGroup, so the fixed field must have been composed by
            // now.
            majority(r, y, colourOfGroup, groups);
            for (std::size_t i = 0; i < n; ++i) {
                sub[i] = colourOfGroup[static_cast<std::size_t>(r.groups[i])];
            }
            compose(kMajority);

            if (!first && count) {
                // Needs this row finished in every way, and the last frame still in m_last, so it
                // comes after the last compose and before the swap.
                perRow[static_cast<std::size_t>(y)] = transition(r, y);
            }
        });
        m_coherent.endFrame();
        m_fresh.endFrame();
        if (!first && count) {
            // Added up on the calling thread in row order, so the totals do not depend on the
            // number of threads.
            for (const Transition& t : perRow) {
                m_total.pixels += t.pixels;
                m_total.subpixels += t.subpixels;
                m_total.floorSubpixels += t.floorSubpixels;
                m_total.unchangedPixels += t.unchangedPixels;
                for (int k = 0; k < kWays; ++k) {
                    m_total.changed[static_cast<std::size_t>(k)] += t.changed[static_cast<std::size_t>(k)];
                    m_total.changedUnchanged[static_cast<std::size_t>(k)] +=
                        t.changedUnchanged[static_cast<std::size_t>(k)];
                }
            }
        }
        for (int k = 0; k < kWays; ++k) {
            // The new frames become the last ones, which is where current() finds them. The old
            // bitmaps are drawn over completely by the next frame.
            std::swap(m_frames[static_cast<std::size_t>(k)], m_last[static_cast<std::size_t>(k)]);
        }
        ++m_frameIndex;
    }

    // The frames just rendered.
    const Bitmap& current(Way w) const { return m_last[static_cast<std::size_t>(w)]; }
    const Transition& total() const { return m_total; }
    double floorShare() const { return (1 - chanceEqual(m_palette)) * m_total.floorSubpixels / m_total.subpixels; }

  private:
    // Each pixel the mean of its K subpixels, as the renderer makes it.
    void reduceRow(const std::vector<TColor>& sub, TColor* out) const {
        // The colours are already given subpixel by subpixel, so each subpixel stands for itself
        // and composeRow() has only the averaging left to do.
        std::vector<std::int32_t> identity(sub.size());
        std::iota(identity.begin(), identity.end(), 0);
        engine::composeRow(identity, sub, m_K, out);
    }

    // Picks each dot's colour from what its subpixels showed in the last frame and remembers the
    // result for the next. It reads groupColour only by leaving it alone: a dot without a subpixel
    // in the row keeps the value passed in, which nothing displays.
    void majority(RowState& r, int y, std::vector<TColor>& groupColour, std::int32_t groups) {
        const std::size_t n = r.groups.size();
        const auto count = static_cast<std::size_t>(groups);
        // True in the row's first frame, when there is nothing to vote with and every dot gets a
        // random colour.
        if (r.majoritySub.size() != n) {
            for (std::size_t g = 0; g < count; ++g) {
                // The row in the upper half and the running count in the lower keep the keys of
                // all rows and draws apart.
                groupColour[g] =
                    m_colours.draw(mix(m_options.seed + 7) ^ mix(static_cast<std::uint64_t>(y) << 32 | r.births++));
            }
        } else {
            std::vector<std::map<TColor, int>> votes(count);
            for (std::size_t i = 0; i < n; ++i) {
                // The dot is this frame's, the colour is last frame's at the same subpixel: that
                // is the vote for keeping it.
                ++votes[static_cast<std::size_t>(r.groups[i])][r.majoritySub[i]];
            }
            for (std::size_t g = 0; g < count; ++g) {
                int most = -1;
                for (const auto& [c, v] : votes[g]) {
                    // The map runs in order of colour value and only a larger count replaces the
                    // leader, so a tie goes to the lower value: two votes each for 0x0000FF and
                    // 0x00FF00 give 0x0000FF. This keeps the result repeatable.
                    if (v > most) {
                        most = v;
                        groupColour[g] = c;
                    }
                }
            }
        }
        r.majoritySub.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Stored by subpixel, not by dot, because dot numbers have no lasting meaning from one
            // frame to the next.
            r.majoritySub[i] = groupColour[static_cast<std::size_t>(r.groups[i])];
        }
    }

    // Compares one row with the last frame: first the subpixels that no colouring blind to colour
    // could keep, then the pixels that did change in each way.
    Transition transition(const RowState& r, int y) const {
        Transition t;
        const std::size_t n = r.classes.size();
        const int w = m_options.width;
        t.pixels = w;
        t.subpixels = static_cast<double>(n);
        // Each new group's largest piece of one old group.
        std::vector<std::pair<std::int32_t, std::int32_t>> pieces(n);
        for (std::size_t i = 0; i < n; ++i) {
            pieces[i] = {r.groups[i], r.lastGroups[i]};
        }
        // Sorting brings equal pairs of new and old dot together, so the pieces can be counted as
        // runs.
        std::sort(pieces.begin(), pieces.end());
        std::size_t i = 0;
        while (i < n) {
            std::size_t j = i;
            int largest = 0;
            // With new dots 5 5 5 5 7 over old dots 2 2 3 2 3, dot 5 has pieces of 3 and 1 and dot
            // 7 one piece of 1. The floor grows by 4 - 3 = 1 and then by 1 - 1 = 0.
            while (j < n && pieces[j].first == pieces[i].first) {
                std::size_t k = j;
                while (k < n && pieces[k] == pieces[j]) {
                    ++k;
                }
                largest = std::max(largest, static_cast<int>(k - j));
                j = k;
            }
            t.floorSubpixels += static_cast<double>(j - i) - largest;
            i = j;
        }
        for (int x = 0; x < w; ++x) {
            bool same = true;
            for (int k = 0; k < m_K; ++k) {
                const auto s = static_cast<std::size_t>(x * m_K + k);
                const auto c = static_cast<std::size_t>(r.classes[s]);
                // An equal class number only says that both classes begin at the same subpixel;
                // the hash says that the other members agree too. One differing subpixel is enough
                // to count the whole pixel as changed in class.
                same = same && r.classes[s] == r.lastClasses[s] && r.classHash[c] == r.lastClassHash[c];
            }
            t.unchangedPixels += same ? 1 : 0;
            for (int k = 0; k < kWays; ++k) {
                const bool changed =
                    m_frames[static_cast<std::size_t>(k)].row(y)[x] != m_last[static_cast<std::size_t>(k)].row(y)[x];
                t.changed[static_cast<std::size_t>(k)] += changed ? 1 : 0;
                t.changedUnchanged[static_cast<std::size_t>(k)] += changed && same ? 1 : 0;
            }
        }
        return t;
    }

    // A reference, not a copy: the options of the caller must stay alive and unchanged.
    const Options& m_options;
    std::string m_name;
    int m_K;
    // Must stay declared before m_colours and m_fixedPattern, since members are initialised in
    // this order and both are built from it.
    std::vector<TColor> m_palette;
    engine::DotColours m_colours;
    engine::AnimationState m_coherent;
    engine::AnimationState m_fresh;
    engine::FrameStart m_start;
    engine::FullDepthRenderer m_renderer;
    Bitmap m_fixedPattern;
    // One entry a row, kept from frame to frame. A row is handled by one thread at a time, so no
    // lock is needed.
    std::vector<RowState> m_rows;
    std::array<Bitmap, kWays> m_frames;
    std::array<Bitmap, kWays> m_last;
    Transition m_total;
    std::uint64_t m_frameIndex = 0;
};

std::string percent(double share, int digits = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f %%", digits, 100 * share);
    return text;
}
std::string fixed(double v, int digits = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}
// Writes the plus sign as well, for columns that show a difference or a correlation.
std::string signedFixed(double v, int digits = 3) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.*f", digits, v);
    return text;
}

// Measures one sequence at one oversampling in two separate runs: the sequence once through, for
// flicker, depth and videos, and then the long loop for the pattern's health. Videos are written
// only when a list for their results is given.
SequenceResult runSequence(const Options& options, const std::string& name, int K, std::vector<VideoResult>* videos) {
    const auto start = std::chrono::steady_clock::now();
    SequenceResult result;
    result.name = name;
    result.K = K;

    // The sequence, scored frame by frame.
    {
        Run run(options, name, K);
        std::vector<std::unique_ptr<platform::VideoWriter>> writers;
        std::vector<std::pair<std::string, platform::VideoFormat>> lossless;
        std::vector<Bitmap> kept; // the label-matched frames, for checking the videos read back
        std::vector<DepthMap> maps;
        std::string folder;
        if (videos != nullptr) {
            folder = options.keep.empty()
                         ? (std::filesystem::temp_directory_path() / "tessellon-animation-bench").string()
                         : options.keep;
            std::filesystem::create_directories(folder);
            // The order of these calls fixes the places in writers, and the frame loop below picks
            // each file's frames by place.
            auto add = [&](const std::string& file, platform::VideoFormat format, std::optional<int> crf) {
                writers.push_back(std::make_unique<platform::VideoWriter>(
                    folder + "/" + file, format, options.width, options.height, platform::VideoOptions{{30, 1}, crf}));
            };
            lossless = {{"label-matching.mp4", platform::VideoFormat::Mp4},
                        {"label-matching.webm", platform::VideoFormat::WebM},
                        {"label-matching.mkv", platform::VideoFormat::Mkv},
                        {"label-matching.gif", platform::VideoFormat::Gif}};
            for (const auto& [file, format] : lossless) {
                // No CRF is passed for these files, which are read back later and compared pixel
                // by pixel.
                add(file, format, std::nullopt);
            }
            add("label-matching-crf18.mp4", platform::VideoFormat::Mp4, 18);
            add("fresh-dots-crf18.mp4", platform::VideoFormat::Mp4, 18);
            add("fresh-dots.mp4", platform::VideoFormat::Mp4, std::nullopt);
        }
        for (int t = 0; t < options.frames; ++t) {
            const DepthMap map = sequenceFrame(name, t, options.frames, options.width, options.height);
            run.frame(map, true);
            // With 48 frames and a step of 4, the frames 0, 4, up to 44 are decoded, 12 in all.
            // Flicker is still counted on every frame.
            if (t % options.depthEvery == 0) {
                for (const Way w : {kCoherent, kStills, kField, kFixedPattern, kFresh}) {
                    result.depthSum[static_cast<std::size_t>(w)] += depthRms(run.current(w), map, options.threads);
                }
                ++result.depthFrames;
            }
            if (videos != nullptr) {
                for (std::size_t v = 0; v < writers.size(); ++v) {
                    // Of the seven writers the last two, 5 and 6, are the fresh-dots files; 0 to 4
                    // get the label-matched frames.
                    writers[v]->add(
                        run.current(v + 2 == writers.size() || v + 1 == writers.size() ? kFresh : kCoherent));
                }
                // A copy is needed, as the bitmap behind current() is drawn over two frames later.
                kept.push_back(run.current(kCoherent));
                maps.push_back(map);
            }
        }
        result.total = run.total();
        if (videos != nullptr) {
            for (auto& w : writers) {
                // The files must be complete before their size is taken and before they are opened
                // for reading.
                w->finish();
            }
            // 48 frames last 1.6 seconds, so a file of 3.2 million bytes is listed as 2.00 MB/s.
            const double seconds = options.frames / 30.0;
            auto sizeOf = [&](const std::string& file) {
                return static_cast<double>(std::filesystem::file_size(folder + "/" + file)) / 1e6 / seconds;
            };
            for (const auto& [file, format] : lossless) {
                platform::VideoReader reader(folder + "/" + file);
                Bitmap back;
                bool exact = true;
                std::size_t i = 0;
                while (reader.nextColour(back)) {
                    // The test on i comes first, so a video with too many frames counts as not
                    // exact instead of reading past the kept ones.
                    exact = exact && i < kept.size() &&
                            std::equal(back.data(), back.data() + back.pixelCount(), kept[i].data());
                    ++i;
                }
                // Catches a video that ended too early, which the loop alone would pass.
                exact = exact && i == kept.size();
                videos->push_back({file, sizeOf(file), exact, ""});
            }
            // The lossy MP4: the depth decoded from its frames against that of the frames themselves.
            platform::VideoReader reader(folder + "/label-matching-crf18.mp4");
            Bitmap back;
            double sumSquares = 0;
            double points = 0;
            double rmsVideo = 0;
            double rmsFrames = 0;
            int frames = 0;
            // The reader moves on even for frames that are then skipped, so i keeps naming the
            // same frame in the video, in kept and in maps.
            for (std::size_t i = 0; reader.nextColour(back) && i < kept.size(); ++i) {
                if (static_cast<int>(i) % options.depthEvery != 0) {
                    continue;
                }
                const std::vector<double> a = depthErrors(back, maps[i], options.threads);
                const std::vector<double> b = depthErrors(kept[i], maps[i], options.threads);
                double fa = 0;
                double fb = 0;
                double fn = 0;
                for (std::size_t k = 0; k < a.size(); ++k) {
                    // Only points scored in both decodings count, so the two errors are taken over
                    // the same points.
                    if (std::isnan(a[k]) || std::isnan(b[k])) {
                        continue;
                    }
                    // Both errors are measured from the same true depth, so it cancels out: errors
                    // of 0.3 and 0.1 mean that the decoded depth moved by 0.2 pixels.
                    sumSquares += (a[k] - b[k]) * (a[k] - b[k]);
                    fa += a[k] * a[k];
                    fb += b[k] * b[k];
                    fn += 1;
                }
                points += fn;
                // These two are averaged frame by frame, while the movement above is pooled over
                // the points of all frames.
                rmsVideo += std::sqrt(fa / fn);
                rmsFrames += std::sqrt(fb / fn);
                ++frames;
            }
            videos->push_back({"label-matching-crf18.mp4",
                               sizeOf("label-matching-crf18.mp4"),
                               false,
                               "depth RMS " + fixed(rmsVideo / frames, 3) + " px against the frames' " +
                                   fixed(rmsFrames / frames, 3) + "; decoded depth moved by " +
                                   fixed(std::sqrt(sumSquares / points), 3) + " px RMS"});
            videos->push_back({"fresh-dots-crf18.mp4", sizeOf("fresh-dots-crf18.mp4"), false, ""});
            // Written without a CRF but not read back, so the flag stays false and the table shows
            // a dash for it.
            videos->push_back({"fresh-dots.mp4", sizeOf("fresh-dots.mp4"), false, "lossless"});
            // Only the temporary folder is cleared away; a folder named with --keep is left as it
            // is.
            if (options.keep.empty()) {
                std::filesystem::remove_all(folder);
            }
        }
    }

    // The loop: the pattern's health after it, against fresh colourings of the same frames.
    if (options.loop > 0) {
        // A new Run, so the loop starts without the dots and votes left by the first part.
        Run run(options, name, K);
        for (int f = 0; f < options.loop; ++f) {
            const DepthMap map =
                sequenceFrame(name, pingPong(f, options.frames), options.frames, options.width, options.height);
            // Every frame of the loop is rendered although few are measured, because label
            // matching and the majority colour build on the frame before. The transitions are not
            // counted here.
            run.frame(map, false);
            // With 300 frames and 4 to measure, 296 to 299 go on from here.
            if (f < options.loop - options.healthFrames) {
                continue;
            }
            const Bitmap& fresh = run.current(kFresh);
            const double freshDepth = depthRms(fresh, map, options.threads);
            const Health freshHealth = healthOf(fresh, fresh, map, K, freshDepth);
            auto accumulate = [&](Health& into, const Health& h) {
                // Each measured frame adds its share, so after the last one the sums are means.
                // main() keeps healthFrames between 1 and the loop's length, which makes the
                // shares add up to 1.
                const double share = 1.0 / options.healthFrames;
                into.equal += h.equal * share;
                into.run += h.run * share;
                into.acrossCorr += h.acrossCorr * share;
                into.downCorr += h.downCorr * share;
                into.histogram += h.histogram * share;
                into.echo += h.echo * share;
                into.depth += h.depth * share;
                // The count of the latest frame, not a mean; the report only asks whether it is
                // zero.
                into.echoes = h.echoes;
            };
            accumulate(result.freshHealth, freshHealth);
            for (const Way w : {kCoherent, kMajority, kField, kFixedPattern, kStills}) {
                const Bitmap& b = run.current(w);
                accumulate(result.health[static_cast<std::size_t>(w)],
                           healthOf(b, fresh, map, K, depthRms(b, map, options.threads)));
            }
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// Returns the exit status for bad usage, so that main() can end with it in one statement.
int usage() {
    std::fprintf(stderr,
                 "usage: bench_animation [--size WxH] [--frames N] [--loop N] [--ks 1,4] [--sequences a,b]\n"
                 "                       [--depth-every N] [--threads N] [--seed N] [--no-video]\n"
                 "                       [--keep DIR] [--markdown FILE] [--write-maps DIR]\n"
                 "                       [--write-video FILE.mkv]\n");
    return 2;
}

// Splits at commas and keeps empty parts between them: "a,,b" gives three parts, while an empty
// text gives none.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    return parts;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        // The one option without a value, so it is handled before the check that lets every later
        // branch take argv[++i].
        if (a == "--no-video") {
            options.video = false;
        } else if (!hasValue) {
            return usage();
        } else if (a == "--size") {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2) {
                return usage();
            }
        } else if (a == "--frames") {
            options.frames = std::atoi(argv[++i]);
        } else if (a == "--loop") {
            options.loop = std::atoi(argv[++i]);
        } else if (a == "--ks") {
            options.ks.clear();
            for (const std::string& k : splitList(argv[++i])) {
                options.ks.push_back(std::atoi(k.c_str()));
            }
        } else if (a == "--sequences") {
            options.sequences = splitList(argv[++i]);
        } else if (a == "--depth-every") {
            options.depthEvery = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--threads") {
            options.threads = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--seed") {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--keep") {
            options.keep = argv[++i];
        } else if (a == "--write-maps") {
            options.writeMaps = argv[++i];
        } else if (a == "--write-video") {
            options.writeVideo = argv[++i];
        } else if (a == "--markdown") {
            options.markdown = argv[++i];
        } else {
            return usage();
        }
    }
    // Two frames are the least that have a change between them to measure.
    if (options.frames < 2 || options.width < 200 || options.height < 8) {
        return usage();
    }
    // A loop of 2 frames is averaged over 2 instead of 4. The lower limit of 1 keeps the share 1 /
    // healthFrames finite even without a loop.
    options.healthFrames = std::min(options.healthFrames, std::max(1, options.loop));
    // Writing the maps replaces the measurement: the program ends after it.
    if (!options.writeMaps.empty() || !options.writeVideo.empty()) {
        // The maps of the first sequence as files, for the whole-process timings (bench/animation-speed).
        std::unique_ptr<platform::VideoWriter> video;
        if (!options.writeVideo.empty()) {
            video = std::make_unique<platform::VideoWriter>(options.writeVideo,
                                                            platform::VideoFormat::Mkv,
                                                            options.width,
                                                            options.height,
                                                            platform::VideoOptions{});
        }
        if (!options.writeMaps.empty()) {
            std::filesystem::create_directories(options.writeMaps);
        }
        for (int t = 0; t < options.frames; ++t) {
            const DepthMap map =
                sequenceFrame(options.sequences.front(), t, options.frames, options.width, options.height);
            Bitmap grey(map.width, map.height);
            for (std::size_t i = 0; i < map.g.size(); ++i) {
                const auto v = static_cast<TColor>(std::lround(std::clamp(map.g[i], 0.0, 1.0) * 255));
                // The product puts the same byte into all three channels: 0.5 gives 127.5, rounded
                // to 128 or 0x80, and so 0x808080.
                grey.data()[i] = v * 0x010101u;
            }
            if (video) {
                // Comes before the picture is saved, because saving moves the bitmap away.
                video->add(grey);
            }
            if (!options.writeMaps.empty()) {
                char name[32];
                // Leading zeros keep the files in frame order when sorted by name.
                std::snprintf(name, sizeof name, "/map%05d.bmp", t);
                platform::Picture::fromBitmap(std::move(grey)).save(options.writeMaps + name);
            }
        }
        if (video) {
            video->finish();
        }
        return 0;
    }

    std::vector<SequenceResult> results;
    std::vector<VideoResult> videos;
    for (const int K : options.ks) {
        for (const std::string& name : options.sequences) {
            // Videos are made once in a call: for the first sequence named, at the last K of the
            // list.
            const bool video = options.video && name == options.sequences.front() && K == options.ks.back();
            results.push_back(runSequence(options, name, K, video ? &videos : nullptr));
            // Progress goes to the error stream, so standard output holds nothing but the report.
            std::fprintf(stderr, "bench_animation: %s at K = %d in %.1f s\n", name.c_str(), K, results.back().seconds);
        }
    }

    std::ostringstream md;
    md << "Sequences of " << options.frames << " frames at " << options.width << " x " << options.height
       << ", pattern width 90, near depth 30, the program's default palette; seed " << options.seed
       << "; the dots of the renderer's colouring.\n\n";
    for (const int K : options.ks) {
        md << "Flicker at K = " << K
           << " (share of pixels changing a frame; x floor; on pixels whose classes did not change):\n\n";
        md << "| sequence | floor |";
        for (const Way w : {kCoherent, kField, kFixedPattern, kFresh, kMajority}) {
            md << " " << kWayNames[w] << " |";
        }
        // One mark for each column: the sequence, the floor and the five ways. The header and the
        // rows below go through the same list of ways, and a change to it must be made in both and
        // here.
        md << "\n|---|---|---|---|---|---|---|\n";
        double sumRatio = 0;
        int count = 0;
        for (const SequenceResult& r : results) {
            if (r.K != K) {
                continue;
            }
            // If 20 % of the subpixels lie outside the largest old pieces and two draws agree with
            // probability 0.375, the floor is 0.625 x 20 % = 12.5 %. A flicker of 15 % is then
            // listed as 1.20 x.
            const double floor = (1 - chanceEqual(defaultPalette())) * r.total.floorSubpixels / r.total.subpixels;
            md << "| " << r.name << " | " << percent(floor) << " |";
            for (const Way w : {kCoherent, kField, kFixedPattern, kFresh, kMajority}) {
                const double flicker = r.total.changed[static_cast<std::size_t>(w)] / r.total.pixels;
                const double unchanged =
                    r.total.unchangedPixels > 0
                        ? r.total.changedUnchanged[static_cast<std::size_t>(w)] / r.total.unchangedPixels
                        : 0;
                md << " " << percent(flicker) << " (" << fixed(flicker / floor) << " x; " << percent(unchanged)
                   << ") |";
            }
            md << "\n";
            // The ratios are averaged, not the counts, so each sequence weighs the same however
            // much it moves.
            sumRatio += r.total.changed[kCoherent] / r.total.pixels / floor;
            ++count;
        }
        md << "\nLabel matching at K = " << K << ": " << fixed(sumRatio / count) << " x the floor on average.\n\n";

        md << "Depth decoded per frame at K = " << K << " (RMS error in pixels, mean over the frames):\n\n";
        md << "| sequence | stills |";
        for (const Way w : {kCoherent, kField, kFixedPattern, kFresh}) {
            md << " " << kWayNames[w] << " |";
        }
        md << "\n|---|---|---|---|---|---|\n";
        for (const SequenceResult& r : results) {
            if (r.K != K) {
                continue;
            }
            const double stills = r.depthSum[kStills] / r.depthFrames;
            md << "| " << r.name << " | " << fixed(stills, 3) << " |";
            for (const Way w : {kCoherent, kField, kFixedPattern, kFresh}) {
                const double rms = r.depthSum[static_cast<std::size_t>(w)] / r.depthFrames;
                // The bracket holds the difference from the stills, so a positive number means
                // that the depth came back less exactly than from the program's single pictures.
                md << " " << fixed(rms, 3) << " (" << signedFixed(rms - stills) << ") |";
            }
            md << "\n";
        }
        md << "\n";

        // Without a loop the health figures were never filled in, so the table is left out.
        if (options.loop > 0) {
            md << "The pattern's health after " << options.loop << " frames at K = " << K
               << " (the sequence forwards and back; mean of the last " << options.healthFrames
               << " frames), against fresh dots of the same frames:\n\n";
            md << "| sequence | way | neighbours equal | mean run | autocorrelation across / down | histogram distance "
                  "| "
                  "hidden pairs equal | depth RMS |\n|---|---|---|---|---|---|---|---|\n";
            for (const SequenceResult& r : results) {
                if (r.K != K) {
                    continue;
                }
                const Health& f = r.freshHealth;
                // Writes one table line. With relative set, the brackets give the change against
                // the fresh dots of the same sequence: 33 % equal neighbours against 30 % show as
                // +10.0 %. The fresh dots' own line has no brackets and a dash for the distance to
                // themselves.
                auto row = [&](const char* way, const Health& h, bool relative) {
                    md << "| " << r.name << " | " << way << " | " << percent(h.equal, 1);
                    if (relative) {
                        md << " (" << signedFixed(100 * (h.equal / f.equal - 1), 1) << " %)";
                    }
                    md << " | " << fixed(h.run, 3);
                    if (relative) {
                        md << " (" << signedFixed(100 * (h.run / f.run - 1), 1) << " %)";
                    }
                    md << " | " << signedFixed(h.acrossCorr) << " / " << signedFixed(h.downCorr) << " | "
                       << (relative ? percent(h.histogram, 1) : std::string("-")) << " | "
                       << (K != 1          ? std::string("-")
                           : h.echoes == 0 ? std::string("none hidden")
                                           : percent(h.echo, 1))
                       << " | " << fixed(h.depth, 3) << " |\n";
                };
                row("fresh dots", f, false);
                for (const Way w : {kCoherent, kField, kFixedPattern, kMajority}) {
                    row(kWayNames[w], r.health[static_cast<std::size_t>(w)], true);
                }
            }
            md << "\n";
        }
    }
    if (!videos.empty()) {
        md << "Videos of the " << options.sequences.front() << " sequence at K = " << options.ks.back()
           << ", 30 frames a second:\n\n| file | MB/s | every pixel kept | |\n|---|---|---|---|\n";
        for (const VideoResult& v : videos) {
            md << "| " << v.name << " | " << fixed(v.megabytesPerSecond) << " | "
               << (v.note.empty() || v.note == "lossless" ? (v.exact ? "yes" : "-") : "-") << " | " << v.note << " |\n";
        }
        md << "\n";
    }
    std::fputs(md.str().c_str(), stdout);
    if (!options.markdown.empty()) {
        // The same text as on standard output, replacing a file that already has this name.
        std::ofstream(options.markdown) << md.str();
    }
    return 0;
}
