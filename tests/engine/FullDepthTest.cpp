#include "engine/FullDepth.h"
#include "engine/Error.h"
#include "engine/RunControl.h"
#include "tests/engine/ScriptedHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>

using namespace tessellon::engine;
using namespace tessellon::engine::testing;

namespace {

// A 16-bit map (or 8-bit) from a function of the pixel giving 0 (far) .. 1 (near).
GreyImage mapOf(std::int32_t width, std::int32_t height, const std::function<double(int, int)>& g, int bits = 16) {
    GreyImage map;
    map.width = width;
    map.height = height;
    map.bits = bits;
    const double top = bits == 16 ? 65535.0 : 255.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            map.levels.push_back(static_cast<std::uint16_t>(std::lround(std::clamp(g(x, y), 0.0, 1.0) * top)));
        }
    }
    return map;
}

// A pattern of random colours, every pixel different from its neighbours, so that equal pixels
// in an output show links rather than chance.
Bitmap noisePattern(std::int32_t width, std::int32_t height, unsigned seed) {
    std::mt19937 random(seed);
    Bitmap pattern(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pattern.setPixel(x, y, random() & 0xFFFFFFu);
        }
    }
    return pattern;
}

std::vector<TColor> renderRow(const GreyImage& map, int y, const FullDepthOptions& options, const Bitmap& pattern) {
    std::vector<TColor> out(static_cast<std::size_t>(map.width));
    FullDepthRenderer(options, pattern.width()).renderRow(map, y, pattern, true, out.data());
    return out;
}

__extension__ typedef __int128 Wide;

// A plain reading of the whole rule, a subpixel at a time and without shortcuts: the depth of
// each subpixel interpolated between pixel centres, its separation from fullDepthSeparation itself,
// every point tested against both lines of sight all the way (in the renderer's integer distances),
// the pairs of the points both eyes see joined in a union-find, the classes coloured by the
// pattern rule and each pixel the mean of its subpixels.
struct Reference {
    int K;
    int n;                                  // subpixels
    std::vector<std::int64_t> z;            // depth, 0 .. 2K 65535
    std::vector<std::int64_t> s;            // separation in subpixels
    std::vector<bool> hidden;               // per subpixel point
    std::vector<std::pair<int, int>> pairs; // the pairs of the points seen, inside the row
    std::vector<int> parent;
    std::vector<int> root;          // the leftmost member of each subpixel's class
    std::vector<std::int64_t> past; // for a leftmost member: the leftmost place beyond the edge, or 0
    std::vector<TColor> subpixels;  // the pattern colouring
    std::vector<TColor> pixels;     // the row

    int find(int i) {
        while (parent[static_cast<std::size_t>(i)] != i) {
            i = parent[static_cast<std::size_t>(i)] =
                parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        }
        return i;
    }

    Reference(const GreyImage& map,
              int y,
              const FullDepthOptions& options,
              std::int64_t W,
              const Bitmap* pattern = nullptr,
              RunColumns runs = RunColumns::Continued) {
        K = options.oversample;
        n = map.width * K;
        const std::int64_t D = options.nearDepth;
        const std::int64_t zmax = 2 * K * 65535;
        const std::int64_t h = W * K;
        auto level = [&](int x) { return std::int64_t{nearness16(map.level(x, y), map.bits, options)}; };
        for (int i = 0; i < n; ++i) {
            const int x = i / K;
            const int offset = 2 * (i % K) + 1 - K; // in units of 1 / 2K pixel
            const int neighbour = std::clamp(offset < 0 ? x - 1 : x + 1, 0, map.width - 1);
            const std::int64_t a = level(x);
            const std::int64_t b = level(neighbour);
            // An edge: neighbours further apart than the steepest line of sight rises over a pixel.
            const bool edge = std::abs(b - a) * D * W > 65535 * (W + D);
            z.push_back(2 * K * a + (edge ? 0 : std::abs(offset) * (b - a)));
            s.push_back(static_cast<std::int64_t>(std::floor(
                fullDepthSeparation(static_cast<double>(z.back()) / static_cast<double>(zmax), W, options.nearDepth) *
                    K +
                0.5)));
        }
        // The distance from the eyes: wall-eyed (W + D) zmax - D z, cross-eyed (2 - mu g) / (3 - 2 mu g)
        // in 53-bit fixed point.
        const double mu = 2.0 * static_cast<double>(D) / static_cast<double>(W + D);
        auto distance = [&](std::int64_t depth) -> std::int64_t {
            if (!options.crossEyed) {
                return (W + D) * zmax - D * depth;
            }
            const double g = static_cast<double>(depth) / static_cast<double>(zmax);
            return std::llround(std::ldexp((2.0 - mu * g) / (3.0 - 2.0 * mu * g), 53));
        };
        hidden.assign(static_cast<std::size_t>(n), false);
        for (int i = 0; i < n; ++i) {
            const Wide qi = distance(z[static_cast<std::size_t>(i)]);
            for (int t = 1; t < h; ++t) {
                for (const int j : {i - t, i + t}) {
                    if (j >= 0 && j < n && Wide{h} * distance(z[static_cast<std::size_t>(j)]) <= qi * (h - t)) {
                        hidden[static_cast<std::size_t>(i)] = true;
                    }
                }
            }
        }
        parent.resize(static_cast<std::size_t>(n));
        std::iota(parent.begin(), parent.end(), 0);
        std::vector<std::int64_t> beyond(static_cast<std::size_t>(n), 0); // a place beyond the edge, or 0
        auto attach = [&](std::int64_t place, int r) {
            std::int64_t& v = beyond[static_cast<std::size_t>(r)];
            v = v == 0 ? place : std::min(v, place);
        };
        const std::int64_t edge = s[0];
        for (int r = 0; r < std::min<std::int64_t>(n, edge - edge / 2); ++r) {
            attach(r - edge, r);
        }
        for (int i = 0; i < n; ++i) {
            const std::int64_t left = i - s[static_cast<std::size_t>(i)] / 2;
            const std::int64_t right = left + s[static_cast<std::size_t>(i)];
            if (right >= n || hidden[static_cast<std::size_t>(i)]) {
                continue;
            }
            if (left < 0) {
                attach(left, static_cast<int>(right));
            } else {
                pairs.emplace_back(static_cast<int>(left), static_cast<int>(right));
                parent[static_cast<std::size_t>(find(static_cast<int>(left)))] = find(static_cast<int>(right));
            }
        }
        // Each class's leftmost member in the row, and the leftmost place beyond the edge it reaches
        // (0: none).
        for (int i = 0; i < n; ++i) {
            root.push_back(find(i));
        }
        std::map<int, int> smallest;
        for (int i = n - 1; i >= 0; --i) {
            smallest[root[static_cast<std::size_t>(i)]] = i;
        }
        for (int& r : root) {
            r = smallest[r];
        }
        past.assign(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            const std::int64_t b = beyond[static_cast<std::size_t>(i)];
            std::int64_t& v = past[static_cast<std::size_t>(root[static_cast<std::size_t>(i)])];
            v = v == 0 ? b : (b == 0 ? v : std::min(v, b));
        }
        if (pattern != nullptr) {
            colour(*pattern, y, W, runs);
        }
    }

    // The pattern rule of FullDepthPatternColouring, read plainly.
    void colour(const Bitmap& pattern, int y, std::int64_t W, RunColumns runs) {
        const int p = pattern.height() > 0 ? y % pattern.height() : 0;
        auto column = [&](std::int64_t c) {
            return c < pattern.width() ? pattern.pixel(static_cast<int>(c), p) : clBlack;
        };
        const std::int64_t edge = s[0];
        const int edgePhase = FullDepthPatternColouring::edgePhase(y, edge, K);
        auto isNew = [&](int i) {
            return root[static_cast<std::size_t>(i)] == i && past[static_cast<std::size_t>(i)] == 0;
        };
        // The run colour of a new subpixel: its run's start a, the start's column and phase.
        auto run = [&](int i) {
            int a = i;
            while (a > 0 && isNew(a - 1)) {
                --a;
            }
            const int phase = FullDepthPatternColouring::runPhase(a, y, s[static_cast<std::size_t>(a)], K);
            if (runs == RunColumns::Scattered) {
                // Each dot its own column, by the place where the dot starts in the run.
                const int dot = std::max(a, i - (i + phase) % K);
                return column(FullDepthPatternColouring::runColumn(dot, y, W));
            }
            const std::int64_t dots = (i + phase) / K - (a + phase) / K;
            return column((FullDepthPatternColouring::runColumn(a, y, W) + dots) % W);
        };
        subpixels.assign(static_cast<std::size_t>(n), 0);
        for (int x = 0; x * K < n; ++x) {
            const int first = x * K;
            // The first subpixel of the pixel that is no new class, if any.
            int seen = -1;
            for (int i = first; i < first + K && seen < 0; ++i) {
                seen = isNew(i) ? -1 : i;
            }
            for (int i = first; i < first + K; ++i) {
                const int r = root[static_cast<std::size_t>(i)];
                TColor& c = subpixels[static_cast<std::size_t>(i)];
                if (r < i) {
                    c = subpixels[static_cast<std::size_t>(r)];
                } else if (past[static_cast<std::size_t>(i)] != 0) {
                    const std::int64_t place = ((past[static_cast<std::size_t>(i)] % edge) + edge) % edge;
                    c = column((place + edgePhase) / K % W);
                } else if (seen >= 0 && i > seen) {
                    c = subpixels[static_cast<std::size_t>(i - 1)];
                } else if (seen >= 0 && (root[static_cast<std::size_t>(seen)] < first ||
                                         root[static_cast<std::size_t>(seen)] == seen)) {
                    // The seen one's colour comes from further left (or from beyond the edge).
                    const int rs = root[static_cast<std::size_t>(seen)];
                    const std::int64_t place = ((past[static_cast<std::size_t>(seen)] % edge) + edge) % edge;
                    c = rs < seen ? subpixels[static_cast<std::size_t>(rs)] : column((place + edgePhase) / K % W);
                } else {
                    c = run(i);
                }
            }
        }
        for (int x = 0; x * K < n; ++x) {
            int sums[3] = {0, 0, 0};
            for (int k = 0; k < K; ++k) {
                for (int channel = 0; channel < 3; ++channel) {
                    sums[channel] +=
                        static_cast<int>((subpixels[static_cast<std::size_t>(x * K + k)] >> (8 * channel)) & 0xFF);
                }
            }
            TColor c = 0;
            for (int channel = 0; channel < 3; ++channel) {
                c |= static_cast<TColor>((sums[channel] + K / 2) / K) << (8 * channel);
            }
            pixels.push_back(c);
        }
    }
};

// Maps with what makes linking hard: smooth slopes, steep edges, a thin pole.
GreyImage testMap(int which, int width) {
    switch (which) {
    case 0: // a dome
        return mapOf(width, 1, [&](int x, int) {
            const double u = (x - width / 2.0) / (width / 3.0);
            return u * u < 1 ? std::sqrt(1 - u * u) : 0.0;
        });
    case 1: // a near box and a thin pole before a far plane, and a middle step
        return mapOf(width, 1, [&](int x, int) {
            if (x >= width / 4 && x < width / 4 + 40) {
                return 1.0;
            }
            if (x >= width / 2 && x < width / 2 + 3) {
                return 0.8;
            }
            return x > 3 * width / 4 ? 0.4 : 0.0;
        });
    default: { // random bumps
        std::mt19937 random(static_cast<unsigned>(which));
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<std::array<double, 3>> bumps;
        for (int b = 0; b < 6; ++b) {
            bumps.push_back({u(random) * width, 5 + u(random) * 40, u(random)});
        }
        return mapOf(width, 1, [=](int x, int) {
            double g = 0;
            for (const auto& b : bumps) {
                g = std::max(g, b[2] * std::exp(-(x - b[0]) * (x - b[0]) / (2 * b[1] * b[1])));
            }
            return g;
        });
    }
    }
}

// Random rows of what makes linking hard: smooth bumps, steep edges, thin poles, noise, a tilted
// ramp that lines of sight run along.
GreyImage randomRow(unsigned seed, int width) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0, 1);
    switch (seed % 4) {
    case 0: { // noise
        std::vector<double> g(static_cast<std::size_t>(width));
        for (double& v : g) {
            v = u(random) < 0.3 ? u(random) : (u(random) < 0.5 ? 0.0 : 1.0);
        }
        return mapOf(width, 1, [=](int x, int) { return g[static_cast<std::size_t>(x)]; });
    }
    case 1: { // a tilted ramp with a few steps on it
        const double rise = 0.5 + 2.5 * u(random);
        const int step = static_cast<int>(u(random) * width);
        return mapOf(width, 1, [=](int x, int) { return std::fmod(rise * x / width, 1.0) + (x > step ? 0.1 : 0.0); });
    }
    default: { // bumps and boxes
        std::vector<std::array<double, 4>> shapes;
        for (int b = 0; b < 8; ++b) {
            shapes.push_back({u(random) * width, 1 + u(random) * 30, u(random), u(random)});
        }
        return mapOf(width, 1, [=](int x, int) {
            double g = 0;
            for (const auto& b : shapes) {
                const double d = (x - b[0]) / b[1];
                g = std::max(g, b[3] < 0.5 ? b[2] * std::exp(-d * d / 2) : (std::abs(d) < 1 ? b[2] : 0.0));
            }
            return g;
        });
    }
    }
}

} // namespace

TEST(FullDepthGeometry, SeparationFollowsTheViewingGeometry) {
    struct Case {
        std::int64_t W;
        std::int32_t D;
        double g;
        double separation;
    };
    // mu = 2D / (W + D), E = 2W: s = (1 - mu g) E / (2 - mu g), worked out by hand.
    const Case cases[] = {
        {90, 30, 0.0, 90.0},
        {90, 30, 1.0, 60.0},
        {90, 30, 0.5, 135.0 / 1.75}, // mu = 0.5: 0.75 * 180 / 1.75
        {30, 10, 0.25, 28.0},        // 0.875 * 60 / 1.875
        {30, 29, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(fullDepthSeparation(c.g, c.W, c.D), c.separation, 1e-9) << c.W << " " << c.D << " " << c.g;
    }
}

TEST(FullDepthChoices, AreRefusedOutsideTheirRangesWithTheValueAndTheRange) {
    struct Case {
        std::int32_t nearDepth;
        int oversample;
        std::int64_t W;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        {10, 4, 30, nullptr},
        {29, 1, 30, nullptr},
        {1, 8, 2, nullptr},
        {30, 4, 30, "The near depth (30) must be from 1 to 29, less than the pattern width (30)"},
        {0, 4, 30, "The near depth (0) must be from 1 to 29, less than the pattern width (30)"},
        {-5, 4, 8, "The near depth (-5) must be from 1 to 7, less than the pattern width (8)"},
        {10, 0, 30, "The oversampling (0) must be from 1 to 8"},
        {10, 9, 30, "The oversampling (9) must be from 1 to 8"},
        {1, 4, 1, "The pattern width (1) must be at least 2 for full depth"},
        {10,
         8,
         std::int64_t{1} << 27,
         "The pattern width (134217728) is too wide for full depth at 8 subpixels a pixel"},
    };
    for (const Case& c : cases) {
        FullDepthOptions options;
        options.nearDepth = c.nearDepth;
        options.oversample = c.oversample;
        const std::optional<std::string> problem = fullDepthProblem(options, c.W);
        if (c.message == nullptr) {
            EXPECT_FALSE(problem) << *problem;
        } else {
            EXPECT_EQ(problem.value_or("(accepted)"), c.message);
        }
    }
}

TEST(FullDepthRow, AFlatPlaneRepeatsThePatternAtItsWidthAtEveryOversampling) {
    const Bitmap pattern = noisePattern(30, 1, 1);
    const GreyImage far = mapOf(200, 1, [](int, int) { return 0.0; });
    for (int K = kMinOversample; K <= kMaxOversample; ++K) {
        FullDepthOptions options;
        options.oversample = K;
        const std::vector<TColor> row = renderRow(far, 0, options, pattern);
        for (int x = 0; x < 200; ++x) {
            ASSERT_EQ(row[static_cast<std::size_t>(x)], pattern.pixel(x % 30, 0)) << "K " << K << " x " << x;
        }
    }
}

TEST(FullDepthRow, AStepShowsTheFarAndTheNearSeparation) {
    const Bitmap pattern = noisePattern(30, 1, 2);
    FullDepthOptions options;
    options.oversample = 1;
    options.nearDepth = 10;
    // Far on the left, near from x = 150 on: repeats of 30 there, of 20 here.
    const std::vector<TColor> row =
        renderRow(mapOf(300, 1, [](int x, int) { return x < 150 ? 0.0 : 1.0; }), 0, options, pattern);
    for (int x = 0; x + 30 < 135; ++x) {
        EXPECT_EQ(row[static_cast<std::size_t>(x)], row[static_cast<std::size_t>(x + 30)]) << x;
    }
    for (int x = 160; x + 20 < 300; ++x) {
        EXPECT_EQ(row[static_cast<std::size_t>(x)], row[static_cast<std::size_t>(x + 20)]) << x;
    }
}

TEST(FullDepthRow, HidesExactlyTheFarPointsThatANearBoxCovers) {
    // W = 30, D = 10: mu = 0.5, E = 60. A far point t pixels from the box's edge is seen by the eye
    // on the box's side when 1 < 0 + 2 * 2 * t / (0.5 * 60), that is t > 7.5: seven far points on
    // each side are hidden, and no point of the box.
    FullDepthOptions options;
    options.oversample = 1;
    const GreyImage map = mapOf(300, 1, [](int x, int) { return x >= 100 && x < 150 ? 1.0 : 0.0; });
    Reference reference(map, 0, options, 30);
    std::vector<int> hidden;
    for (int i = 0; i < 300; ++i) {
        if (reference.hidden[static_cast<std::size_t>(i)]) {
            hidden.push_back(i);
        }
    }
    EXPECT_THAT(hidden, ::testing::ElementsAre(93, 94, 95, 96, 97, 98, 99, 150, 151, 152, 153, 154, 155, 156));
}

TEST(FullDepthRow, GivesThePlainReadingsClassesAndBytesOnRandomRows) {
    // The exact hidden-surface test (sliding check and hull sweeps), the links, the colouring's
    // fast paths and the means against the plain loops, wall-eyed and cross-eyed, with near
    // depths up to W - 1 where lines of sight run almost flat.
    struct Case {
        std::int64_t W;
        std::int32_t D;
    };
    const Case geometries[] = {{36, 12}, {30, 29}, {40, 3}, {7, 5}};
    unsigned seed = 0;
    std::size_t hidden = 0;
    for (const Case& g : geometries) {
        const Bitmap pattern = noisePattern(static_cast<std::int32_t>(g.W), 3, static_cast<unsigned>(g.W));
        for (int K = kMinOversample; K <= kMaxOversample; ++K) {
            for (const bool crossEyed : {false, true}) {
                for (int rows = 0; rows < 4; ++rows, ++seed) {
                    SCOPED_TRACE(::testing::Message() << "W " << g.W << " D " << g.D << " K " << K << " cross-eyed "
                                                      << crossEyed << " seed " << seed);
                    FullDepthOptions options;
                    options.oversample = K;
                    options.nearDepth = g.D;
                    options.crossEyed = crossEyed;
                    const GreyImage map = randomRow(seed, 240);
                    const RunColumns runs = rows % 2 == 0 ? RunColumns::Continued : RunColumns::Scattered;
                    const Reference reference(map, 0, options, g.W, &pattern, runs);
                    hidden +=
                        static_cast<std::size_t>(std::count(reference.hidden.begin(), reference.hidden.end(), true));
                    const FullDepthRenderer renderer(options, g.W);
                    const FullDepthClasses& classes = renderer.classes(map, 0);
                    ASSERT_EQ(classes.count, reference.n);
                    for (std::int64_t i = 0; i < classes.count; ++i) {
                        // Each member links to one on its left, and the links lead to the leftmost
                        // member, which holds the place beyond the edge, if any.
                        std::int64_t r = i;
                        while (classes.left[r] >= 0 && classes.left[r] != r) {
                            ASSERT_LT(classes.left[r], r);
                            r = classes.left[r];
                        }
                        ASSERT_EQ(r, reference.root[static_cast<std::size_t>(i)]) << "subpixel " << i;
                        ASSERT_EQ(classes.left[r] < 0 ? classes.left[r] : 0,
                                  reference.past[static_cast<std::size_t>(r)])
                            << i;
                    }
                    std::vector<TColor> row(static_cast<std::size_t>(map.width));
                    renderer.renderRow(map, 0, pattern, true, row.data(), runs);
                    ASSERT_EQ(row, reference.pixels);
                }
            }
        }
    }
    EXPECT_GT(hidden, 10000u); // the rows do hide much
}

TEST(FullDepthRow, WithoutOversamplingEveryPixelIsAPatternColourAndEveryLinkedPairIsEqual) {
    Bitmap palette(30, 1);
    const TColor colours[] = {clRed, clNavy, clLime, clYellow, clWhite};
    for (int x = 0; x < 30; ++x) {
        palette.setPixel(x, 0, colours[(x * 7) % 5]);
    }
    FullDepthOptions options;
    options.oversample = 1;
    for (int which = 0; which < 8; ++which) {
        const GreyImage map = testMap(which, 500);
        const std::vector<TColor> row = renderRow(map, 0, options, palette);
        for (TColor c : row) {
            ASSERT_THAT(colours, ::testing::Contains(c));
        }
        const std::vector<TColor> noisy = renderRow(map, 0, options, noisePattern(30, 1, 5));
        Reference reference(map, 0, options, 30);
        ASSERT_FALSE(reference.pairs.empty());
        for (const auto& [left, right] : reference.pairs) {
            ASSERT_EQ(noisy[static_cast<std::size_t>(left)], noisy[static_cast<std::size_t>(right)]) << which;
        }
    }
}

TEST(FullDepthRow, CrossEyedKeepsTheSeparationsOfTheTurnedMapAndEveryLinkOfAThinNearPost) {
    // Posts 2, 4 and 8 px wide at the nearest depth before a far staircase. Cross-eyed a near post
    // is shown at the separation W, as the turned map asks, and seen by both eyes, as wall-eyed
    // at W - D: the pixels x - s/2 and x + s/2 of every post point are equal. (Rendered as the
    // turned map wall-eyed, where the posts are the farthest points, they lose their links.)
    const std::int64_t W = 90;
    const int posts[][2] = {{150, 2}, {250, 4}, {350, 8}};
    auto grey = [&](int x) {
        for (const auto& [first, width] : posts) {
            if (x >= first && x < first + width) {
                return 1.0;
            }
        }
        return 0.1 * (1 + std::min(7, x / 60));
    };
    const GreyImage map = mapOf(480, 1, [&](int x, int) { return grey(x); });
    GreyImage turned = map;
    for (auto& level : turned.levels) {
        level = static_cast<std::uint16_t>(65535 - level);
    }
    const Bitmap pattern = noisePattern(static_cast<std::int32_t>(W), 1, 9);
    struct Case {
        bool crossEyed;
        const GreyImage* map;
        bool whiteNear;
        std::int64_t postSeparation;
        bool linked;
    };
    const Case cases[] = {
        {false, &map, true, 60, true},
        {true, &map, true, 90, true},
        {true, &turned, false, 90, true}, // black near: the same scene
        {false, &turned, true, 90, false},
    };
    for (const Case& c : cases) {
        FullDepthOptions options;
        options.oversample = 1;
        options.nearDepth = 30;
        options.crossEyed = c.crossEyed;
        options.whiteNear = c.whiteNear;
        const std::vector<TColor> row = renderRow(*c.map, 0, options, pattern);
        int equal = 0;
        int points = 0;
        for (const auto& [first, width] : posts) {
            for (int x = first; x < first + width; ++x) {
                ++points;
                equal += row[static_cast<std::size_t>(x - c.postSeparation / 2)] ==
                         row[static_cast<std::size_t>(x - c.postSeparation / 2 + c.postSeparation)];
            }
        }
        if (c.linked) {
            EXPECT_EQ(equal, points) << c.crossEyed;
        } else {
            EXPECT_LT(equal, points / 2);
        }
    }
    // The separations themselves are those of the turned map; black near turns the map round too.
    FullDepthOptions crossEyed;
    crossEyed.crossEyed = true;
    const FullDepthRenderer cross(crossEyed, W);
    const std::vector<std::int32_t> crossSeparations(cross.classes(map, 0).separation,
                                                     cross.classes(map, 0).separation + 480 * 4);
    const FullDepthClasses& plain = FullDepthRenderer({}, W).classes(turned, 0);
    EXPECT_EQ(crossSeparations, std::vector<std::int32_t>(plain.separation, plain.separation + plain.count));
    FullDepthOptions blackNear;
    blackNear.whiteNear = false;
    EXPECT_EQ(renderRow(map, 0, blackNear, pattern), renderRow(turned, 0, {}, pattern));
}

TEST(FullDepthRow, AnEightBitMapAndItsSixteenBitFormGiveTheSameRow) {
    const GreyImage eight = mapOf(
        300, 1, [](int x, int) { return (x * 37 % 256) / 255.0 * (x > 150) + x / 300.0 * (x <= 150); }, 8);
    GreyImage sixteen = eight;
    sixteen.bits = 16;
    for (auto& level : sixteen.levels) {
        level = static_cast<std::uint16_t>(level * 257);
    }
    const Bitmap pattern = noisePattern(30, 1, 7);
    for (int K : {1, 3, 8}) {
        FullDepthOptions options;
        options.oversample = K;
        EXPECT_EQ(renderRow(eight, 0, options, pattern), renderRow(sixteen, 0, options, pattern)) << K;
    }
}

TEST(FullDepthRow, OversampledPixelsAreTheMeansOfDotsOnePixelWide) {
    // On a plane whose separation is half a pixel short of W, every repeat moves by half a pixel:
    // with two subpixels a pixel, the dots of the first repeat start at the phase of the row (0 or
    // 1 subpixel), and each pixel is the mean of its two subpixels.
    Bitmap pattern(20, 1);
    for (int x = 0; x < 20; ++x) {
        pattern.setPixel(x, 0, static_cast<TColor>((x * 12) | ((255 - x * 12) << 8)));
    }
    // s(g) = 19.5 with W = 20, D = 10: mu = 2/3, E = 40: (1 - mu g) 40 = 19.5 (2 - mu g).
    const double g = (40 - 39) / ((2.0 / 3.0) * (40 - 19.5));
    ASSERT_NEAR(fullDepthSeparation(g, 20, 10), 19.5, 1e-12);
    FullDepthOptions options;
    options.oversample = 2;
    GreyImage map = mapOf(60, 8, [](int, int) { return 0.0; });
    for (auto& level : map.levels) {
        level = static_cast<std::uint16_t>(std::lround(g * 65535));
    }
    auto mean = [](TColor a, TColor b) {
        return (((a & 0xFF) + (b & 0xFF) + 1) / 2) | (((((a >> 8) & 0xFF) + ((b >> 8) & 0xFF) + 1) / 2) << 8);
    };
    std::set<int> phases;
    for (int y = 0; y < 8; ++y) {
        const int phase = FullDepthPatternColouring::edgePhase(y, 39, 2);
        phases.insert(phase);
        // Subpixel i of the first repeat (0 .. 38) shows dot (i + phase) / 2; subpixel i from 39 on
        // copies i - 39.
        std::vector<TColor> subpixel;
        for (int i = 0; i < 120; ++i) {
            subpixel.push_back(i < 39 ? pattern.pixel((i + phase) / 2 % 20, 0)
                                      : subpixel[static_cast<std::size_t>(i - 39)]);
        }
        const std::vector<TColor> row = renderRow(map, y, options, pattern);
        for (int x = 0; x < 60; ++x) {
            EXPECT_EQ(row[static_cast<std::size_t>(x)],
                      mean(subpixel[static_cast<std::size_t>(2 * x)], subpixel[static_cast<std::size_t>(2 * x + 1)]))
                << "y " << y << " x " << x;
        }
    }
    EXPECT_EQ(phases, (std::set<int>{0, 1})); // both phases occur
}

TEST(FullDepthRow, EveryPatternWidthOfAFlatPlaneHasTheSameDotStatistics) {
    // At a fractional separation the first pattern width is a repeat like the others, its dots as
    // often crisp or blended: the mean difference of neighbouring pixels is the same in the first
    // and in the last pattern width (at a whole separation both are the pattern itself).
    const std::int64_t W = 30;
    const Bitmap pattern = noisePattern(static_cast<std::int32_t>(W), 200, 10);
    for (const double g : {0.3, 0.55, 0.0}) {
        for (int K : {2, 4}) {
            SCOPED_TRACE(::testing::Message() << "g " << g << " K " << K);
            FullDepthOptions options;
            options.oversample = K;
            const GreyImage map = mapOf(300, 200, [=](int, int) { return g; });
            const FullDepthRenderer renderer(options, W);
            double sums[2] = {0, 0};
            std::vector<TColor> row(300);
            for (int y = 0; y < 200; ++y) {
                renderer.renderRow(map, y, pattern, true, row.data());
                for (int part = 0; part < 2; ++part) {
                    const int first = part == 0 ? 0 : 300 - static_cast<int>(W);
                    for (int x = first; x + 1 < first + W; ++x) {
                        for (int channel = 0; channel < 3; ++channel) {
                            sums[part] += std::abs(
                                static_cast<int>((row[static_cast<std::size_t>(x)] >> (8 * channel)) & 0xFF) -
                                static_cast<int>((row[static_cast<std::size_t>(x + 1)] >> (8 * channel)) & 0xFF));
                        }
                    }
                }
            }
            EXPECT_NEAR(sums[0] / sums[1], 1.0, 0.05);
        }
    }
}

TEST(FullDepthRow, ARunOfNewClassesContinuesTheLoadedPatternFromOneScatteredColumn) {
    // A column-coded pattern (each column its own colour) and a near box on the far plane: the far
    // points beside the box that an eye cannot see leave runs of new classes on their right, and
    // each run shows consecutive pattern columns from its start on, the start no more often the
    // pixel's own column than chance has it.
    const std::int64_t W = 40;
    Bitmap pattern(static_cast<std::int32_t>(W), 1);
    for (int x = 0; x < W; ++x) {
        pattern.setPixel(x, 0, static_cast<TColor>(x + 1));
    }
    FullDepthOptions options;
    options.oversample = 1;
    options.nearDepth = 16;
    int runs = 0;
    int ownColumn = 0;
    for (int y = 0; y < 40; ++y) {
        const GreyImage map = mapOf(400, 1, [&](int x, int) { return x >= 150 + y && x < 230 + y ? 1.0 : 0.0; });
        const FullDepthRenderer renderer(options, W);
        std::vector<std::int32_t> left;
        {
            const FullDepthClasses& classes = renderer.classes(map, 0);
            left.assign(classes.left, classes.left + classes.count);
        }
        std::vector<TColor> row(400);
        renderer.renderRow(map.levels.data(), 16, 400, y, pattern, true, row.data());
        for (int x = 1; x < 400; ++x) {
            if (left[static_cast<std::size_t>(x)] != x) {
                continue;
            }
            if (left[static_cast<std::size_t>(x - 1)] == x - 1) {
                // Within a run: the next column, wrapping at W.
                EXPECT_EQ(row[static_cast<std::size_t>(x)] - 1, (row[static_cast<std::size_t>(x - 1)] - 1 + 1) % W)
                    << x;
            } else {
                ++runs;
                ownColumn += static_cast<int>(row[static_cast<std::size_t>(x)] - 1) == x % W;
            }
        }
    }
    EXPECT_GE(runs, 40);
    EXPECT_LT(ownColumn, runs / 4);
}

TEST(FullDepthRow, AnotherColouringReadsTheClassesAndDecidesTheirColours) {
    // A colouring that gives each class the number of its leftmost member in the row: every
    // pair of linked pixels shows one number, and the row is exactly what it decided.
    struct ByLeftmost : FullDepthColouring {
        int calls = 0;
        void colourRow(const FullDepthClasses& classes, TColor* colours) override {
            ++calls;
            for (std::int64_t i = 0; i < classes.count; ++i) {
                const std::int64_t l = classes.left[i];
                colours[i] = l >= 0 && l < i ? colours[l] : static_cast<TColor>(i);
            }
        }
    } colouring;
    FullDepthOptions options;
    options.oversample = 1;
    const GreyImage map = testMap(1, 300);
    std::vector<TColor> row(300);
    FullDepthRenderer(options, 30).renderRow(map.levels.data(), 16, 300, 0, colouring, row.data());
    EXPECT_EQ(colouring.calls, 1);
    const Reference reference(map, 0, options, 30);
    for (const auto& [left, right] : reference.pairs) {
        EXPECT_EQ(row[static_cast<std::size_t>(left)], row[static_cast<std::size_t>(right)]);
    }
    EXPECT_EQ(row[0], 0u);
}

namespace {

struct FullDepthRunFixture : ::testing::Test {
    ScriptedHost host;
    GenerationSettings settings;
    RunControl run{host, settings, [] { return 777u; }};
    std::shared_ptr<FullDepthMap> map = std::make_shared<FullDepthMap>();

    FullDepthRunFixture() {
        settings.presetDotChoices();
        map->grey = mapOf(120, 24, [](int x, int y) {
            const double u = (x - 60) / 40.0;
            const double v = (y - 12) / 10.0;
            return u * u + v * v < 1 ? std::sqrt(1 - u * u - v * v) : 0.0;
        });
        host.picture = greyPicture(map->grey);
        host.fullDepth = map;
        host.logging = false;
    }

    // The rows as the row renderer gives them for the run's pattern (a random one's runs of new
    // classes scattered, a loaded one's continued).
    Bitmap expected() {
        Bitmap out(map->grey.width, map->grey.height);
        FullDepthRenderer renderer(map->options, host.pattern.width());
        const RunColumns runs = host.item(Item::RndmPattern1).checked ? RunColumns::Scattered : RunColumns::Continued;
        for (int y = 0; y < out.height(); ++y) {
            renderer.renderRow(map->grey, y, host.pattern, true, out.row(y), runs);
        }
        return out;
    }
};

} // namespace

TEST_F(FullDepthRunFixture, GoRendersTheMapTheHostHoldsWithARandomPattern) {
    EXPECT_TRUE(run.go2Click());
    EXPECT_TRUE(host.idle());
    EXPECT_EQ(host.pattern.width(), 30);
    EXPECT_EQ(host.pattern.height(), 24);
    EXPECT_EQ(host.text(StatusBar::Main, 0), "100% Complete");
    EXPECT_EQ(host.text(StatusBar::Main, 1), "Pattern Width: 30, Pattern Height: 24");
    EXPECT_EQ(host.picture, expected());
}

TEST_F(FullDepthRunFixture, ThreadsGiveTheSameStereogramAsAnInteractiveRun) {
    map->grey = mapOf(1500, 400, [](int x, int y) { return 0.5 + 0.5 * std::sin(x / 40.0) * std::cos(y / 30.0); });
    host.picture = greyPicture(map->grey);
    ASSERT_TRUE(run.go2Click());
    const Bitmap interactive = host.picture;

    host.picture = greyPicture(map->grey);
    host.isInteractive = false;
    run.setPassOptions({4});
    ASSERT_TRUE(run.go2Click());
    EXPECT_EQ(host.picture, interactive);
    EXPECT_EQ(host.picture, expected());
}

TEST_F(FullDepthRunFixture, AStoppedRunLeavesTheRowsAboveRenderedAndTheRestAsTheyWere) {
    // The current pattern: the pattern step would yield too.
    host.item(Item::RndmPattern1).checked = false;
    host.item(Item::CurrentPattern1).checked = true;
    host.pattern = noisePattern(30, 24, 8);
    settings.setText(Box::RefreshLines, "5");
    const Bitmap grey = host.picture;
    int yields = 0;
    host.onEvents = [&] {
        if (++yields == 3) { // after rows 0, 5 and 10
            run.stop1Click();
        }
    };
    EXPECT_FALSE(run.go2Click());
    EXPECT_TRUE(host.idle());
    const Bitmap whole = expected();
    for (int y = 0; y < 24; ++y) {
        EXPECT_EQ(rowOf(host.picture, y), rowOf(y <= 10 ? whole : grey, y)) << y;
    }
}

TEST_F(FullDepthRunFixture, ChoicesThePatternCannotShowFailTheRunBeforeThePatternIsTouched) {
    map->options.nearDepth = 30;
    host.pattern = Bitmap(7, 7, clRed);
    const Bitmap picture = host.picture;
    try {
        run.go2Click();
        FAIL() << "the run went ahead";
    } catch (const tessellon::Error& e) {
        EXPECT_STREQ(e.what(), "The near depth (30) must be from 1 to 29, less than the pattern width (30)");
    }
    EXPECT_EQ(host.pattern, Bitmap(7, 7, clRed));
    EXPECT_EQ(host.picture, picture);

    // With the current pattern, its width decides.
    run.stop1Click();
    host.item(Item::RndmPattern1).checked = false;
    host.item(Item::CurrentPattern1).checked = true;
    map->options.nearDepth = 7;
    EXPECT_THROW(run.go2Click(), tessellon::Error);
    EXPECT_EQ(host.picture, picture);
}

TEST_F(FullDepthRunFixture, DepthBoxesHoldingNoNumberDoNotStopAFullDepthRun) {
    // The depth boxes do not apply to a map in full depth; the sixteen-colour pass would fail.
    settings.setText(Box::RedDepth, "-");
    EXPECT_TRUE(run.go2Click());
    EXPECT_EQ(host.picture, expected());
    EXPECT_EQ(settings.text(Box::RedDepth), "-");

    host.fullDepth = nullptr;
    host.picture = Bitmap(10, 2);
    EXPECT_THROW(run.go2Click(), tessellon::Error);
}

TEST_F(FullDepthRunFixture, WidthDotsMarkTheFarSeparationTheRunUsed) {
    // The settings say 30; a loaded pattern 41 wide sets the far separation, wall-eyed W and
    // cross-eyed W - D (D = 10), exactly, even odd; the pattern width box is not read.
    host.setChecked(Item::GenerateWidthDots1, true);
    host.item(Item::RndmPattern1).checked = false;
    host.item(Item::CurrentPattern1).checked = true;
    host.pattern = noisePattern(41, 24, 11);
    settings.setText(Box::PatternWidth, "not read");
    for (const bool crossEyed : {false, true}) {
        map->options.crossEyed = crossEyed;
        host.picture = greyPicture(map->grey);
        ASSERT_TRUE(run.go2Click());
        Bitmap plain = expected();
        std::vector<int> columns; // where the dots' top row differs from the rendering
        for (int x = 0; x < 120; ++x) {
            if (host.picture.pixel(x, 8) != plain.pixel(x, 8) &&
                (x == 0 || host.picture.pixel(x - 1, 8) == plain.pixel(x - 1, 8))) {
                columns.push_back(x);
            }
        }
        const int separation = crossEyed ? 31 : 41;
        // half(120) - half(separation) - half(8), and separation to its right.
        EXPECT_THAT(columns, ::testing::ElementsAre(60 - separation / 2 - 4, 60 - separation / 2 - 4 + separation))
            << crossEyed;
    }
}
