#include "engine/FullDepth.h"
#include "engine/Error.h"
#include "engine/RunControl.h"
#include "tests/engine/ScriptedHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

// A plain reading of the linking rule, a subpixel at a time and without shortcuts: the depth of
// each subpixel interpolated between pixel centres, every point tested against both lines of
// sight all the way, the pairs of the points both eyes see joined in a union-find.
struct ReferenceLinks {
    std::vector<int> parent;
    std::vector<bool> hidden;               // per subpixel point
    std::vector<std::pair<int, int>> pairs; // the pairs of the points seen

    int find(int i) {
        while (parent[i] != i) {
            i = parent[i] = parent[parent[i]];
        }
        return i;
    }

    ReferenceLinks(const GreyImage& map, int y, const FullDepthOptions& options, std::int64_t W) {
        const int K = options.oversample;
        const int n = map.width * K;
        std::vector<double> z(static_cast<std::size_t>(n));
        auto at = [&](int x) {
            x = std::clamp(x, 0, map.width - 1);
            return nearness16(map.level(x, y), map.bits, options) / 65535.0;
        };
        const double mu = 2.0 * options.nearDepth / static_cast<double>(W + options.nearDepth);
        const double E = 2.0 * static_cast<double>(W) * K;
        // An edge: neighbours further apart than the steepest line of sight rises over a pixel.
        const double edge = 4.0 / (mu * 2.0 * static_cast<double>(W));
        for (int i = 0; i < n; ++i) {
            const double position = (i + 0.5) / K - 0.5; // in pixels, centres at whole numbers
            const int x0 = static_cast<int>(std::floor(position));
            const double f = position - x0;
            const double a = at(x0);
            const double b = at(x0 + 1);
            z[static_cast<std::size_t>(i)] = std::abs(b - a) <= edge ? a + (b - a) * f : (f < 0.5 ? a : b);
        }
        parent.resize(static_cast<std::size_t>(n));
        std::iota(parent.begin(), parent.end(), 0);
        hidden.assign(static_cast<std::size_t>(n), false);
        for (int i = 0; i < n; ++i) {
            const double zi = z[static_cast<std::size_t>(i)];
            const auto s = static_cast<int>(std::lround((1 - mu * zi) * E / (2 - mu * zi)));
            const int left = i - s / 2;
            const int right = left + s;
            if (left < 0 || right >= n) {
                continue;
            }
            for (int t = 1; i - t >= 0 && i + t < n; ++t) {
                const double zt = zi + 2 * (2 - mu * zi) * t / (mu * E);
                if (z[static_cast<std::size_t>(i - t)] >= zt || z[static_cast<std::size_t>(i + t)] >= zt) {
                    hidden[static_cast<std::size_t>(i)] = true;
                    break;
                }
                if (zt >= 1) {
                    break;
                }
            }
            if (!hidden[static_cast<std::size_t>(i)]) {
                pairs.emplace_back(left, right);
                parent[static_cast<std::size_t>(find(left))] = find(right);
            }
        }
    }
};

// The classes of subpixels that the renderer's links make, as the smallest member of each.
std::vector<int> classesOf(const std::vector<std::int32_t>& links, int count) {
    std::vector<int> smallest(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int r = i;
        while (links[static_cast<std::size_t>(r)] != r) {
            r = links[static_cast<std::size_t>(r)];
        }
        smallest[static_cast<std::size_t>(i)] = r; // chains run leftwards to their smallest member
    }
    return smallest;
}

// Subpixels whose class under the renderer's links differs from their class under the reference:
// 0 when both make the same partition of the row.
int partitionMismatches(const GreyImage& map, const FullDepthOptions& options, std::int64_t W) {
    std::vector<TColor> row(static_cast<std::size_t>(map.width));
    FullDepthRenderer(options, W).renderRow(map, 0, noisePattern(static_cast<std::int32_t>(W), 1, 4), true, row.data());
    const int n = map.width * options.oversample;
    const std::vector<int> classes = classesOf(FullDepthRenderer::lastLinks(), n);
    ReferenceLinks reference(map, 0, options, W);
    std::vector<int> representative(static_cast<std::size_t>(n), -1);
    std::set<int> taken;
    int mismatches = 0;
    for (int i = 0; i < n; ++i) {
        int& r = representative[static_cast<std::size_t>(reference.find(i))];
        if (r == -1) {
            r = classes[static_cast<std::size_t>(i)];
            // Two reference classes may not share one of the renderer's.
            mismatches += !taken.insert(r).second;
        }
        mismatches += r != classes[static_cast<std::size_t>(i)];
    }
    return mismatches;
}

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
    ReferenceLinks reference(map, 0, options, 30);
    std::vector<int> hidden;
    for (int i = 0; i < 300; ++i) {
        if (reference.hidden[static_cast<std::size_t>(i)]) {
            hidden.push_back(i);
        }
    }
    EXPECT_THAT(hidden, ::testing::ElementsAre(93, 94, 95, 96, 97, 98, 99, 150, 151, 152, 153, 154, 155, 156));

    // And the renderer joins exactly what the rule joins.
    EXPECT_EQ(partitionMismatches(map, options, 30), 0);
}

TEST(FullDepthRow, LinksTheSameClassesAsAPlainReadingOfTheRule) {
    for (int K : {1, 2, 3, 4, 8}) {
        for (int which = 0; which < 6; ++which) {
            SCOPED_TRACE(::testing::Message() << "K " << K << " map " << which);
            FullDepthOptions options;
            options.oversample = K;
            options.nearDepth = 12;
            EXPECT_EQ(partitionMismatches(testMap(which, 400), options, 36), 0);
        }
    }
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
        ReferenceLinks reference(map, 0, options, 30);
        ASSERT_FALSE(reference.pairs.empty());
        for (const auto& [left, right] : reference.pairs) {
            ASSERT_EQ(noisy[static_cast<std::size_t>(left)], noisy[static_cast<std::size_t>(right)]) << which;
        }
    }
}

TEST(FullDepthRow, CrossEyedAndBlackNearEachTurnTheMapRound) {
    const Bitmap pattern = noisePattern(40, 3, 6);
    const GreyImage map = testMap(3, 300);
    GreyImage inverted = map;
    for (auto& level : inverted.levels) {
        level = static_cast<std::uint16_t>(65535 - level);
    }
    for (int K : {1, 4}) {
        FullDepthOptions plain;
        plain.oversample = K;
        FullDepthOptions crossEyed = plain;
        crossEyed.crossEyed = true;
        FullDepthOptions blackNear = plain;
        blackNear.whiteNear = false;
        FullDepthOptions both = crossEyed;
        both.whiteNear = false;
        EXPECT_EQ(renderRow(map, 0, crossEyed, pattern), renderRow(inverted, 0, plain, pattern)) << K;
        EXPECT_EQ(renderRow(map, 0, blackNear, pattern), renderRow(inverted, 0, plain, pattern)) << K;
        EXPECT_EQ(renderRow(map, 0, both, pattern), renderRow(map, 0, plain, pattern)) << K;
    }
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
    // with two subpixels a pixel, each pixel of the second repeat is the mean of two neighbours
    // of the first.
    Bitmap pattern(20, 1);
    for (int x = 0; x < 20; ++x) {
        pattern.setPixel(x, 0, static_cast<TColor>((x * 12) | ((255 - x * 12) << 8)));
    }
    // s(g) = 19.5 with W = 20, D = 10: mu = 2/3, E = 40: (1 - mu g) 40 = 19.5 (2 - mu g).
    const double g = (40 - 39) / ((2.0 / 3.0) * (40 - 19.5));
    ASSERT_NEAR(fullDepthSeparation(g, 20, 10), 19.5, 1e-12);
    FullDepthOptions options;
    options.oversample = 2;
    GreyImage map = mapOf(60, 1, [](int, int) { return 0.0; });
    for (auto& level : map.levels) {
        level = static_cast<std::uint16_t>(std::lround(g * 65535));
    }
    const std::vector<TColor> row = renderRow(map, 0, options, pattern);
    auto mean = [](TColor a, TColor b) {
        return (((a & 0xFF) + (b & 0xFF) + 1) / 2) | (((((a >> 8) & 0xFF) + ((b >> 8) & 0xFF) + 1) / 2) << 8);
    };
    // Subpixels 0 .. 38 keep the pattern's own colours; subpixel i from 39 on copies i - 39. Pixel
    // 19 holds unlinked subpixel 38 and subpixel 39, a copy of subpixel 0: the unlinked one, free,
    // takes the colour of the one seen beside it.
    for (int x = 0; x < 19; ++x) {
        EXPECT_EQ(row[static_cast<std::size_t>(x)], pattern.pixel(x, 0)) << x;
    }
    EXPECT_EQ(row[19], pattern.pixel(0, 0));
    for (int x = 20; x < 38; ++x) {
        // Pixel x covers subpixels 2x and 2x + 1, copies of subpixels 2x - 39 and 2x - 38: the second
        // half of pixel x - 20 and the first half of pixel x - 19.
        EXPECT_EQ(row[static_cast<std::size_t>(x)], mean(pattern.pixel(x - 20, 0), pattern.pixel(x - 19, 0))) << x;
    }
    EXPECT_EQ(row[38], mean(pattern.pixel(18, 0), pattern.pixel(0, 0))) << "subpixel 38 copied";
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

    // The rows as the row renderer gives them for the run's pattern.
    Bitmap expected() {
        Bitmap out(map->grey.width, map->grey.height);
        FullDepthRenderer renderer(map->options, host.pattern.width());
        for (int y = 0; y < out.height(); ++y) {
            renderer.renderRow(map->grey, y, host.pattern, true, out.row(y));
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
