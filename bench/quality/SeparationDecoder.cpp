#include "bench/quality/SeparationDecoder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace tessellon::bench {

namespace {

// Catmull-Rom weights of the samples at -1, 0, 1 and 2 for a position t in [0, 1) past sample 0.
// They reproduce the samples at whole positions exactly, so a whole-pixel repeat costs nothing.
struct CubicWeights {
    double w[4];
    explicit CubicWeights(double t) {
        const double t2 = t * t;
        const double t3 = t2 * t;
        w[0] = (-t3 + 2 * t2 - t) / 2;
        w[1] = (3 * t3 - 5 * t2 + 2) / 2;
        w[2] = (-3 * t3 + 4 * t2 + t) / 2;
        w[3] = (t3 - t2) / 2;
    }
};

// The window cost of every decoded pixel for one candidate separation s, into out (width x height,
// only the decoded pixels written). raw and across are scratch of the picture's size.
void windowCosts(const ColourPlanes& p,
                 const DecoderOptions& o,
                 double s,
                 int lastU,
                 std::vector<double>& raw,
                 std::vector<double>& across,
                 std::vector<double>& out) {
    const int base = static_cast<int>(std::floor(s));
    const CubicWeights k(s - base);
    const std::size_t w = static_cast<std::size_t>(p.width);
    // The squared difference per pixel, then the sums along rows, then down columns.
    for (int y = 0; y < p.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * w;
        for (int u = 0; u <= lastU + o.halfWidth; ++u) {
            const std::size_t a = row + static_cast<std::size_t>(u + base - 1);
            double sum = 0;
            for (const std::vector<float>* plane : {&p.red, &p.green, &p.blue}) {
                const std::vector<float>& c = *plane;
                const double shifted = k.w[0] * c[a] + k.w[1] * c[a + 1] + k.w[2] * c[a + 2] + k.w[3] * c[a + 3];
                const double d = c[row + static_cast<std::size_t>(u)] - shifted;
                sum += d * d;
            }
            raw[row + static_cast<std::size_t>(u)] = sum;
        }
        for (int u = o.halfWidth; u <= lastU; ++u) {
            double sum = 0;
            for (int i = -o.halfWidth; i <= o.halfWidth; ++i) {
                sum += raw[row + static_cast<std::size_t>(u + i)];
            }
            across[row + static_cast<std::size_t>(u)] = sum;
        }
    }
    for (int y = o.halfHeight; y < p.height - o.halfHeight; ++y) {
        for (int u = o.halfWidth; u <= lastU; ++u) {
            double sum = 0;
            for (int j = -o.halfHeight; j <= o.halfHeight; ++j) {
                sum += across[static_cast<std::size_t>(y + j) * w + static_cast<std::size_t>(u)];
            }
            out[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(u)] = sum;
        }
    }
}

// The picture blurred along its rows by a Gaussian of the given sigma (pixels), clamped at the ends.
ColourPlanes blurredRows(const ColourPlanes& p, double sigma) {
    if (sigma <= 0) {
        return p;
    }
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel;
    double total = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel.push_back(std::exp(-0.5 * i * i / (sigma * sigma)));
        total += kernel.back();
    }
    for (double& k : kernel) {
        k /= total;
    }
    ColourPlanes out = p;
    const std::size_t w = static_cast<std::size_t>(p.width);
    for (auto [from, to] : {std::pair{&p.red, &out.red}, {&p.green, &out.green}, {&p.blue, &out.blue}}) {
        for (int y = 0; y < p.height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * w;
            for (int x = 0; x < p.width; ++x) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i) {
                    const int at = std::clamp(x + i, 0, p.width - 1);
                    sum += kernel[static_cast<std::size_t>(i + radius)] * (*from)[row + static_cast<std::size_t>(at)];
                }
                (*to)[row + static_cast<std::size_t>(x)] = static_cast<float>(sum);
            }
        }
    }
    return out;
}

// Rows first .. last (inclusive) of the picture.
ColourPlanes rowsOf(const ColourPlanes& p, int first, int last) {
    ColourPlanes band;
    band.width = p.width;
    band.height = last - first + 1;
    const auto from = static_cast<std::ptrdiff_t>(first) * p.width;
    const auto to = static_cast<std::ptrdiff_t>(last + 1) * p.width;
    band.red.assign(p.red.begin() + from, p.red.begin() + to);
    band.green.assign(p.green.begin() + from, p.green.begin() + to);
    band.blue.assign(p.blue.begin() + from, p.blue.begin() + to);
    return band;
}

// A field of the picture's size with nothing decoded.
SeparationField undecoded(const ColourPlanes& picture) {
    SeparationField field;
    field.width = picture.width;
    field.height = picture.height;
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    field.separation.assign(pixels, std::numeric_limits<float>::quiet_NaN());
    field.cost.assign(pixels, std::numeric_limits<float>::quiet_NaN());
    return field;
}

// The decoder on one band of rows (already blurred), single-threaded.
SeparationField decodeBand(const ColourPlanes& picture, const DecoderOptions& options) {
    SeparationField field = undecoded(picture);
    const std::size_t pixels = field.separation.size();
    const int lastU = lastDecodedColumn(picture.width, options);
    if (lastU < options.halfWidth || picture.height < 2 * options.halfHeight + 1) {
        return field;
    }
    std::vector<double> raw(pixels), across(pixels);
    // The costs at the candidates k - 2, k - 1 and k, rolling as k rises.
    std::vector<double> before(pixels), middle(pixels), after(pixels);
    std::vector<double> best(pixels, std::numeric_limits<double>::infinity());
    const double windowValues = (2.0 * options.halfWidth + 1) * (2.0 * options.halfHeight + 1) * 3;
    const int steps = kStepsPerPixel * (options.maxSeparation - options.minSeparation);
    auto candidate = [&](int k) { return options.minSeparation + static_cast<double>(k) / kStepsPerPixel; };
    for (int k = 0; k <= steps; ++k) {
        std::swap(before, middle);
        std::swap(middle, after);
        windowCosts(picture, options, candidate(k), lastU, raw, across, after);
        if (k == 0) {
            continue;
        }
        // Is candidate k - 1 the best so far? Then refine it with the parabola through its
        // neighbours' costs (the first candidate has none to its left and stays as it is).
        for (int y = options.halfHeight; y < picture.height - options.halfHeight; ++y) {
            for (int u = options.halfWidth; u <= lastU; ++u) {
                const std::size_t i =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(u);
                const double c = middle[i];
                if (c >= best[i]) {
                    continue;
                }
                double offset = 0;
                double value = c;
                const double curvature = before[i] + after[i] - 2 * c;
                if (k >= 2 && before[i] >= c && after[i] >= c && curvature > 0) {
                    offset = (before[i] - after[i]) / (2 * curvature);
                    value = c - curvature * offset * offset / 2;
                }
                best[i] = c;
                field.separation[i] = static_cast<float>(candidate(k - 1) + offset / kStepsPerPixel);
                field.cost[i] = static_cast<float>(std::max(0.0, value) / windowValues);
            }
        }
        if (k == steps) {
            // The last candidate itself, unrefined.
            for (int y = options.halfHeight; y < picture.height - options.halfHeight; ++y) {
                for (int u = options.halfWidth; u <= lastU; ++u) {
                    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                          static_cast<std::size_t>(u);
                    if (after[i] < best[i]) {
                        best[i] = after[i];
                        field.separation[i] = static_cast<float>(candidate(k));
                        field.cost[i] = static_cast<float>(after[i] / windowValues);
                    }
                }
            }
        }
    }
    return field;
}

} // namespace

int lastDecodedColumn(int width, const DecoderOptions& options) {
    return width - options.maxSeparation - 3 - options.halfWidth;
}

SeparationField decodeSeparations(const ColourPlanes& original, const DecoderOptions& options) {
    if (options.minSeparation < 2 || options.maxSeparation <= options.minSeparation || options.halfWidth < 0 ||
        options.halfHeight < 0 || options.threads < 1) {
        throw std::invalid_argument("decodeSeparations: bad options");
    }
    const ColourPlanes picture = blurredRows(original, options.blur);
    SeparationField field = undecoded(picture);
    const int rows = picture.height - 2 * options.halfHeight; // the rows with a whole window
    if (rows <= 0) {
        return field;
    }
    // Bands of rows, each with the rows its windows reach above and below.
    const int bands = std::min(options.threads, rows);
    std::vector<std::thread> threads;
    for (int b = 0; b < bands; ++b) {
        const int first = options.halfHeight + rows * b / bands;
        const int last = options.halfHeight + rows * (b + 1) / bands - 1;
        threads.emplace_back([&, first, last] {
            const SeparationField part =
                decodeBand(rowsOf(picture, first - options.halfHeight, last + options.halfHeight), options);
            const auto w = static_cast<std::ptrdiff_t>(picture.width);
            const auto from = options.halfHeight * w;
            const auto count = (last - first + 1) * w;
            std::copy_n(part.separation.begin() + from, count, field.separation.begin() + first * w);
            std::copy_n(part.cost.begin() + from, count, field.cost.begin() + first * w);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    return field;
}

} // namespace tessellon::bench
