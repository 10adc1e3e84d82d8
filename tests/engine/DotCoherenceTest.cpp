#include "engine/DotCoherence.h"

#include "engine/Bitmap.h"
#include "engine/FullDepth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

using namespace tessellon::engine;

namespace {

constexpr std::int64_t kW = 30; // pattern width
const DotColours kFour({0x0000FFu, 0x00FF00u, 0xFF0000u, 0xFFFFFFu});

// One row of a scene: a far plane with a near box from `left` to `left + size`.
std::vector<std::uint16_t> boxRow(std::int32_t width, std::int32_t left, std::int32_t size) {
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width), 0);
    for (std::int32_t x = std::max(left, 0); x < std::min(left + size, width); ++x) {
        row[static_cast<std::size_t>(x)] = 40000;
    }
    return row;
}

// A row as the full-depth renderer links it: its classes, and the dots of its colouring.
struct Row {
    std::vector<std::int32_t> classes;
    std::vector<std::int32_t> groups;
    std::int32_t dots = 0;
    int K = 1;
};

Row rowOf(const std::vector<std::uint16_t>& levels, int K) {
    FullDepthOptions options;
    options.nearDepth = 10;
    options.oversample = K;
    const FullDepthRenderer renderer(options, kW);
    const FullDepthClasses& c = renderer.classes(levels.data(), 16, static_cast<std::int32_t>(levels.size()), 0);
    const auto n = static_cast<std::size_t>(c.count);
    Row row{std::vector<std::int32_t>(n), std::vector<std::int32_t>(n), 0, K};
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t l = c.left[i];
        row.classes[i] = (l < 0 || static_cast<std::size_t>(l) == i) ? static_cast<std::int32_t>(i)
                                                                     : row.classes[static_cast<std::size_t>(l)];
    }
    row.dots = fullDepthDots(c, RunColumns::Scattered, row.groups.data());
    return row;
}

enum class Grouping { Dots, Rightmost };

// A frame's pixels, coloured by the row's carried dots.
std::vector<TColor>
frame(RowDots& dots, const Row& row, DotMode mode = DotMode::Coherent, Grouping grouping = Grouping::Dots) {
    const std::size_t width = row.classes.size() / static_cast<std::size_t>(row.K);
    std::vector<TColor> out(width);
    if (grouping == Grouping::Rightmost) {
        std::vector<TColor> colourOfClass(row.classes.size());
        dots.colour(row.classes, row.K, mode, kFour, colourOfClass);
        composeRow(row.classes, colourOfClass, row.K, out.data());
    } else {
        std::vector<TColor> colourOfGroup(static_cast<std::size_t>(row.dots));
        dots.colourGroups(row.groups, row.dots, mode, kFour, colourOfGroup);
        composeRow(row.groups, colourOfGroup, row.K, out.data());
    }
    return out;
}

// Per subpixel, the members of its class, to tell which classes stayed the same.
std::vector<std::vector<std::int32_t>> membersOf(const std::vector<std::int32_t>& classes) {
    std::map<std::int32_t, std::vector<std::int32_t>> byClass;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        byClass[classes[i]].push_back(static_cast<std::int32_t>(i));
    }
    std::vector<std::vector<std::int32_t>> members(classes.size());
    for (std::size_t i = 0; i < classes.size(); ++i) {
        members[i] = byClass[classes[i]];
    }
    return members;
}

int changed(const std::vector<TColor>& a, const std::vector<TColor>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        n += a[i] != b[i] ? 1 : 0;
    }
    return n;
}

} // namespace

TEST(DotCoherence, ClassesAndGroupsFollowTheLinks) {
    // Subpixels 0 .. 7 at K = 2: 2 and 5 link to 0, 6 to 2, 7 to 4; 1, 3, 4 stand alone.
    const std::vector<std::int32_t> links{0, 1, 0, 3, 4, 0, 2, 4};
    std::vector<std::int32_t> classes(links.size());
    classesFromLinks(links, classes);
    EXPECT_EQ(classes, (std::vector<std::int32_t>{0, 1, 0, 3, 4, 0, 0, 4}));
    std::vector<std::int32_t> groups(links.size());
    dotGroups(classes, 2, groups);
    // Class 0 ends at 6 (pixel 3), class 1 at 1 (pixel 0), 3 at 3 (pixel 1), 4 at 7 (pixel 3).
    EXPECT_EQ(groups, (std::vector<std::int32_t>{3, 0, 3, 1, 3, 3, 3, 3}));

    std::vector<TColor> colourOfClass(links.size());
    RowDots dots(1, 0);
    EXPECT_THROW(dots.colour(std::vector<std::int32_t>{0, 9}, 1, DotMode::Coherent, kFour, colourOfClass),
                 std::invalid_argument);
    EXPECT_THROW(dots.colour(std::vector<std::int32_t>{0, 1, 2}, 2, DotMode::Coherent, kFour, colourOfClass),
                 std::invalid_argument);
    EXPECT_THROW(dots.colourGroups(std::vector<std::int32_t>{0, 4}, 4, DotMode::Coherent, kFour, colourOfClass),
                 std::invalid_argument);
}

// The renderer's dots (fullDepthDots) are what its colouring colours alike: each class lies in one
// dot, each dot shows one colour, a dot beyond the left edge that of its pattern column, with the
// runs of new classes continued or scattered.
TEST(DotCoherence, TheRenderersDotsAreTheSetsItColoursAlike) {
    const std::vector<std::uint16_t> levels = boxRow(200, 60, 45);
    Bitmap pattern(kW, 1);
    for (int x = 0; x < kW; ++x) {
        pattern.row(0)[x] = static_cast<TColor>(x * 0x050301 + 1);
    }
    for (const int K : {1, 2, 3, 4}) {
        for (const RunColumns runs : {RunColumns::Continued, RunColumns::Scattered}) {
            SCOPED_TRACE(std::to_string(K) + (runs == RunColumns::Continued ? " continued" : " scattered"));
            FullDepthOptions options;
            options.nearDepth = 10;
            options.oversample = K;
            const FullDepthRenderer renderer(options, kW);
            const FullDepthClasses& c = renderer.classes(levels.data(), 16, 200, 0);
            const auto n = static_cast<std::size_t>(c.count);
            std::vector<TColor> colours(n);
            FullDepthPatternColouring(pattern, true, runs).colourRow(c, colours.data());
            std::vector<std::int32_t> dotOf(n);
            const std::int32_t dots = fullDepthDots(c, runs, dotOf.data());
            EXPECT_GT(dots, kW); // the box hides points: runs of new classes
            std::map<std::int32_t, TColor> colourOfDot;
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_GE(dotOf[i], 0);
                ASSERT_LT(dotOf[i], dots);
                const auto [it, added] = colourOfDot.emplace(dotOf[i], colours[i]);
                EXPECT_EQ(it->second, colours[i]) << "subpixel " << i;
                if (dotOf[i] < kW) {
                    EXPECT_EQ(colours[i], pattern.row(0)[dotOf[i]]) << "subpixel " << i;
                }
                const std::int32_t l = c.left[i];
                if (l >= 0 && static_cast<std::size_t>(l) < i) {
                    EXPECT_EQ(dotOf[i], dotOf[static_cast<std::size_t>(l)]) << "subpixel " << i;
                }
            }
        }
    }
}

TEST(DotCoherence, AnUnchangedRowGivesIdenticalFrames) {
    for (const int K : {1, 4}) {
        for (const Grouping grouping : {Grouping::Dots, Grouping::Rightmost}) {
            SCOPED_TRACE(std::to_string(K) + (grouping == Grouping::Dots ? " dots" : " rightmost"));
            const Row row = rowOf(boxRow(200, 70, 40), K);
            RowDots dots(7, 3);
            const std::vector<TColor> first = frame(dots, row, DotMode::Coherent, grouping);
            const std::uint64_t births = dots.births();
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(frame(dots, row, DotMode::Coherent, grouping), first);
            }
            EXPECT_EQ(dots.births(), births); // no dot drawn anew

            // Fresh dots redraw everything: about three pixels in four change with four colours.
            RowDots fresh(7, 3);
            const std::vector<TColor> a = frame(fresh, row, DotMode::Fresh, grouping);
            const std::vector<TColor> b = frame(fresh, row, DotMode::Fresh, grouping);
            EXPECT_GT(changed(a, b), 200 / 2);
        }
    }
}

TEST(DotCoherence, AMovingObjectChangesOnlyThePixelsWhoseClassesChange) {
    const int width = 240;
    RowDots dots(11, 0);
    Row row = rowOf(boxRow(width, 60, 30), 1);
    std::vector<TColor> pixels = frame(dots, row);
    int moved = 0;
    int classChanged = 0;
    for (int step = 1; step <= 20; ++step) {
        const Row next = rowOf(boxRow(width, 60 + 3 * step, 30), 1);
        const std::vector<TColor> nextPixels = frame(dots, next);
        const auto before = membersOf(row.classes);
        const auto after = membersOf(next.classes);
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(x);
            if (before[i] == after[i]) {
                EXPECT_EQ(nextPixels[i], pixels[i]) << "step " << step << ", pixel " << x;
            } else {
                ++classChanged;
            }
            moved += nextPixels[i] != pixels[i] ? 1 : 0;
        }
        row = next;
        pixels = nextPixels;
    }
    // The pixels of changed classes mostly keep their colour too: far fewer change than could.
    EXPECT_GT(classChanged, 0);
    EXPECT_LT(moved, classChanged / 2);
}

// No decision looks at a colour and no label serves two groups, so after many frames of motion
// the dots are as random as fresh ones of the same frame: as many neighbours equal, runs as long,
// each colour as common. A travelling wave changes classes everywhere in every frame; a rule that
// hands a new class the colour most of its pixels had makes every row here one colour within 300
// frames.
TEST(DotCoherence, ManyFramesOfMotionLeaveTheDotsAsRandomAsFreshOnes) {
    const int width = 300;
    const int rows = 40;
    auto wave = [&](int y, int t) {
        std::vector<std::uint16_t> levels(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x) {
            const double g = 0.5 + 0.4 * std::sin(2 * M_PI * (x / 60.0 - t / 40.0) + y * 0.1);
            levels[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(std::lround(65535 * g));
        }
        return levels;
    };
    struct Health {
        double equal = 0, run = 0;
        std::map<TColor, double> shares;
    };
    auto healthOf = [&](const std::vector<std::vector<TColor>>& picture) {
        Health h;
        int pairs = 0;
        int runs = 0;
        for (const auto& row : picture) {
            ++runs;
            for (std::size_t x = 0; x < row.size(); ++x) {
                h.shares[row[x]] += 1.0 / (rows * width);
                if (x > 0) {
                    ++pairs;
                    h.equal += row[x] == row[x - 1] ? 1 : 0;
                    runs += row[x] != row[x - 1] ? 1 : 0;
                }
            }
        }
        h.equal /= pairs;
        h.run = static_cast<double>(rows * width) / runs;
        return h;
    };
    AnimationDots animation(5, DotMode::Coherent, kFour);
    AnimationDots fresh(6, DotMode::Fresh, kFour);
    animation.ensureRows(rows);
    fresh.ensureRows(rows);
    std::vector<std::vector<TColor>> last(rows);
    std::vector<std::vector<TColor>> reference(rows);
    const int frames = 300;
    for (int t = 0; t < frames; ++t) {
        for (int y = 0; y < rows; ++y) {
            const Row row = rowOf(wave(y, t), 1);
            last[static_cast<std::size_t>(y)] = frame(animation.row(y), row);
            if (t == frames - 1) {
                reference[static_cast<std::size_t>(y)] = frame(fresh.row(y), row, DotMode::Fresh);
            }
        }
    }
    Health after = healthOf(last);
    const Health fresh_ = healthOf(reference);
    EXPECT_NEAR(after.equal, fresh_.equal, 0.03);
    EXPECT_NEAR(after.run, fresh_.run, 0.1);
    for (const TColor c : kFour.colours()) {
        EXPECT_NEAR(after.shares[c], 0.25, 0.03) << std::hex << c;
    }
}

TEST(DotCoherence, TheSameSeedGivesTheSameFramesWhateverTheOrderOfRows) {
    const int rows = 6;
    auto run = [&](std::uint64_t seed, bool backwards) {
        AnimationDots animation(seed, DotMode::Coherent, kFour);
        animation.ensureRows(rows);
        std::vector<std::vector<TColor>> frames(rows);
        for (int t = 0; t < 5; ++t) {
            for (int i = 0; i < rows; ++i) {
                const int y = backwards ? rows - 1 - i : i;
                const std::vector<TColor> pixels = frame(animation.row(y), rowOf(boxRow(150, 30 + 4 * t + y, 25), 4));
                frames[static_cast<std::size_t>(y)].insert(
                    frames[static_cast<std::size_t>(y)].end(), pixels.begin(), pixels.end());
            }
        }
        return frames;
    };
    EXPECT_EQ(run(42, false), run(42, true));
    EXPECT_NE(run(42, false), run(43, false));
}
