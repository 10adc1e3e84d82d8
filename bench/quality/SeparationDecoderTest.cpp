// The separation decoder and its scorer on pictures whose separations are known: made here with
// whole-pixel links, with links finer than a pixel (rendered at K subpixels a pixel and averaged),
// and by a small symmetric renderer with hidden-surface removal.
#include "bench/quality/SeparationDecoder.h"
#include "bench/quality/DepthScore.h"
#include "bench/quality/ViewGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

using namespace tessellon::bench;

namespace {

using Rgb = std::array<float, 3>;

// The default pattern colours: blue, aqua, white, black.
constexpr std::array<Rgb, 4> kPalette{{{0, 0, 255}, {0, 255, 255}, {255, 255, 255}, {0, 0, 0}}};

struct Canvas {
    int width, height;
    std::vector<Rgb> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
    Rgb& at(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    ColourPlanes planes() const {
        ColourPlanes p;
        p.width = width;
        p.height = height;
        for (const Rgb& c : pixels) {
            p.red.push_back(c[0]);
            p.green.push_back(c[1]);
            p.blue.push_back(c[2]);
        }
        return p;
    }
};

Rgb randomColour(std::mt19937& random) {
    return kPalette[std::uniform_int_distribution<std::size_t>(0, kPalette.size() - 1)(random)];
}

// Each row repeats at its own separation in subpixels, rendered at k subpixels a pixel with dots
// one pixel (k subpixels) wide, and each pixel the mean of its subpixels.
Canvas repeatingRows(int width, int height, int k, const std::vector<int>& subpixelSeparation) {
    std::mt19937 random(7);
    Canvas canvas(width, height);
    std::vector<Rgb> row(static_cast<std::size_t>(width * k));
    for (int y = 0; y < height; ++y) {
        const auto s = static_cast<std::size_t>(subpixelSeparation[static_cast<std::size_t>(y)]);
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i >= s) {
                row[i] = row[i - s];
            } else if (i % static_cast<std::size_t>(k) == 0) {
                row[i] = randomColour(random);
            } else {
                row[i] = row[i - 1];
            }
        }
        for (int x = 0; x < width; ++x) {
            Rgb mean{};
            for (int j = 0; j < k; ++j) {
                for (int c = 0; c < 3; ++c) {
                    mean[static_cast<std::size_t>(c)] +=
                        row[static_cast<std::size_t>(x * k + j)][static_cast<std::size_t>(c)] / static_cast<float>(k);
                }
            }
            canvas.at(x, y) = mean;
        }
    }
    return canvas;
}

// A symmetric stereogram of the map with whole-pixel separations and hidden-surface removal, as in
// Thimbleby, Inglis and Witten: each visible point links x - s/2 with x - s/2 + s.
Canvas symmetricStereogram(const DepthMap& map, const ViewGeometry& geometry) {
    std::mt19937 random(11);
    Canvas canvas(map.width, map.height);
    const auto w = static_cast<std::size_t>(map.width);
    std::vector<double> z(w);
    std::vector<std::size_t> same(w);
    for (int y = 0; y < map.height; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            z[x] = map.g[static_cast<std::size_t>(y) * w + x];
            same[x] = x;
        }
        for (std::size_t x = 0; x < w; ++x) {
            const auto s = static_cast<long>(std::lround(geometry.separation(z[x])));
            long left = static_cast<long>(x) - (s + (s & y & 1)) / 2;
            long right = left + s;
            if (left < 0 || right >= static_cast<long>(w) || geometry.hidden(z, x)) {
                continue;
            }
            for (auto k = static_cast<long>(same[static_cast<std::size_t>(left)]); k != left && k != right;
                 k = static_cast<long>(same[static_cast<std::size_t>(left)])) {
                if (k < right) {
                    left = k;
                } else {
                    left = right;
                    right = k;
                }
            }
            same[static_cast<std::size_t>(left)] = static_cast<std::size_t>(right);
        }
        for (std::size_t x = w; x-- > 0;) {
            canvas.at(static_cast<int>(x), y) =
                same[x] == x ? randomColour(random) : canvas.at(static_cast<int>(same[x]), y);
        }
    }
    return canvas;
}

struct ErrorStats {
    double mean = 0;
    double rms = 0;
    int count = 0;
};

// Decoded minus the row's own separation, over every decoded pixel.
ErrorStats rowErrors(const SeparationField& f, const std::vector<double>& wanted) {
    ErrorStats e;
    double sum = 0, squares = 0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            if (!std::isnan(f.at(x, y))) {
                const double d = f.at(x, y) - wanted[static_cast<std::size_t>(y)];
                sum += d;
                squares += d * d;
                ++e.count;
            }
        }
    }
    e.mean = sum / e.count;
    e.rms = std::sqrt(squares / e.count);
    return e;
}

TEST(SeparationDecoder, FindsEveryFractionOfAPixelWithoutBias) {
    // Each case renders every row at one separation; the decoder must find it without leaning to
    // whole pixels (k = 1 is exact) or away from them.
    struct Case {
        int k;
        int subpixels; // separation in subpixels
        double meanWithin, rmsBelow;
    };
    const Case cases[] = {
        {1, 60, 0.002, 0.02},
        {1, 77, 0.002, 0.02},
        {1, 90, 0.002, 0.02},
        {8, 8 * 70 + 1, 0.02, 0.05},
        {8, 8 * 70 + 2, 0.02, 0.05},
        {8, 8 * 70 + 3, 0.02, 0.05},
        {8, 8 * 70 + 4, 0.02, 0.05},
        {8, 8 * 70 + 7, 0.02, 0.05},
        {4, 4 * 63 + 1, 0.02, 0.05},
        {2, 2 * 85 + 1, 0.02, 0.05},
        {3, 3 * 66 + 2, 0.02, 0.05},
    };
    const DecoderOptions options;
    for (const Case& c : cases) {
        const std::vector<int> rows(60, c.subpixels);
        const SeparationField f = decodeSeparations(repeatingRows(300, 60, c.k, rows).planes(), options);
        const ErrorStats e = rowErrors(f, std::vector<double>(60, static_cast<double>(c.subpixels) / c.k));
        SCOPED_TRACE(static_cast<double>(c.subpixels) / c.k);
        EXPECT_GT(e.count, 5000);
        EXPECT_NEAR(e.mean, 0.0, c.meanWithin);
        EXPECT_LT(e.rms, c.rmsBelow);
    }
}

TEST(SeparationDecoder, AWindowOfTwoSeparationsGivesTheirMean) {
    // Rows alternate between 70 and 71, so a window of three rows holds one third or two thirds of
    // 71: the rows decode on average at 70 1/3 and 70 2/3, not at a whole pixel.
    std::vector<int> rows;
    for (int y = 0; y < 80; ++y) {
        rows.push_back(70 + y % 2);
    }
    const SeparationField f = decodeSeparations(repeatingRows(300, 80, 1, rows).planes(), DecoderOptions{});
    std::vector<double> wanted;
    for (int y = 0; y < 80; ++y) {
        wanted.push_back(70 + (y % 2 == 0 ? 2.0 / 3 : 1.0 / 3));
    }
    const ErrorStats e = rowErrors(f, wanted);
    EXPECT_NEAR(e.mean, 0.0, 0.02);
    EXPECT_LT(e.rms, 0.2);
}

TEST(SeparationDecoder, SearchesOnlyWhereEveryCandidateFits) {
    DecoderOptions options;
    options.halfWidth = 2;
    options.halfHeight = 1;
    const SeparationField f = decodeSeparations(repeatingRows(200, 10, 1, std::vector<int>(10, 70)).planes(), options);
    EXPECT_TRUE(std::isnan(f.at(1, 5)));
    EXPECT_FALSE(std::isnan(f.at(2, 5)));
    const int last = lastDecodedColumn(200, options);
    EXPECT_EQ(last, 200 - 95 - 3 - 2);
    EXPECT_FALSE(std::isnan(f.at(last, 5)));
    EXPECT_TRUE(std::isnan(f.at(last + 1, 5)));
    EXPECT_TRUE(std::isnan(f.at(50, 0)));
    EXPECT_TRUE(std::isnan(f.at(50, 9)));
}

DepthMap mapOf(int width, int height, double (*grey)(int x, int y, int width)) {
    DepthMap map{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            map.g.push_back(grey(x, y, width));
        }
    }
    return map;
}

TEST(DepthScore, HiddenPointsHaveNoLeftImage) {
    // A near box on the far plane: the plane just beside the box is hidden from one eye, and the
    // pixels that would be its left images are not scored; on open plane every pixel is.
    const ViewGeometry geometry;
    const DepthMap map = mapOf(400, 3, [](int x, int, int) { return x >= 200 && x < 260 ? 1.0 : 0.0; });
    const IdealField ideal = idealSeparations(map, geometry);
    auto at = [&](int u) { return ideal.separation[static_cast<std::size_t>(400 + u)]; };
    EXPECT_DOUBLE_EQ(at(100), 90); // the plane, point 145
    EXPECT_DOUBLE_EQ(at(200), 60); // the box, point 230
    EXPECT_NEAR(ideal.point[400 + 200], 230, 1e-9);
    EXPECT_TRUE(std::isnan(at(145))); // point 190 of the plane: the box hides it from the right eye
    EXPECT_TRUE(std::isnan(at(160))); // would be point 205 of the plane, which the box covers
    EXPECT_TRUE(std::isnan(at(233))); // point 278 of the plane, hidden from the left eye
    EXPECT_DOUBLE_EQ(at(300), 90);
}

TEST(DepthScore, AFaithfulRendererScoresNearlyPerfect) {
    // The symmetric renderer above: on a box and a pole before a plane every scored pixel decodes
    // right; on a ramp its whole-pixel separations leave the rounding's error and no bias, which
    // would show if the scorer tied a repeat to the wrong point (a slope of 0.05 px a column over
    // half a separation, some 37 columns, would lean by 1.9 px), and its steps are terraces.
    const ViewGeometry geometry;
    const ScoreOptions options;
    const DepthMap steps = mapOf(600, 60, [](int x, int y, int) {
        return x >= 200 && x < 330 && y > 10 ? 2.0 / 3 : x >= 380 && x < 385 ? 1.0 : 0.0;
    });
    Score s = scoreStereogram(symmetricStereogram(steps, geometry).planes(), steps, geometry, options);
    EXPECT_GT(s.scored, 15000);
    EXPECT_EQ(s.overOne, 0.0);
    EXPECT_LT(s.rms, 0.05);

    const DepthMap ramp = mapOf(600, 60, [](int x, int, int w) { return static_cast<double>(x) / (w - 1); });
    s = scoreStereogram(symmetricStereogram(ramp, geometry).planes(), ramp, geometry, options);
    EXPECT_GT(s.scored, 15000);
    EXPECT_NEAR(s.bias, 0.0, 0.05);
    EXPECT_LT(s.rms, 0.35);
    EXPECT_LT(s.overOne, 0.001); // four colours: a window may match by chance
    EXPECT_GT(s.terraced, 0.2);
}

TEST(DepthScore, TheSixteenColourContractTiesARepeatToItsRightHandPixel) {
    // Rows copied from s to the left, s linear in grey: scored on those terms a ramp has no bias;
    // scored as symmetric links it leans by about the slope times half a separation.
    const DepthMap ramp = mapOf(600, 40, [](int x, int, int w) { return static_cast<double>(x) / (w - 1); });
    ViewGeometry sixteen;
    sixteen.linearDepth = true;
    sixteen.anchor = 1;
    std::mt19937 random(3);
    Canvas canvas(600, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 600; ++x) {
            const auto s =
                static_cast<int>(std::lround(sixteen.separation(ramp.g[static_cast<std::size_t>(y * 600 + x)])));
            canvas.at(x, y) = x >= s ? canvas.at(x - s, y) : randomColour(random);
        }
    }
    const ScoreOptions options;
    const Score own = scoreStereogram(canvas.planes(), ramp, sixteen, options);
    EXPECT_NEAR(own.bias, 0.0, 0.05);
    EXPECT_LT(own.rms, 0.35);
    ViewGeometry symmetric;
    symmetric.linearDepth = true;
    const Score asSymmetric = scoreStereogram(canvas.planes(), ramp, symmetric, options);
    EXPECT_NEAR(asSymmetric.bias, -30.0 / 599 * 75 / 2, 0.2);
}

} // namespace
