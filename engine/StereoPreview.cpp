#include "engine/StereoPreview.h"

#include "engine/Error.h"
#include "engine/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessellon::engine {

namespace {

constexpr float kFar = std::numeric_limits<float>::infinity();

// The light, from the upper left and in front (y grows downwards), normalised; the share of light
// that reaches every point; how strong the grain is.
constexpr double kLightX = -0.45;
constexpr double kLightY = -0.55;
constexpr double kLightZ = 0.70;
constexpr double kAmbient = 0.28;
constexpr double kGrain = 0.16;
// The tint in linear light, far and near.
constexpr std::array<double, 3> kFarTint{0.42, 0.55, 0.85};
constexpr std::array<double, 3> kNearTint{0.95, 0.72, 0.42};

void forEachRow(std::int32_t rows, unsigned threads, const std::function<void(std::int32_t)>& row) {
    renderClaimsOnPassThreads(
        passThreadCount(threads),
        0,
        rows,
        8,
        [&](std::int64_t y0, std::int64_t count) {
            for (std::int64_t y = y0; y < y0 + count; ++y) {
                row(static_cast<std::int32_t>(y));
            }
        },
        [](std::int64_t) {});
}

double linearOf(std::uint32_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

const std::array<float, 256>& decodeTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (std::uint32_t v = 0; v < 256; ++v) {
            t[v] = static_cast<float>(linearOf(v));
        }
        return t;
    }();
    return table;
}

// Linear light 0 .. 1 to an 8-bit sRGB value, through a table of 4096 steps.
constexpr int kEncodeSteps = 4096;
const std::array<std::uint8_t, kEncodeSteps + 1>& encodeTable() {
    static const std::array<std::uint8_t, kEncodeSteps + 1> table = [] {
        std::array<std::uint8_t, kEncodeSteps + 1> t{};
        for (int i = 0; i <= kEncodeSteps; ++i) {
            const double l = static_cast<double>(i) / kEncodeSteps;
            const double c = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
        }
        return t;
    }();
    return table;
}

TColor encodeColour(float r, float g, float b) {
    const auto& table = encodeTable();
    auto channel = [&](float v) {
        const int i = static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * kEncodeSteps));
        return static_cast<TColor>(table[static_cast<std::size_t>(i)]);
    };
    return channel(r) | (channel(g) << 8) | (channel(b) << 16);
}

float hashNoise(std::int32_t x, std::int32_t y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFu) / 32767.5f - 1.0f;
}

// A grain value from -1 to 1 fixed to the point (x, y) of the surface: noise on a lattice two
// pixels apart along rows, linear between. Grain a pixel fine would change with the phase at
// which a stretched or squeezed view samples it, and the two views would no longer agree.
float grain(std::int32_t x, std::int32_t y) {
    const std::int32_t cell = x >> 1;
    const float t = (x & 1) != 0 ? 0.5f : 0.0f;
    return hashNoise(cell, y) * (1 - t) + hashNoise(cell + 1, y) * t;
}

// The lit, tinted and grained colour of every point of row y of the scene, in linear light,
// three floats a pixel, into `colours` (made only a row at a time: a whole picture of them would
// cost more in fresh memory than in arithmetic).
void surfaceRow(const PreviewScene& scene, std::int32_t y, std::vector<float>& colours) {
    const std::int32_t w = scene.width;
    const std::int32_t h = scene.height;
    colours.resize(3 * static_cast<std::size_t>(w));
    const double relief = std::min(w, h) / 3.0;
    const double norm = std::sqrt(kLightX * kLightX + kLightY * kLightY + kLightZ * kLightZ);
    const double lx = kLightX / norm;
    const double ly = kLightY / norm;
    const double lz = kLightZ / norm;
    auto rowOf = [&](std::int32_t r) {
        return scene.nearness.data() + static_cast<std::size_t>(std::clamp(r, 0, h - 1)) * static_cast<std::size_t>(w);
    };
    const float* above = rowOf(y - 1);
    const float* here = rowOf(y);
    const float* below = rowOf(y + 1);
    for (std::int32_t x = 0; x < w; ++x) {
        const std::int32_t left = std::max(x - 1, 0);
        const std::int32_t right = std::min(x + 1, w - 1);
        const double gx = relief * (here[right] - here[left]) / 2;
        const double gy = relief * (below[x] - above[x]) / 2;
        const double length = std::sqrt(gx * gx + gy * gy + 1);
        const double lit = std::max(0.0, (-gx * lx - gy * ly + lz) / length);
        const double shade = (kAmbient + (1 - kAmbient) * lit) * (1 + kGrain * grain(x, y));
        const double n = std::clamp(static_cast<double>(here[x]), 0.0, 1.0);
        for (int c = 0; c < 3; ++c) {
            const auto k = static_cast<std::size_t>(c);
            const double tint = kFarTint[k] + (kNearTint[k] - kFarTint[k]) * n;
            colours[3 * static_cast<std::size_t>(x) + k] = static_cast<float>(std::clamp(shade * tint, 0.0, 1.0));
        }
    }
}

// One row of one view: sign -1 for the left, +1 for the right.
void viewRow(const PreviewScene& scene,
             const std::vector<float>& colours,
             std::int32_t y,
             int sign,
             std::vector<float>& depth,
             std::vector<float>& colour,
             TColor* out) {
    const std::int32_t w = scene.width;
    const std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    const float* d = scene.disparity.data() + first;
    const float* c = colours.data();
    std::fill(depth.begin(), depth.end(), kFar);
    auto place = [&](std::int32_t x) { return static_cast<double>(x) + sign * 0.5 * d[x]; };
    auto draw = [&](std::int32_t u, float z, std::int32_t x, double t) {
        if (u < 0 || u >= w || !(z < depth[static_cast<std::size_t>(u)])) {
            return;
        }
        depth[static_cast<std::size_t>(u)] = z;
        const std::int32_t next = std::min(x + 1, w - 1);
        for (int k = 0; k < 3; ++k) {
            colour[3 * static_cast<std::size_t>(u) + static_cast<std::size_t>(k)] =
                static_cast<float>(c[3 * x + k] + (c[3 * next + k] - c[3 * x + k]) * t);
        }
    };
    for (std::int32_t x = 0; x < w; ++x) {
        const bool joinsLeft = x > 0 && std::abs(d[x] - d[x - 1]) <= kEdgeDisparity;
        const bool joinsRight = x + 1 < w && std::abs(d[x + 1] - d[x]) <= kEdgeDisparity;
        const double a = place(x);
        if (!joinsLeft && !joinsRight) {
            draw(static_cast<std::int32_t>(std::lround(a)), d[x], x, 0);
            continue;
        }
        if (!joinsRight) {
            continue;
        }
        const double b = place(x + 1);
        if (b <= a) {
            continue; // turned away from this eye
        }
        const auto u0 = static_cast<std::int32_t>(std::ceil(a));
        const auto u1 = static_cast<std::int32_t>(std::floor(b));
        for (std::int32_t u = std::max(u0, 0); u <= std::min(u1, w - 1); ++u) {
            const double t = (u - a) / (b - a);
            draw(u, static_cast<float>(d[x] + (d[x + 1] - d[x]) * t), x, t);
        }
    }
    // What this eye sees of no point: the farther neighbour drawn out.
    for (std::int32_t u = 0; u < w;) {
        if (depth[static_cast<std::size_t>(u)] != kFar) {
            ++u;
            continue;
        }
        std::int32_t end = u;
        while (end < w && depth[static_cast<std::size_t>(end)] == kFar) {
            ++end;
        }
        std::int32_t from = -1;
        if (u > 0 && end < w) {
            from = depth[static_cast<std::size_t>(u - 1)] >= depth[static_cast<std::size_t>(end)] ? u - 1 : end;
        } else if (u > 0) {
            from = u - 1;
        } else if (end < w) {
            from = end;
        }
        for (std::int32_t k = u; k < end; ++k) {
            for (int j = 0; j < 3; ++j) {
                colour[3 * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)] =
                    from >= 0 ? colour[3 * static_cast<std::size_t>(from) + static_cast<std::size_t>(j)] : 0.2f;
            }
        }
        u = end;
    }
    for (std::int32_t u = 0; u < w; ++u) {
        const std::size_t i = 3 * static_cast<std::size_t>(u);
        out[u] = encodeColour(colour[i], colour[i + 1], colour[i + 2]);
    }
}

PreviewScene emptyScene(std::int32_t width, std::int32_t height) {
    PreviewScene scene;
    scene.width = width;
    scene.height = height;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    scene.disparity.resize(n);
    scene.nearness.resize(n);
    return scene;
}

// A revealed depth's scene made quieter for the eye, away from edges (a 3 x 3 neighbourhood whose
// disparities span more than kEdgeDisparity stays as it is): what was filled in from a row takes
// the mean of its 3 x 3 neighbourhood (rows filled one by one do not agree at the ends of their
// gaps), and the nearness that lights the surface is the mean of 3 x 3 (the separations found
// carry a noise of some hundredths of a pixel, which the relief would show as grain). Where the
// views place each point found, its disparity, is left exact.
void smoothFilled(const RevealedDepth& depth, PreviewScene& scene) {
    const std::int32_t w = scene.width;
    const std::int32_t h = scene.height;
    auto mean3 = [&](const std::vector<float>& field, std::int32_t x, std::int32_t y) {
        float sum = 0;
        int n = 0;
        for (std::int32_t j = std::max(0, y - 1); j <= std::min(h - 1, y + 1); ++j) {
            for (std::int32_t i = std::max(0, x - 1); i <= std::min(w - 1, x + 1); ++i) {
                sum += field[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)];
                ++n;
            }
        }
        return sum / static_cast<float>(n);
    };
    auto edge = [&](std::int32_t x, std::int32_t y) {
        float low = std::numeric_limits<float>::infinity();
        float high = -low;
        for (std::int32_t j = std::max(0, y - 1); j <= std::min(h - 1, y + 1); ++j) {
            for (std::int32_t i = std::max(0, x - 1); i <= std::min(w - 1, x + 1); ++i) {
                const float d = scene.disparity[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) +
                                                static_cast<std::size_t>(i)];
                low = std::min(low, d);
                high = std::max(high, d);
            }
        }
        return high - low > kEdgeDisparity;
    };
    std::vector<float> disparity = scene.disparity;
    std::vector<float> nearness = scene.nearness;
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            if (edge(x, y)) {
                continue;
            }
            if (!depth.found(x, y)) {
                disparity[i] = mean3(scene.disparity, x, y);
            }
            nearness[i] = mean3(scene.nearness, x, y);
        }
    }
    scene.disparity = std::move(disparity);
    scene.nearness = std::move(nearness);
}

} // namespace

PreviewScene sceneOfDepthMap(const GreyImage& map, const FullDepthOptions& options, std::int64_t patternWidth) {
    if (auto problem = fullDepthProblem(options, patternWidth)) {
        throw Error(*problem);
    }
    PreviewScene scene = emptyScene(map.width, map.height);
    const double c = static_cast<double>(patternWidth) - options.nearDepth / 2.0;
    // The separation of each of the 65536 nearness values, once.
    std::vector<float> separation(65536);
    for (std::size_t g = 0; g < separation.size(); ++g) {
        separation[g] =
            static_cast<float>(fullDepthSeparation(static_cast<double>(g) / 65535.0, patternWidth, options.nearDepth));
    }
    for (std::size_t i = 0; i < map.levels.size(); ++i) {
        // The nearness the renderer reads turns round for cross-eyed viewing, where the near
        // points take the larger separations: the scene's own nearness is the map's.
        const std::uint16_t g = nearness16(map.levels[i], map.bits, options);
        const float s = separation[g];
        scene.disparity[i] = static_cast<float>(options.crossEyed ? c - s : s - c);
        const float n = g / 65535.0f;
        scene.nearness[i] = options.crossEyed ? 1.0f - n : n;
    }
    return scene;
}

PreviewScene sceneOfRevealed(const RevealedDepth& depth) {
    const std::int32_t w = depth.width;
    const std::int32_t h = depth.height;
    PreviewScene scene = emptyScene(w, h);
    const SeparationRange range = depth.range;
    const double c = (range.min + range.max) / 2;
    const double span = range.max - range.min;
    auto disparity = [&](double s) { return static_cast<float>(depth.crossEyed ? c - s : s - c); };
    auto nearness = [&](double s) {
        const double t = span > 0 ? (s - range.min) / span : 0;
        return static_cast<float>(std::clamp(depth.crossEyed ? t : 1 - t, 0.0, 1.0));
    };
    std::vector<bool> rowFound(static_cast<std::size_t>(h), false);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        float* d = scene.disparity.data() + first;
        float* n = scene.nearness.data() + first;
        std::int32_t previous = -1; // the last found pixel
        for (std::int32_t x = 0; x <= w; ++x) {
            if (x < w && !depth.found(x, y)) {
                continue;
            }
            if (x < w) {
                d[x] = disparity(depth.at(x, y));
                n[x] = nearness(depth.at(x, y));
            }
            // The pixels between the last found one and this one.
            for (std::int32_t k = previous + 1; k < x && k < w; ++k) {
                std::int32_t from = previous;
                if (previous >= 0 && x < w) {
                    if (std::abs(d[x] - d[previous]) <= kEdgeDisparity) {
                        const float t = static_cast<float>(k - previous) / static_cast<float>(x - previous);
                        d[k] = d[previous] + (d[x] - d[previous]) * t;
                        n[k] = n[previous] + (n[x] - n[previous]) * t;
                        continue;
                    }
                    from = d[x] > d[previous] ? x : previous;
                } else if (x < w) {
                    from = x;
                }
                if (from < 0) {
                    break;
                }
                d[k] = d[from];
                n[k] = n[from];
            }
            if (x < w) {
                previous = x;
                rowFound[static_cast<std::size_t>(y)] = true;
            }
        }
    }
    // Rows with nothing found take the nearest row that has something, or the far end.
    for (std::int32_t y = 0; y < h; ++y) {
        if (rowFound[static_cast<std::size_t>(y)]) {
            continue;
        }
        std::int32_t from = -1;
        for (std::int32_t r = 1; r < h && from < 0; ++r) {
            if (y - r >= 0 && rowFound[static_cast<std::size_t>(y - r)]) {
                from = y - r;
            } else if (y + r < h && rowFound[static_cast<std::size_t>(y + r)]) {
                from = y + r;
            }
        }
        const std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (std::int32_t x = 0; x < w; ++x) {
            const std::size_t i = first + static_cast<std::size_t>(x);
            if (from >= 0) {
                const std::size_t j =
                    static_cast<std::size_t>(from) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
                scene.disparity[i] = scene.disparity[j];
                scene.nearness[i] = scene.nearness[j];
            } else {
                scene.disparity[i] = static_cast<float>(span / 2);
                scene.nearness[i] = 0;
            }
        }
    }
    smoothFilled(depth, scene);
    return scene;
}

StereoViews renderViews(const PreviewScene& scene, unsigned threads) {
    StereoViews views{Bitmap::forOverwrite(scene.width, scene.height), Bitmap::forOverwrite(scene.width, scene.height)};
    if (scene.width <= 0 || scene.height <= 0) {
        return views;
    }
    forEachRow(scene.height, threads, [&](std::int32_t y) {
        thread_local std::vector<float> colours;
        thread_local std::vector<float> depth;
        thread_local std::vector<float> colour;
        surfaceRow(scene, y, colours);
        depth.resize(static_cast<std::size_t>(scene.width));
        colour.resize(3 * static_cast<std::size_t>(scene.width));
        viewRow(scene, colours, y, -1, depth, colour, views.left.row(y));
        viewRow(scene, colours, y, +1, depth, colour, views.right.row(y));
    });
    return views;
}

const AnaglyphMatrices& anaglyphMatrices() {
    static const AnaglyphMatrices matrices = [] {
        // sRGB primaries (D65) in CIE XYZ: columns red, green, blue.
        constexpr double C[3][3] = {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
        auto column = [&](int j) { return std::array<double, 3>{C[0][j], C[1][j], C[2][j]}; };
        auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
            return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        };
        auto unitSum = [](std::array<double, 3> row) {
            const double sum = row[0] + row[1] + row[2];
            for (double& v : row) {
                v /= sum;
            }
            return row;
        };
        const auto c0 = column(0);
        const auto c1 = column(1);
        const auto c2 = column(2);
        AnaglyphMatrices m{};
        // Through a red filter the eye sees c0 * r; r fits C v best at r = c0.C v / c0.c0.
        for (int j = 0; j < 3; ++j) {
            m.red[static_cast<std::size_t>(j)] = dot(c0, column(j)) / dot(c0, c0);
        }
        // Through a cyan filter it sees c1 * g + c2 * b: the normal equations of that fit.
        const double a11 = dot(c1, c1);
        const double a12 = dot(c1, c2);
        const double a22 = dot(c2, c2);
        const double det = a11 * a22 - a12 * a12;
        for (int j = 0; j < 3; ++j) {
            const double b1 = dot(c1, column(j));
            const double b2 = dot(c2, column(j));
            m.green[static_cast<std::size_t>(j)] = (a22 * b1 - a12 * b2) / det;
            m.blue[static_cast<std::size_t>(j)] = (a11 * b2 - a12 * b1) / det;
        }
        m.red = unitSum(m.red);
        m.green = unitSum(m.green);
        m.blue = unitSum(m.blue);
        return m;
    }();
    return matrices;
}

Bitmap anaglyph(const StereoViews& views) {
    const std::int32_t w = views.left.width();
    const std::int32_t h = views.left.height();
    if (views.right.width() != w || views.right.height() != h) {
        throw Error("The two views differ in size");
    }
    Bitmap out = Bitmap::forOverwrite(w, h);
    const auto& lin = decodeTable();
    const AnaglyphMatrices& m = anaglyphMatrices();
    for (std::int32_t y = 0; y < h; ++y) {
        const TColor* l = views.left.row(y);
        const TColor* r = views.right.row(y);
        TColor* o = out.row(y);
        for (std::int32_t x = 0; x < w; ++x) {
            const float lr = lin[l[x] & 0xFFu], lg = lin[(l[x] >> 8) & 0xFFu], lb = lin[(l[x] >> 16) & 0xFFu];
            const float rr = lin[r[x] & 0xFFu], rg = lin[(r[x] >> 8) & 0xFFu], rb = lin[(r[x] >> 16) & 0xFFu];
            o[x] = encodeColour(static_cast<float>(m.red[0] * lr + m.red[1] * lg + m.red[2] * lb),
                                static_cast<float>(m.green[0] * rr + m.green[1] * rg + m.green[2] * rb),
                                static_cast<float>(m.blue[0] * rr + m.blue[1] * rg + m.blue[2] * rb));
        }
    }
    return out;
}

Bitmap sideBySide(const StereoViews& views, bool crossed) {
    const std::int32_t w = views.left.width();
    const std::int32_t h = views.left.height();
    Bitmap out(2 * w + kPairGap, h, kPairBackground);
    const Bitmap& first = crossed ? views.right : views.left;
    const Bitmap& second = crossed ? views.left : views.right;
    for (std::int32_t y = 0; y < h; ++y) {
        std::copy_n(first.row(y), w, out.row(y));
        std::copy_n(second.row(y), w, out.row(y) + w + kPairGap);
    }
    return out;
}

} // namespace tessellon::engine
