#include "engine/Reveal.h"

#include "engine/Error.h"
#include "engine/RowThreads.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tessellon::engine {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A cost no window reaches: a candidate whose pair leaves the picture.
constexpr float kNone = std::numeric_limits<float>::max();

// The window: 2 kHalfWidth + 1 columns by 2 kHalfHeight + 1 rows. Wider windows are steadier on
// noisy pictures (JPEG) and cost nothing more; they blur depth steps over more columns.
constexpr int kHalfWidth = 3;
constexpr int kHalfHeight = 2;
// The Gaussian along rows applied first: sharp one-pixel dots interpolated as they are would pull
// every fractional repeat towards whole pixels; blurred by a pixel they compare smoothly.
constexpr double kBlurSigma = 1.0;
constexpr int kBlurRadius = 3;
// A pixel is confident when its best cost is at most this share of the best cost two or more
// pixels away: a repeat that stands out from every other.
constexpr float kMaxCostRatio = 0.5f;
// ... and its window has contrast: the best cost two or more pixels away, per window sample and
// channel, is at least this (a mean squared difference of about two levels out of 255). Flat
// colour repeats at every distance and says nothing.
constexpr float kMinContrast = 4.0f;
// Candidates searched beyond either end of the range, which never win but show whether the best
// stands out (a narrow range has no candidate two pixels from its best otherwise) and refine a
// best at the range's end.
constexpr std::int32_t kBeyondRange = 3;
// Rows a thread takes at once: the window's rows above and below are read again for each band.
constexpr std::int32_t kBandRows = 24;

// Finding the range: rows sampled, their horizontal window, what makes a pixel's best repeat
// count, and how many confident pixels a separation needs to be part of the range.
constexpr int kSampledRows = 48;
constexpr int kMinSampledRows = 8;
constexpr double kRangeWorkPerSearch = 2e9; // pixel-candidates
constexpr int kRangeHalfWidth = 4;
constexpr float kRangeGoodToMean = 0.1f;
constexpr float kRangeMaxCostToMean = 0.05f;
constexpr double kRangeMinShare = 0.002;
constexpr std::int64_t kRangeMinPixels = 8;
constexpr double kRangeMinChainShare = 0.15;
constexpr double kRangeMinConfidentShare = 0.02;
// A range found in which hardly any pixel finds its repeat is no stereogram's either.
constexpr double kMinFoundShare = 0.01;

// A picture as three planes of channel values blurred along rows.
struct Planes {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> c[3];

    const float* row(int channel, std::int32_t y) const {
        return c[channel].data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
};

void forEachBand(std::int32_t rows,
                 std::int32_t rowsPerClaim,
                 unsigned threads,
                 const std::function<void(std::int32_t, std::int32_t)>& band) {
    renderClaimsOnPassThreads(
        passThreadCount(threads),
        0,
        rows,
        rowsPerClaim,
        [&](std::int64_t y0, std::int64_t count) {
            band(static_cast<std::int32_t>(y0), static_cast<std::int32_t>(y0 + count));
        },
        [](std::int64_t) {});
}

Planes blurredPlanes(const Bitmap& picture, unsigned threads) {
    Planes p;
    p.width = picture.width();
    p.height = picture.height();
    for (auto& plane : p.c) {
        plane.resize(picture.pixelCount());
    }
    std::array<float, 2 * kBlurRadius + 1> kernel{};
    float total = 0;
    for (int i = -kBlurRadius; i <= kBlurRadius; ++i) {
        kernel[static_cast<std::size_t>(i + kBlurRadius)] =
            static_cast<float>(std::exp(-0.5 * i * i / (kBlurSigma * kBlurSigma)));
        total += kernel[static_cast<std::size_t>(i + kBlurRadius)];
    }
    for (float& k : kernel) {
        k /= total;
    }
    const std::int32_t w = p.width;
    forEachBand(p.height, 16, threads, [&](std::int32_t y0, std::int32_t y1) {
        std::vector<float> raw(static_cast<std::size_t>(w) + 2 * kBlurRadius);
        for (std::int32_t y = y0; y < y1; ++y) {
            const TColor* in = picture.row(y);
            for (int channel = 0; channel < 3; ++channel) {
                const int shift = 8 * channel;
                // The row with its end pixels repeated beyond either end.
                for (std::int32_t x = 0; x < w; ++x) {
                    raw[static_cast<std::size_t>(x + kBlurRadius)] = static_cast<float>((in[x] >> shift) & 0xFFu);
                }
                for (int i = 0; i < kBlurRadius; ++i) {
                    raw[static_cast<std::size_t>(i)] = raw[kBlurRadius];
                    raw[static_cast<std::size_t>(w + kBlurRadius + i)] =
                        raw[static_cast<std::size_t>(w + kBlurRadius - 1)];
                }
                float* out = p.c[channel].data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
                for (std::int32_t x = 0; x < w; ++x) {
                    float sum = 0;
                    for (int i = 0; i <= 2 * kBlurRadius; ++i) {
                        sum += kernel[static_cast<std::size_t>(i)] * raw[static_cast<std::size_t>(x + i)];
                    }
                    out[x] = sum;
                }
            }
        }
    });
    return p;
}

// The columns x whose window for candidate d lies wholly on pairs inside the row, and the
// window sums there. Pairs (u, u + d) with u from uLow to uHigh; the pair of the point x starts at
// u = x - d/2, between two columns for an odd d (the mean of the windows on either side then).
struct CandidateColumns {
    std::int32_t uLow = 0;
    std::int32_t uHigh = -1;
    std::int32_t xLow = 0;
    std::int32_t xHigh = -1;
    std::int32_t m = 0; // floor(d / 2)
    bool odd = false;

    CandidateColumns(std::int32_t width, std::int32_t d) {
        uLow = std::max(0, -d);
        uHigh = std::min(width, width - d) - 1;
        odd = (d & 1) != 0;
        m = static_cast<std::int32_t>(std::floor(d / 2.0));
        if (odd) {
            xLow = uLow + kHalfWidth + m + 1;
            xHigh = uHigh - kHalfWidth + m;
        } else {
            xLow = uLow + kHalfWidth + m;
            xHigh = uHigh - kHalfWidth + m;
        }
        xLow = std::max(xLow, 0);
        xHigh = std::min(xHigh, width - 1);
    }
};

// Whether d lies within the reach of a repeat of a repeat of s (k s for k >= 2, s a whole
// separation within half a pixel of a fractional one).
bool nearMultiple(std::int32_t d, std::int32_t s) {
    if (s <= 0) {
        return false;
    }
    const std::int32_t k = (d + s / 2) / s;
    return k >= 2 && 2 * std::abs(d - k * s) <= k + 2;
}

// The per-pixel state of the search over candidates, for one band.
struct Trackers {
    std::vector<float> best, before, after, second, prefix1, prefix2, last;
    std::vector<std::int32_t> at;

    explicit Trackers(std::size_t n)
        : best(n, kNone), before(n, kNone), after(n, kNone), second(n, kNone), prefix1(n, kNone), prefix2(n, kNone),
          last(n, kNone), at(n, std::numeric_limits<std::int32_t>::min() / 4) {}

    // Candidate d with cost c at pixel i. `second` is the best cost at least two pixels from
    // `best` (repeats of a repeat left out); `before` and `after` the costs
    // beside the best, for the parabola.
    // A candidate that is not `eligible` (one beyond the range searched) only tells how good
    // the others are.
    void take(std::size_t i, std::int32_t d, float c, bool eligible) {
        const std::int32_t s = at[i];
        const bool twice = d >= 2 * s - 2 && nearMultiple(d, s);
        if (s == d - 1) {
            after[i] = c;
        }
        if (eligible && c < best[i] && (!twice || c < 0.5f * best[i])) {
            second[i] = prefix2[i];
            best[i] = c;
            at[i] = d;
            before[i] = last[i];
            after[i] = kNone;
        } else if (d >= s + 2 && !twice) {
            second[i] = std::min(second[i], c);
        }
        prefix2[i] = prefix1[i];
        prefix1[i] = std::min(prefix1[i], c);
        last[i] = c;
    }
};

// Block matching of `a` around x - d/2 against `b` around x + d/2 for every whole d from dLow to
// dHigh, over the rows of the pictures; the result's separation and confidence per pixel.
// Candidates from dFirst to dLast are costed, those from dLow to dHigh may win.
void matchPlanes(const Planes& a,
                 const Planes& b,
                 std::int32_t dLow,
                 std::int32_t dHigh,
                 std::int32_t dFirst,
                 std::int32_t dLast,
                 unsigned threads,
                 RevealedDepth& out) {
    const std::int32_t w = a.width;
    const std::int32_t h = a.height;
    const float samples = static_cast<float>((2 * kHalfWidth + 1) * (2 * kHalfHeight + 1) * 3);
    forEachBand(h, kBandRows, threads, [&](std::int32_t y0, std::int32_t y1) {
        const std::int32_t e0 = std::max(0, y0 - kHalfHeight);
        const std::int32_t e1 = std::min(h, y1 + kHalfHeight);
        const std::int32_t bandRows = y1 - y0;
        const auto W = static_cast<std::size_t>(w);
        std::vector<float> across(static_cast<std::size_t>(e1 - e0) * W);
        std::vector<double> prefix(W + 1);
        std::vector<double> column(W);
        std::vector<float> cost(W);
        Trackers t(static_cast<std::size_t>(bandRows) * W);

        for (std::int32_t d = dFirst; d <= dLast; ++d) {
            const bool eligible = d >= dLow && d <= dHigh;
            const CandidateColumns cc(w, d);
            const bool any = cc.xLow <= cc.xHigh;
            if (any) {
                // Along rows: the squared differences of the pairs, their running sum, the windows.
                for (std::int32_t r = e0; r < e1; ++r) {
                    double running = 0;
                    prefix[0] = 0;
                    const float* a0 = a.row(0, r);
                    const float* a1 = a.row(1, r);
                    const float* a2 = a.row(2, r);
                    const float* b0 = b.row(0, r);
                    const float* b1 = b.row(1, r);
                    const float* b2 = b.row(2, r);
                    for (std::int32_t u = cc.uLow; u <= cc.uHigh; ++u) {
                        const float q0 = a0[u] - b0[u + d];
                        const float q1 = a1[u] - b1[u + d];
                        const float q2 = a2[u] - b2[u + d];
                        running += q0 * q0 + q1 * q1 + q2 * q2;
                        prefix[static_cast<std::size_t>(u - cc.uLow + 1)] = running;
                    }
                    float* row = across.data() + static_cast<std::size_t>(r - e0) * W;
                    // P[k] is the sum of the pairs before u = uLow + k.
                    const double* P = prefix.data();
                    if (cc.odd) {
                        for (std::int32_t x = cc.xLow; x <= cc.xHigh; ++x) {
                            const std::int32_t k = x - cc.m - 1 - cc.uLow;
                            row[x] = static_cast<float>(0.5 * ((P[k + kHalfWidth + 1] - P[k - kHalfWidth]) +
                                                               (P[k + kHalfWidth + 2] - P[k + 1 - kHalfWidth])));
                        }
                    } else {
                        for (std::int32_t x = cc.xLow; x <= cc.xHigh; ++x) {
                            const std::int32_t k = x - cc.m - cc.uLow;
                            row[x] = static_cast<float>(P[k + kHalfWidth + 1] - P[k - kHalfWidth]);
                        }
                    }
                }
            }
            // Down columns: a running sum over the window's rows (fewer at the picture's top and
            // bottom, scaled up to a whole window's worth).
            std::fill(column.begin(), column.end(), 0.0);
            std::int32_t top = std::max(e0, y0 - kHalfHeight);
            std::int32_t bottom = top; // rows top .. bottom - 1 are in the running sum
            for (std::int32_t y = y0; y < y1; ++y) {
                const std::int32_t wantTop = std::max(e0, y - kHalfHeight);
                const std::int32_t wantBottom = std::min(e1, y + kHalfHeight + 1);
                if (any) {
                    for (; bottom < wantBottom; ++bottom) {
                        const float* row = across.data() + static_cast<std::size_t>(bottom - e0) * W;
                        for (std::int32_t x = cc.xLow; x <= cc.xHigh; ++x) {
                            column[static_cast<std::size_t>(x)] += row[x];
                        }
                    }
                    for (; top < wantTop; ++top) {
                        const float* row = across.data() + static_cast<std::size_t>(top - e0) * W;
                        for (std::int32_t x = cc.xLow; x <= cc.xHigh; ++x) {
                            column[static_cast<std::size_t>(x)] -= row[x];
                        }
                    }
                }
                const double scale = (2.0 * kHalfHeight + 1) / static_cast<double>(wantBottom - wantTop);
                std::fill(cost.begin(), cost.end(), kNone);
                if (any) {
                    for (std::int32_t x = cc.xLow; x <= cc.xHigh; ++x) {
                        cost[static_cast<std::size_t>(x)] =
                            static_cast<float>(std::max(0.0, column[static_cast<std::size_t>(x)] * scale));
                    }
                }
                const std::size_t base = static_cast<std::size_t>(y - y0) * W;
                for (std::int32_t x = 0; x < w; ++x) {
                    t.take(base + static_cast<std::size_t>(x), d, cost[static_cast<std::size_t>(x)], eligible);
                }
            }
        }

        for (std::int32_t y = y0; y < y1; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y - y0) * W + static_cast<std::size_t>(x);
                const std::size_t o = out.index(x, y);
                const float c = t.best[i];
                const float second = t.second[i];
                if (c >= kNone || second >= kNone) {
                    out.separation[o] = kNaN;
                    out.confidence[o] = 0;
                    continue;
                }
                float offset = 0;
                const float before = t.before[i];
                const float after = t.after[i];
                if (before < kNone && after < kNone) {
                    const float curvature = before + after - 2 * c;
                    if (curvature > 0) {
                        offset = std::clamp((before - after) / (2 * curvature), -0.5f, 0.5f);
                    }
                }
                const float confidence = std::clamp(1.0f - c / std::max(second, 1e-6f), 0.0f, 1.0f);
                const bool confident = c <= kMaxCostRatio * second && second >= kMinContrast * samples;
                out.confidence[o] = confidence;
                out.separation[o] = confident ? static_cast<float>(t.at[i]) + offset : kNaN;
            }
        }
    });
}

RevealedDepth emptyDepth(std::int32_t width, std::int32_t height, SeparationRange range, bool crossEyed) {
    RevealedDepth depth;
    depth.width = width;
    depth.height = height;
    depth.range = range;
    depth.crossEyed = crossEyed;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    depth.separation.assign(n, kNaN);
    depth.confidence.assign(n, 0.0f);
    return depth;
}

std::optional<SeparationRange> findRange(const Planes& p, unsigned threads) {
    const std::int32_t w = p.width;
    const std::int32_t h = p.height;
    const std::int32_t dLow = kMinRevealSeparation;
    const std::int32_t dHigh = std::min(w / 2, kMaxRevealSeparation);
    if (dHigh < dLow + 2 || h < 1) {
        return std::nullopt;
    }
    // Fewer rows on very wide pictures, so that the search stays within some seconds.
    const double perRow = static_cast<double>(w) * static_cast<double>(dHigh - dLow + 1);
    const int rows =
        std::min<int>(h, std::clamp(static_cast<int>(kRangeWorkPerSearch / perRow), kMinSampledRows, kSampledRows));
    // Per sampled row, the count of confident pixels at each separation.
    std::vector<std::vector<std::int64_t>> counts(static_cast<std::size_t>(rows));
    forEachBand(rows, 1, threads, [&](std::int32_t r0, std::int32_t r1) {
        const auto W = static_cast<std::size_t>(w);
        std::vector<double> prefix(W + 1);
        // Per pixel: the sum and number of its costs, the last two costs, and its pick: the
        // separation and refined cost of the first good repeat.
        std::vector<float> sum(W), previous(W), beforePrevious(W), picked(W);
        std::vector<std::int32_t> taken(W), at(W);
        for (std::int32_t r = r0; r < r1; ++r) {
            const std::int32_t y = static_cast<std::int32_t>((static_cast<std::int64_t>(2 * r + 1) * h) / (2 * rows));
            std::fill(sum.begin(), sum.end(), 0.0f);
            std::fill(previous.begin(), previous.end(), kNone);
            std::fill(beforePrevious.begin(), beforePrevious.end(), kNone);
            std::fill(picked.begin(), picked.end(), kNone);
            std::fill(taken.begin(), taken.end(), 0);
            std::fill(at.begin(), at.end(), 0);
            for (std::int32_t d = dLow; d <= dHigh; ++d) {
                const std::int32_t last = w - 1 - d;
                double running = 0;
                prefix[0] = 0;
                for (std::int32_t u = 0; u <= last; ++u) {
                    double squares = 0;
                    for (int c = 0; c < 3; ++c) {
                        const float q = p.row(c, y)[u] - p.row(c, y)[u + d];
                        squares += q * q;
                    }
                    running += squares;
                    prefix[static_cast<std::size_t>(u + 1)] = running;
                }
                // Left-anchored windows: the pair of u and u + d, for u with its whole window.
                for (std::int32_t u = kRangeHalfWidth; u + kRangeHalfWidth <= last; ++u) {
                    const auto c = static_cast<float>(prefix[static_cast<std::size_t>(u + kRangeHalfWidth + 1)] -
                                                      prefix[static_cast<std::size_t>(u - kRangeHalfWidth)]);
                    const auto i = static_cast<std::size_t>(u);
                    sum[i] += c;
                    ++taken[i];
                    // A local minimum at d - 1, refined by its parabola: a repeat a fraction of a
                    // pixel off a whole one costs about as little as a whole one then, so that a
                    // repeat of a repeat, which may fall on whole pixels, is not mistaken for a
                    // better one. The first good repeat is the pick; a later one replaces it only
                    // when it is much better and less than 1.6 times as far: a chain of two or more
                    // repeats (on a slope, of different separations, so no multiple of the first)
                    // may match better still, and never counts.
                    const float b = beforePrevious[i];
                    const float m = previous[i];
                    if (b < kNone && m <= b && m <= c && taken[i] > 8) {
                        const float curvature = b + c - 2 * m;
                        const float refined =
                            curvature > 0 ? std::max(0.0f, m - (b - c) * (b - c) / (8 * curvature)) : m;
                        const float mean = sum[i] / static_cast<float>(taken[i]);
                        if (refined <= kRangeGoodToMean * mean &&
                            (picked[i] >= kNone || (refined < 0.5f * picked[i] && 5 * (d - 1) < 8 * at[i]))) {
                            picked[i] = refined;
                            at[i] = d - 1;
                        }
                    }
                    beforePrevious[i] = m;
                    previous[i] = c;
                }
            }
            auto& count = counts[static_cast<std::size_t>(r)];
            count.assign(static_cast<std::size_t>(dHigh + 2), 0);
            const float samples = (2 * kRangeHalfWidth + 1) * 3.0f;
            for (std::size_t i = 0; i < W; ++i) {
                if (taken[i] < 8 || picked[i] >= kNone) {
                    continue;
                }
                const float mean = sum[i] / static_cast<float>(taken[i]);
                if (picked[i] <= kRangeMaxCostToMean * mean && mean >= kMinContrast * samples) {
                    ++count[static_cast<std::size_t>(at[i])];
                }
            }
        }
    });
    std::vector<std::int64_t> total(static_cast<std::size_t>(dHigh + 2), 0);
    std::int64_t confident = 0;
    for (const auto& count : counts) {
        for (std::size_t d = 0; d < count.size(); ++d) {
            total[d] += count[d];
            confident += count[d];
        }
    }
    const auto enough = std::max<std::int64_t>(kRangeMinPixels, static_cast<std::int64_t>(kRangeMinShare * confident));
    std::int32_t low = -1;
    std::int32_t high = -1;
    for (std::int32_t d = dLow; d <= dHigh; ++d) {
        const auto i = static_cast<std::size_t>(d);
        const std::int64_t near = total[i - 1] + total[i] + total[i + 1];
        if (total[i] > 0 && near >= enough) {
            if (low < 0) {
                low = d;
            }
            high = d;
        }
    }
    // A picture that repeats is a stereogram almost everywhere; a few pixels that happen to
    // match (the edges of flat colour, a texture's own regularity) are none.
    const auto sampled = static_cast<double>(rows) * static_cast<double>(w);
    if (low < 0 || confident < 4 * kRangeMinPixels ||
        static_cast<double>(confident) < kRangeMinConfidentShare * sampled) {
        return std::nullopt;
    }
    // Chains of two or more repeats reach from twice the smallest separation upwards, at pixels
    // whose own repeat is too mixed to match (a steep slope): a few such pixels are no surface.
    // A surface there holds a share of the picture.
    const std::int32_t chains = 2 * low - 2;
    if (high >= chains) {
        std::int64_t beyond = 0;
        for (std::int32_t d = chains; d <= dHigh; ++d) {
            beyond += total[static_cast<std::size_t>(d)];
        }
        if (static_cast<double>(beyond) < kRangeMinChainShare * static_cast<double>(confident)) {
            std::int32_t below = low;
            for (std::int32_t d = low; d < chains; ++d) {
                const auto i = static_cast<std::size_t>(d);
                if (total[i] > 0 && total[i - 1] + total[i] + total[i + 1] >= enough) {
                    below = d;
                }
            }
            high = below;
        }
    }
    return SeparationRange{static_cast<double>(std::max(2, low - 1)), static_cast<double>(std::min(w - 1, high + 1))};
}

// Separations found that their neighbours do not bear out: a pixel with fewer than two found
// among its eight neighbours, or one more than a pixel off the median of those found. A repeat of
// the wrong surface, at the edge of a near object or where a window only just passed, stands
// alone like that; a surface never does.
void dropStrays(RevealedDepth& depth) {
    const std::int32_t w = depth.width;
    const std::int32_t h = depth.height;
    std::vector<std::uint8_t> stray(depth.separation.size(), 0);
    std::array<float, 8> around{};
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const float s = depth.separation[depth.index(x, y)];
            if (std::isnan(s)) {
                continue;
            }
            std::size_t n = 0;
            for (std::int32_t j = std::max(0, y - 1); j <= std::min(h - 1, y + 1); ++j) {
                for (std::int32_t i = std::max(0, x - 1); i <= std::min(w - 1, x + 1); ++i) {
                    const float t = depth.separation[depth.index(i, j)];
                    if ((i != x || j != y) && !std::isnan(t)) {
                        around[n++] = t;
                    }
                }
            }
            if (n < 2) {
                stray[depth.index(x, y)] = 1;
                continue;
            }
            const auto middle = around.begin() + static_cast<std::ptrdiff_t>(n / 2);
            std::nth_element(around.begin(), middle, around.begin() + static_cast<std::ptrdiff_t>(n));
            if (std::abs(s - *middle) > 1.0f) {
                stray[depth.index(x, y)] = 1;
            }
        }
    }
    for (std::size_t i = 0; i < stray.size(); ++i) {
        if (stray[i] != 0) {
            depth.separation[i] = kNaN;
        }
    }
}

std::string shortNumber(double v) {
    std::array<char, 64> buffer{};
    // Six decimals at most, trailing zeros dropped: "72", "72.25".
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, std::chars_format::fixed, 6);
    std::string text(buffer.data(), end);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

} // namespace

std::optional<SeparationRange> findSeparationRange(const Bitmap& picture, unsigned threads) {
    if (picture.width() < 2 * kMinRevealSeparation + 2 || picture.height() < 1) {
        return std::nullopt;
    }
    return findRange(blurredPlanes(picture, threads), threads);
}

std::optional<std::string> revealRangeProblem(const SeparationRange& range, std::int32_t width) {
    std::string message = "The separations (";
    message.append(separationsText(range));
    if (!(range.min >= 2) || !(range.max > range.min) || !(range.max <= width - 1) ||
        std::floor(range.max) < std::ceil(range.min)) {
        message.append(") must lie from 2 to ")
            .append(std::to_string(std::max(2, width - 1)))
            .append(", the smaller first");
        return message;
    }
    if (range.max > kMaxRevealSeparation || range.max - range.min > kMaxRevealSpan) {
        message.append(") must lie below ")
            .append(std::to_string(kMaxRevealSeparation))
            .append(" and span at most ")
            .append(std::to_string(kMaxRevealSpan))
            .append(" pixels");
        return message;
    }
    return std::nullopt;
}

RevealedDepth revealDepth(const Bitmap& picture, const RevealOptions& options) {
    const std::int32_t w = picture.width();
    std::optional<SeparationRange> range = options.range;
    if (range) {
        if (auto problem = revealRangeProblem(*range, w)) {
            throw Error(*problem);
        }
    }
    const Planes planes = blurredPlanes(picture, options.threads);
    if (!range) {
        range = w >= 2 * kMinRevealSeparation + 2 ? findRange(planes, options.threads) : std::nullopt;
        if (!range) {
            throw Error(kNoRepeatMessage);
        }
    }
    RevealedDepth depth = emptyDepth(w, picture.height(), *range, options.crossEyed);
    const auto dLow = static_cast<std::int32_t>(std::ceil(range->min));
    const auto dHigh = static_cast<std::int32_t>(std::floor(range->max));
    // Below a few pixels any blurred picture resembles itself: no candidate there.
    const std::int32_t dFirst = dLow - kBeyondRange >= 4 ? dLow - kBeyondRange : dLow;
    matchPlanes(planes, planes, dLow, dHigh, dFirst, std::min(w - 1, dHigh + kBeyondRange), options.threads, depth);
    dropStrays(depth);
    // A refined value may reach half a pixel past the range's ends; the file holds the range.
    std::size_t found = 0;
    for (float& s : depth.separation) {
        if (!std::isnan(s)) {
            s = std::clamp(s, static_cast<float>(range->min), static_cast<float>(range->max));
            ++found;
        }
    }
    if (!options.range && static_cast<double>(found) < kMinFoundShare * static_cast<double>(depth.separation.size())) {
        throw Error(kNoRepeatMessage);
    }
    return depth;
}

RevealedDepth matchViews(const Bitmap& left, const Bitmap& right, SeparationRange range, unsigned threads) {
    if (left.width() != right.width() || left.height() != right.height()) {
        throw Error("The two views differ in size");
    }
    const std::int32_t w = left.width();
    if (!(range.min < range.max) || range.min <= -w || range.max >= w) {
        throw Error("The disparities to search must lie within the views' width");
    }
    RevealedDepth depth = emptyDepth(w, left.height(), range, false);
    const Planes a = blurredPlanes(left, threads);
    const Planes b = blurredPlanes(right, threads);
    const auto dLow = static_cast<std::int32_t>(std::ceil(range.min));
    const auto dHigh = static_cast<std::int32_t>(std::floor(range.max));
    matchPlanes(
        a, b, dLow, dHigh, std::max(1 - w, dLow - kBeyondRange), std::min(w - 1, dHigh + kBeyondRange), threads, depth);
    return depth;
}

double farSeparationFound(const RevealedDepth& depth) {
    std::vector<float> found;
    for (const float s : depth.separation) {
        if (!std::isnan(s)) {
            found.push_back(s);
        }
    }
    if (found.empty()) {
        return depth.farSeparation();
    }
    const std::size_t strays = found.size() / 100;
    const std::size_t at = depth.crossEyed ? strays : found.size() - 1 - strays;
    std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(at), found.end());
    return found[at];
}

Bitmap shiftedDifference(const Bitmap& picture, double shift) {
    const std::int32_t w = picture.width();
    const std::int32_t h = picture.height();
    const auto s = static_cast<std::int64_t>(std::max(1.0, std::round(shift)));
    Bitmap out = Bitmap::forOverwrite(w, h);
    constexpr TColor kMidGrey = 0x808080u;
    const std::int64_t half = s / 2;
    for (std::int32_t y = 0; y < h; ++y) {
        const TColor* in = picture.row(y);
        TColor* row = out.row(y);
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int64_t left = x - half;
            if (left < 0 || left + s >= w) {
                row[x] = kMidGrey;
                continue;
            }
            const TColor p = in[left];
            const TColor q = in[left + s];
            std::uint32_t sum = 0;
            for (int shiftBits = 0; shiftBits < 24; shiftBits += 8) {
                const auto a = static_cast<std::int32_t>((p >> shiftBits) & 0xFFu);
                const auto b = static_cast<std::int32_t>((q >> shiftBits) & 0xFFu);
                sum += static_cast<std::uint32_t>(std::abs(a - b));
            }
            const TColor v = std::min<std::uint32_t>(255u, 2u * sum);
            row[x] = v | (v << 8) | (v << 16);
        }
    }
    return out;
}

std::uint16_t separationGrey(double separation, const SeparationRange& range) {
    const double t = (range.max - separation) / (range.max - range.min);
    return static_cast<std::uint16_t>(std::lround(std::clamp(t, 0.0, 1.0) * 65535.0));
}

double greySeparation(std::uint16_t grey, const SeparationRange& range) {
    return range.max - (range.max - range.min) * (grey / 65535.0);
}

DepthLevels depthLevels(const RevealedDepth& depth) {
    DepthLevels levels;
    levels.width = depth.width;
    levels.height = depth.height;
    levels.range = depth.range;
    levels.grey.resize(depth.separation.size());
    levels.alpha.resize(depth.separation.size());
    for (std::size_t i = 0; i < depth.separation.size(); ++i) {
        const float s = depth.separation[i];
        const bool found = !std::isnan(s);
        levels.grey[i] = found ? separationGrey(s, depth.range) : 0;
        levels.alpha[i] = found ? 65535 : 0;
    }
    return levels;
}

RevealedDepth revealedFromLevels(const DepthLevels& levels, bool crossEyed) {
    RevealedDepth depth = emptyDepth(levels.width, levels.height, levels.range, crossEyed);
    for (std::size_t i = 0; i < depth.separation.size(); ++i) {
        if (levels.alpha[i] >= 32768) {
            depth.separation[i] = static_cast<float>(greySeparation(levels.grey[i], levels.range));
            depth.confidence[i] = 1.0f;
        }
    }
    return depth;
}

std::string separationsText(const SeparationRange& range) {
    std::string text = shortNumber(range.min);
    text.append(" ").append(shortNumber(range.max));
    return text;
}

std::optional<SeparationRange> parseSeparations(std::string_view text) {
    auto number = [&](std::size_t& at) -> std::optional<double> {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
            ++at;
        }
        double v = 0;
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), v);
        if (ec != std::errc{} || end == text.data() + at || !std::isfinite(v)) {
            return std::nullopt;
        }
        at = static_cast<std::size_t>(end - text.data());
        return v;
    };
    std::size_t at = 0;
    const auto low = number(at);
    if (!low) {
        return std::nullopt;
    }
    const bool colon = at < text.size() && text[at] == ':';
    if (colon) {
        ++at;
    } else if (at >= text.size() || (text[at] != ' ' && text[at] != '\t')) {
        return std::nullopt;
    }
    if (colon && at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        return std::nullopt;
    }
    const auto high = number(at);
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    if (!high || at != text.size() || !(*low > 0) || !(*high > *low)) {
        return std::nullopt;
    }
    return SeparationRange{*low, *high};
}

} // namespace tessellon::engine
