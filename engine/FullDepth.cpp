#include "engine/FullDepth.h"

#include "engine/Animation.h"
#include "engine/Error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessellon::engine {

namespace {

__extension__ typedef __int128 Wide;

// Subpixels a thread claims at once when rows are spread over threads: enough work to make the
// claim cheap, little enough to balance.
constexpr std::int64_t kSubpixelsPerClaim = std::int64_t{1} << 17;

// A hash of a place in the picture, for the choices that must look random and stay the same.
std::uint64_t scatter(std::uint64_t a, std::uint64_t b) {
    std::uint64_t h = (b << 32) ^ a ^ 0x9E3779B97F4A7C15ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

const TColor* patternRowFor(const Bitmap& pattern, bool tile, std::int64_t y) {
    const std::int64_t h = pattern.height();
    const std::int64_t p = (tile && h >= 1) ? y % h : y;
    return (p < h && pattern.width() > 0) ? pattern.row(static_cast<std::int32_t>(p)) : nullptr;
}

// The phase of the dots (0 .. K - 1 subpixels) for a run whose separation is `separation`
// subpixels: one of the phases its repeats take, the multiples of gcd(separation mod K, K).
int dotPhase(std::int64_t separation, int K, std::uint64_t random) {
    const int step = std::gcd(static_cast<int>(separation % K), K); // K when the separation is whole
    return static_cast<int>((random >> 40) % static_cast<std::uint64_t>(K / step)) * step;
}

} // namespace

// The tables of a renderer, by depth: the separation in subpixels, and cross-eyed the distance.
struct FullDepthRenderer::Tables {
    std::vector<std::int32_t> separation;
    std::vector<std::int64_t> distance;
};

// The working rows of one thread, kept between rows and passes.
struct FullDepthRenderer::Rows {
    std::vector<std::int32_t> depth; // per subpixel, 0 .. 2 K 65535
    std::vector<std::int32_t> separation;
    std::vector<std::int32_t> link;
    std::vector<std::uint8_t> hidden;        // per subpixel: the exact test found it hidden
    std::vector<std::int32_t> suspectsRight; // the points the check cannot clear, right to left
    std::vector<std::int32_t> suspectsLeft;  // and left to right
    std::int64_t suspectsRightCount = 0;
    std::int64_t suspectsLeftCount = 0;
    std::vector<std::int64_t> hullX; // the lower convex hull of a sweep
    std::vector<std::int64_t> hullQ;
    std::vector<TColor> colour;
    FullDepthClasses classes;

    void resize(std::size_t count) {
        if (depth.size() < count) {
            for (auto* v : {&depth, &separation, &link}) {
                v->resize(count);
            }
            hidden.resize(count);
            suspectsRight.resize(count);
            suspectsLeft.resize(count);
            hullX.resize(count);
            hullQ.resize(count);
            colour.resize(count);
        }
    }

    static Rows& ofThisThread() {
        thread_local Rows rows;
        return rows;
    }
};

std::optional<std::string> fullDepthProblem(const FullDepthOptions& options, std::int64_t patternWidth) {
    if (options.oversample < kMinOversample || options.oversample > kMaxOversample) {
        std::string message = "The oversampling (";
        message.append(std::to_string(options.oversample))
            .append(") must be from ")
            .append(std::to_string(kMinOversample))
            .append(" to ")
            .append(std::to_string(kMaxOversample));
        return message;
    }
    if (patternWidth < 2) {
        std::string message = "The pattern width (";
        message.append(std::to_string(patternWidth)).append(") must be at least 2 for full depth");
        return message;
    }
    if (options.nearDepth < 1 || options.nearDepth >= patternWidth) {
        std::string message = "The near depth (";
        message.append(std::to_string(options.nearDepth))
            .append(") must be from 1 to ")
            .append(std::to_string(patternWidth - 1))
            .append(", less than the pattern width (")
            .append(std::to_string(patternWidth))
            .append(")");
        return message;
    }
    if (patternWidth * options.oversample >= kMaxFullDepthSubpixels) {
        std::string message = "The pattern width (";
        message.append(std::to_string(patternWidth))
            .append(") is too wide for full depth at ")
            .append(std::to_string(options.oversample))
            .append(" subpixels a pixel");
        return message;
    }
    return std::nullopt;
}

std::uint16_t nearness16(std::uint16_t level, int bits, const FullDepthOptions& options) {
    const std::uint32_t wide = bits == 16 ? level : std::uint32_t{static_cast<std::uint8_t>(level)} * 257u;
    // Black near, or cross-eyed viewing, turns the scale round; both together leave it.
    const bool inverted = options.whiteNear == options.crossEyed;
    return static_cast<std::uint16_t>(inverted ? 65535u - wide : wide);
}

double fullDepthSeparation(double g, std::int64_t W, std::int32_t nearDepth) {
    const double mu = 2.0 * nearDepth / static_cast<double>(W + nearDepth);
    const double E = 2.0 * static_cast<double>(W);
    return (1.0 - mu * g) * E / (2.0 - mu * g);
}

std::int64_t fullDepthFarSeparation(const FullDepthOptions& options, std::int64_t W) {
    return options.crossEyed ? W - options.nearDepth : W;
}

Bitmap greyPicture(const GreyImage& grey) {
    Bitmap out = Bitmap::forOverwrite(grey.width, grey.height);
    const int shift = grey.bits == 16 ? 8 : 0;
    std::size_t i = 0;
    for (std::int32_t y = 0; y < grey.height; ++y) {
        TColor* row = out.row(y);
        for (std::int32_t x = 0; x < grey.width; ++x) {
            const TColor v = (grey.levels[i++] >> shift) & 0xFFu;
            row[x] = v | (v << 8) | (v << 16);
        }
    }
    return out;
}

std::shared_ptr<const FullDepthRenderer::Tables> FullDepthRenderer::tablesFor(const FullDepthOptions& options,
                                                                              std::int64_t W) {
    // The tables of the last two geometries, so that a batch of pictures makes them once (a few MB
    // each at most).
    struct Key {
        std::int64_t W;
        std::int32_t D;
        int K;
        bool cross;
        bool operator==(const Key&) const = default;
    };
    static std::mutex lock;
    static std::vector<std::pair<Key, std::shared_ptr<const Tables>>> kept;
    const Key key{W, options.nearDepth, options.oversample, options.crossEyed};
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (const auto& [k, tables] : kept) {
            if (k == key) {
                return tables;
            }
        }
    }
    const std::int64_t D = options.nearDepth;
    const std::int64_t zmax = 2 * std::int64_t{options.oversample} * 65535;
    auto tables = std::make_shared<Tables>();
    tables->separation.resize(static_cast<std::size_t>(zmax + 1));
    const double scale = static_cast<double>(zmax);
    for (std::int64_t z = 0; z <= zmax; ++z) {
        // Rounded half up to whole subpixels.
        tables->separation[static_cast<std::size_t>(z)] = static_cast<std::int32_t>(std::floor(
            fullDepthSeparation(static_cast<double>(z) / scale, W, options.nearDepth) * options.oversample + 0.5));
    }
    if (options.crossEyed) {
        // Cross-eyed, a point at separation s lies in front of the picture at the height L s / (E + s)
        // for eyes at the distance L, so its distance from them is L E / (E + s) = L (2 - mu g) /
        // (3 - 2 mu g), g the grey turned round; as 53-bit fixed point.
        const double mu = 2.0 * static_cast<double>(D) / static_cast<double>(W + D);
        tables->distance.resize(static_cast<std::size_t>(zmax + 1));
        for (std::int64_t z = 0; z <= zmax; ++z) {
            const double g = static_cast<double>(z) / scale;
            tables->distance[static_cast<std::size_t>(z)] =
                std::llround(std::ldexp((2.0 - mu * g) / (3.0 - 2.0 * mu * g), 53));
        }
    }
    const std::lock_guard<std::mutex> hold(lock);
    if (kept.size() >= 2) {
        kept.erase(kept.begin());
    }
    kept.emplace_back(key, tables);
    return tables;
}

FullDepthRenderer::FullDepthRenderer(const FullDepthOptions& options, std::int64_t W)
    : m_options(options), m_W(W), m_K(options.oversample), m_cross(options.crossEyed) {
    const std::int64_t D = options.nearDepth;
    m_zmax = 2 * std::int64_t{m_K} * 65535;
    m_h = W * m_K;
    // Two neighbours are one surface when their greys differ by at most the steepest line of sight
    // rises over a pixel, 4 / (mu E) = (W + D) / (D W) of the scale.
    m_edge = static_cast<std::int64_t>(Wide{65535} * (W + D) / (Wide{D} * W));

    m_tables = tablesFor(options, W);
    std::int64_t nearest = 0;  // the least distance of any depth
    std::int64_t farthest = 0; // the greatest
    if (m_cross) {
        nearest = m_tables->distance.front();
        farthest = m_tables->distance.back();
    } else {
        // Wall-eyed, 2 - mu g up to a factor: (W + D) 2K 65535 - D Z.
        m_farthest = (W + D) * m_zmax;
        nearest = m_farthest - D * m_zmax;
        farthest = m_farthest;
    }

    // A point hides one t subpixels away only when h q_j <= q_i (h - t), so t <= h (1 - q_j / q_i),
    // at most h (farthest - nearest) / farthest.
    m_reach = static_cast<std::int64_t>(Wide{m_h} * (farthest - nearest) / farthest);
    // The sliding check: a point hides another t subpixels away only when it is nearer by at least
    // slope t on the scale of depths. Wall-eyed the distance falls by D per step of depth and a
    // line of sight by at least nearest / h per subpixel: slope = nearest / (h D) = 2 65535 / D.
    // Cross-eyed the distance falls by at most mu / (3 - 2 mu)^2 of the eyes' distance per step
    // of grey, at the far end; taken a little smaller for the rounding of the table.
    double slope = 0;
    if (m_cross) {
        const double mu = 2.0 * static_cast<double>(D) / static_cast<double>(W + D);
        slope =
            (2.0 / 3.0) * static_cast<double>(m_zmax) * (3 - 2 * mu) * (3 - 2 * mu) / (mu * static_cast<double>(m_h));
        slope *= 1 - 1e-4;
    } else {
        slope = static_cast<double>(m_zmax) / (static_cast<double>(m_K) * static_cast<double>(D));
    }
    m_slope = static_cast<std::int32_t>(std::min(std::floor(slope), static_cast<double>(m_zmax + 1)));
}

std::int32_t FullDepthRenderer::separationOf(std::int64_t Z) const {
    return m_tables->separation[static_cast<std::size_t>(Z)];
}

std::int64_t FullDepthRenderer::distanceOf(std::int64_t Z) const {
    return m_cross ? m_tables->distance[static_cast<std::size_t>(Z)] : m_farthest - m_options.nearDepth * Z;
}

namespace {

// The depth of every subpixel of a row (FullDepthRenderer::fillDepth), for K known at compile time.
template <int K>
void fillDepthK(const std::uint16_t* levels,
                int bits,
                std::int32_t width,
                const FullDepthOptions& options,
                std::int64_t edge,
                const std::int32_t* table,
                std::int32_t* depth,
                std::int32_t* separation) {
    const bool inverted = options.whiteNear == options.crossEyed;
    const std::int32_t flip = inverted ? 65535 : 0;
    const std::int32_t sign = inverted ? -1 : 1;
    const std::int32_t widen = bits == 16 ? 1 : 257;
    const std::int32_t mask = bits == 16 ? 0xFFFF : 0xFF;
    auto nearness = [&](std::int32_t x) { return flip + sign * (static_cast<std::int32_t>(levels[x] & mask) * widen); };
    const auto limit = static_cast<std::int32_t>(std::min<std::int64_t>(edge, 65535));
    std::int32_t previous = nearness(0);
    std::int32_t current = previous;
    for (std::int32_t x = 0; x < width; ++x) {
        const std::int32_t next = x + 1 < width ? nearness(x + 1) : current;
        // Subpixel k lies (2k + 1 - K) / 2K pixel from the centre: the depth runs towards the
        // neighbour on that side unless the two are an edge.
        const std::int32_t towardsLeft = std::abs(previous - current) <= limit ? previous - current : 0;
        const std::int32_t towardsRight = std::abs(next - current) <= limit ? next - current : 0;
        std::int32_t* sub = depth + static_cast<std::ptrdiff_t>(x) * K;
        std::int32_t* subSeparation = separation + static_cast<std::ptrdiff_t>(x) * K;
        for (int k = 0; k < K; ++k) {
            const int offset = 2 * k + 1 - K;
            sub[k] = 2 * K * current + (offset < 0 ? -offset * towardsLeft : offset * towardsRight);
            subSeparation[k] = table[sub[k]];
        }
        previous = current;
        current = next;
    }
}

} // namespace

void FullDepthRenderer::fillDepth(const std::uint16_t* levels, int bits, std::int32_t width, Rows& rows) const {
    std::int32_t* depth = rows.depth.data();
    std::int32_t* separation = rows.separation.data();
    const std::int32_t* table = m_tables->separation.data();
    switch (m_K) {
    case 1:
        fillDepthK<1>(levels, bits, width, m_options, m_edge, table, depth, separation);
        break;
    case 2:
        fillDepthK<2>(levels, bits, width, m_options, m_edge, table, depth, separation);
        break;
    case 3:
        fillDepthK<3>(levels, bits, width, m_options, m_edge, table, depth, separation);
        break;
    case 4:
        fillDepthK<4>(levels, bits, width, m_options, m_edge, table, depth, separation);
        break;
    case 5:
        fillDepthK<5>(levels, bits, width, m_options, m_edge, table, depth, separation);
        break;
    case 6:
        fillDepthK<6>(levels, bits, width, m_options, m_edge, table, depth, separation);
        break;
    case 7:
        fillDepthK<7>(levels, bits, width, m_options, m_edge, table, depth, separation);
        break;
    default:
        fillDepthK<8>(levels, bits, width, m_options, m_edge, table, depth, separation);
        break;
    }
}

namespace {

// The two scans of the check (FullDepthRenderer::findHidden), P = Sign Z: the indices of the points
// not cleared, right to left and left to right, and how many of each.
template <int Sign>
std::pair<std::int64_t, std::int64_t> scanForSuspects(const std::int32_t* depth,
                                                      std::int64_t count,
                                                      std::int32_t c,
                                                      std::int32_t* towardsRight,
                                                      std::int32_t* towardsLeft) {
    std::int64_t rights = 0;
    std::int64_t lefts = 0;
    constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min() / 2;
    std::int32_t right = kNone; // M of the right scan's point
    std::int32_t left = kNone;
    for (std::int64_t n = 0; n < count; ++n) {
        const std::int64_t i = count - 1 - n; // the right scan, leftwards
        const std::int32_t pi = Sign * depth[i];
        const std::int32_t pn = Sign * depth[n]; // the left scan, rightwards
        // Few points are suspects: the branches are taken seldom.
        if (right >= pi) {
            towardsRight[rights++] = static_cast<std::int32_t>(i);
        }
        if (left >= pn) {
            towardsLeft[lefts++] = static_cast<std::int32_t>(n);
        }
        right = std::max(right, pi) - c;
        left = std::max(left, pn) - c;
    }
    return {rights, lefts};
}

} // namespace

void FullDepthRenderer::findHidden(std::int64_t count, Rows& rows) const {
    std::fill(rows.hidden.data(), rows.hidden.data() + count, std::uint8_t{0});
    if (m_reach < 1 || count < 2) {
        return; // no surface can reach a line of sight
    }
    // The check. On the scale of depths P (larger nearer), a point j hides i only when P_j - P_i >=
    // c t, t = |j - i|, c = m_slope: a line of sight rises at least that fast. So i is seen by the
    // right eye when max over j > i of P_j - c (j - i) is below P_i, and by the left eye likewise;
    // both maxima by one scan each way, M(i) = max(P_(i+1), M(i + 1)) - c, the two scans side by
    // side. (The windows have no end: a point beyond the reach, which cannot hide, only sends a
    // point to the exact test.) The points not cleared are listed in the order each sweep meets
    // them.
    const auto [rights, lefts] =
        m_cross ? scanForSuspects<-1>(
                      rows.depth.data(), count, m_slope, rows.suspectsRight.data(), rows.suspectsLeft.data())
                : scanForSuspects<1>(
                      rows.depth.data(), count, m_slope, rows.suspectsRight.data(), rows.suspectsLeft.data());
    rows.suspectsRightCount = rights;
    rows.suspectsLeftCount = lefts;
    sweep<1>(count, rows);
    sweep<-1>(count, rows);
}

// The exact test of the suspects towards one eye: Dir 1 the right eye (the points that may hide i
// lie at i + t), -1 the left one. Seen from the side of the hiding points, the row is a sequence of
// points (p, q), p the place counted away from that side (p = j towards the right, -j towards the
// left) and q the distance; point i is hidden when a point lies on or below the line from (p_i,
// q_i) to the eye's point (p_i + h, 0), i.e. when min over p_j < p_i + h of q_j / (p_i + h - p_j)
// is at most q_i / h. That minimum is taken on the lower convex hull of the points beyond i,
// built as the sweep adds each point in turn (a stack, each point pushed and popped once), at a
// vertex that only moves towards the newest points as the sweep goes on (unimodal along the
// hull, and monotone as the eye's point moves): a constant per point. A sweep starts R points
// before a suspect (no point farther can hide it) and goes on while suspects follow within R, so
// it costs at most twice the row, and only around the suspects.
template <int Dir> void FullDepthRenderer::sweep(std::int64_t count, Rows& rows) const {
    const std::int32_t* suspects = Dir > 0 ? rows.suspectsRight.data() : rows.suspectsLeft.data();
    const std::int64_t suspectCount = Dir > 0 ? rows.suspectsRightCount : rows.suspectsLeftCount;
    std::uint8_t* hiddenMarks = rows.hidden.data();
    const std::int32_t* depth = rows.depth.data();
    std::int64_t* hullX = rows.hullX.data();
    std::int64_t* hullQ = rows.hullQ.data();
    const std::int64_t* table = m_cross ? m_tables->distance.data() : nullptr;
    const std::int64_t farthest = m_farthest;
    const std::int64_t D = m_options.nearDepth;
    const std::int64_t h = m_h;
    const std::int64_t R = m_reach;
    auto at = [&](std::int64_t n) { return Dir > 0 ? count - 1 - n : n; }; // the n-th point the sweep meets
    auto distance = [&](std::int64_t i) { return table != nullptr ? table[depth[i]] : farthest - D * depth[i]; };

    std::int64_t size = 0;    // points on the hull: hull[size - 1] the newest
    std::int64_t nearest = 0; // the hull's vertex nearest the last eye's line
    auto push = [&](std::int64_t n) {
        const std::int64_t p = -n; // place away from the side the sweep started at: decreasing
        const std::int64_t q = distance(at(n));
        // The newest vertex stays only when it lies strictly below the line from the new point to
        // the vertex before it.
        while (size >= 2) {
            const std::int64_t ax = hullX[size - 1], aq = hullQ[size - 1];
            const std::int64_t bx = hullX[size - 2], bq = hullQ[size - 2];
            if (Wide{aq - q} * (bx - p) < Wide{bq - q} * (ax - p)) {
                break;
            }
            --size;
        }
        nearest = std::min(nearest, std::max<std::int64_t>(size - 1, 0));
        hullX[size] = p;
        hullQ[size] = q;
        ++size;
    };
    auto hidden = [&](std::int64_t n) {
        const std::int64_t qi = distance(at(n));
        const std::int64_t eye = -n + h;
        while (hullX[nearest] >= eye) {
            ++nearest; // beyond the eye: cannot hide
        }
        while (nearest + 1 < size &&
               Wide{hullQ[nearest + 1]} * (eye - hullX[nearest]) <= Wide{hullQ[nearest]} * (eye - hullX[nearest + 1])) {
            ++nearest;
        }
        return Wide{h} * hullQ[nearest] <= Wide{qi} * (eye - hullX[nearest]);
    };

    std::int64_t next = 0; // the next point to push
    for (std::int64_t k = 0; k < suspectCount; ++k) {
        const std::int64_t n = Dir > 0 ? count - 1 - suspects[k] : suspects[k];
        if (n - R > next) {
            // Nothing pushed so far can hide this one or any after it: a new hull.
            size = 0;
            nearest = 0;
            next = n - R;
        }
        while (next < n) {
            push(next++);
        }
        if (size > 0 && hidden(n)) {
            hiddenMarks[at(n)] = 1;
        }
    }
}

void FullDepthRenderer::link(std::int64_t count, Rows& rows) const {
    const std::int32_t* separation = rows.separation.data();
    const std::uint8_t* hidden = rows.hidden.data();
    std::int32_t* same = rows.link.data();
    std::iota(same, same + count, 0);

    // Joins left and right (left < right; left may lie beyond the row's left edge, as a negative
    // place), keeping every subpixel linked to at most one on its left and the links of each chain
    // in order, so that one pass from the left colours every chain; of two places beyond the edge
    // the leftmost stays.
    auto join = [same](std::int64_t left, std::int64_t right) {
        for (;;) {
            const std::int64_t k = same[right];
            if (k == right) {
                same[right] = static_cast<std::int32_t>(left);
                return;
            }
            if (k == left) {
                return;
            }
            if (k < 0 && left < 0) {
                same[right] = static_cast<std::int32_t>(std::min(k, left));
                return;
            }
            if (k > left) {
                right = k;
            } else {
                same[right] = static_cast<std::int32_t>(left);
                right = left;
                left = k;
            }
        }
    };
    // The row goes on leftwards as a flat plane at its first depth: its points, all beyond the
    // edge, link the subpixels up to half its separation to places beyond the edge.
    const std::int64_t edge = separation[0];
    for (std::int64_t r = 0; r < std::min(count, edge - edge / 2); ++r) {
        join(r - edge, r);
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t s = separation[i];
        const std::int64_t left = i - (s >> 1);
        const std::int64_t right = left + s;
        if (right < count && hidden[i] == 0) {
            join(left, right);
        }
    }
}

const FullDepthClasses&
FullDepthRenderer::classes(const std::uint16_t* levels, int bits, std::int32_t width, std::int64_t y) const {
    const std::int64_t count = std::int64_t{std::max(width, 0)} * m_K;
    if (count >= kMaxFullDepthSubpixels) {
        std::string message = "A row of ";
        message.append(std::to_string(width))
            .append(" pixels is too wide for full depth at ")
            .append(std::to_string(m_K))
            .append(" subpixels a pixel");
        throw Error(message);
    }
    Rows& rows = Rows::ofThisThread();
    rows.resize(static_cast<std::size_t>(count));
    FullDepthClasses& c = rows.classes;
    c = FullDepthClasses{y, count, m_K, m_W, rows.link.data(), rows.separation.data(), rows.depth.data(), 0};
    if (count == 0) {
        return c;
    }
    fillDepth(levels, bits, width, rows);
    findHidden(count, rows);
    link(count, rows);
    c.edgeSeparation = rows.separation[0];
    return c;
}

namespace {

// The rule of FullDepthPatternColouring for K known at compile time, over any kind of value: what
// a class shows comes from its Source, `edge(column)` for a class beyond the left edge at that
// pattern column, `dot(column)` once for each dot of a run of new classes, at the column the rule
// gives it; every other subpixel copies a value on its left. With the pattern's colours as the
// values that is the colouring; with a number for each dot it is the row's dots (fullDepthDots).
template <int K, typename Source>
void colourBySource(const FullDepthClasses& c, Source& source, RunColumns runs, typename Source::Value* colour) {
    using Value = typename Source::Value;
    const bool continued = runs == RunColumns::Continued;
    const std::int32_t* left = c.left;
    const std::int64_t count = c.count;
    const std::int64_t W = c.W;

    // Beyond the left edge: the flat plane of the edge separation, its dots at a phase of its own.
    const std::int64_t edge = std::max<std::int32_t>(c.edgeSeparation, 1);
    const int edgePhase = FullDepthPatternColouring::edgePhase(c.y, edge, K);
    auto edgeValue = [&](std::int64_t v) {
        std::int64_t place = v;
        while (place < 0) {
            place += edge; // once, unless D > W / 2
        }
        const std::int64_t column = (place + edgePhase) / K;
        return source.edge(column < W ? column : column - W);
    };

    // The run of new classes that the last new subpixel belonged to: its dot's column and value,
    // and where in its dot (0 .. K - 1 subpixels) the subpixel lay. A dot of a run goes on from
    // the column of the one before (Continued) or takes a column of its own (Scattered).
    std::int64_t column = 0;
    Value dot{};
    int inDot = 0;
    bool inRun = false; // the subpixel before was new
    auto runValue = [&](std::int64_t i) {
        if (!inRun) {
            column = FullDepthPatternColouring::runColumn(i, c.y, W);
            inDot = (static_cast<int>(i % K) + FullDepthPatternColouring::runPhase(i, c.y, c.separation[i], K)) % K;
            dot = source.dot(column);
        } else if (++inDot == K) {
            inDot = 0; // the next dot
            column = continued ? (column + 1 < W ? column + 1 : 0) : FullDepthPatternColouring::runColumn(i, c.y, W);
            dot = source.dot(column);
        }
        return dot;
    };

    for (std::int64_t first = 0; first < count; first += K) {
        // Most pixels: every subpixel a copy of one on its left in the row.
        bool copies = true;
        for (int k = 0; k < K; ++k) {
            copies &= static_cast<std::uint32_t>(left[first + k]) < static_cast<std::uint32_t>(first + k);
        }
        if (copies) {
            for (int k = 0; k < K; ++k) {
                colour[first + k] = colour[left[first + k]];
            }
            inRun = false;
            continue;
        }
        std::int64_t pending = first; // new subpixels first .. pending - 1 wait for a value
        bool seen = false;            // a linked subpixel came before in this pixel
        for (std::int64_t i = first; i < first + K; ++i) {
            const std::int64_t l = left[i];
            if (l == i) {
                const Value own = runValue(i);
                inRun = true;
                if (seen) {
                    colour[i] = colour[i - 1];
                } else {
                    colour[i] = own;
                    pending = i + 1;
                }
                continue;
            }
            inRun = false;
            const Value copy = l >= 0 ? colour[l] : edgeValue(l);
            if (!seen && pending > first && l < first) {
                std::fill(colour + first, colour + pending, copy);
            }
            colour[i] = copy;
            seen = true;
        }
    }
}

// The pattern's colours as the values: the colouring itself.
struct PatternSource {
    using Value = TColor;
    const TColor* row;
    std::int64_t width;
    TColor at(std::int64_t column) const { return column < width ? Bitmap::stored(row[column]) : clBlack; }
    TColor edge(std::int64_t column) const { return at(column); }
    TColor dot(std::int64_t column) const { return at(column); }
};

template <int K>
void colourByPattern(const FullDepthClasses& c, const Bitmap& pattern, bool tile, RunColumns runs, TColor* colour) {
    const TColor* patternRow = patternRowFor(pattern, tile, c.y);
    PatternSource source{patternRow, patternRow != nullptr ? std::int64_t{pattern.width()} : 0};
    colourBySource<K>(c, source, runs, colour);
}

// A number for each dot: the edge plane's columns 0 .. W - 1, then each dot of a run its own.
struct DotSource {
    using Value = std::int32_t;
    std::int32_t next;
    std::int32_t edge(std::int64_t column) const { return static_cast<std::int32_t>(column); }
    std::int32_t dot(std::int64_t /*column*/) { return next++; }
};

template <int K> std::int32_t dotsByRule(const FullDepthClasses& c, RunColumns runs, std::int32_t* dotOf) {
    DotSource source{static_cast<std::int32_t>(c.W)};
    colourBySource<K>(c, source, runs, dotOf);
    return source.next;
}

// The mean of every K subpixels, channel by channel, rounded: the three channels summed at once
// in 16-bit lanes of one 64-bit word (or, for K = 4 on x86-64, of one SSE2 register, a pixel's four
// subpixels at a time).
template <int K> void reduceK(const TColor* colours, std::int32_t width, TColor* out) {
    std::int32_t x = 0;
#if defined(__SSE2__)
    if constexpr (K == 4) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(2);
        for (; x < width; ++x) {
            const __m128i four =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + static_cast<std::ptrdiff_t>(x) * 4));
            __m128i sum = _mm_add_epi16(_mm_unpacklo_epi8(four, zero), _mm_unpackhi_epi8(four, zero)); // 2 + 2
            sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));                                          // all 4
            sum = _mm_srli_epi16(_mm_add_epi16(sum, half), 2);
            out[x] = static_cast<TColor>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero))) & 0x00FFFFFFu;
        }
    }
#endif
    for (; x < width; ++x) {
        const TColor* sub = colours + static_cast<std::ptrdiff_t>(x) * K;
        std::uint64_t sum = 0;
        for (int k = 0; k < K; ++k) {
            const std::uint64_t v = sub[k];
            sum += (v & 0xFF00FFu) | ((v & 0xFF00u) << 24);
        }
        constexpr std::uint32_t half = K / 2;
        const auto r = static_cast<std::uint32_t>(sum & 0xFFFFu);
        const auto b = static_cast<std::uint32_t>((sum >> 16) & 0xFFFFu);
        const auto g = static_cast<std::uint32_t>(sum >> 32);
        out[x] = ((r + half) / K) | (((g + half) / K) << 8) | (((b + half) / K) << 16);
    }
}

} // namespace

std::int64_t FullDepthPatternColouring::runColumn(std::int64_t start, std::int64_t y, std::int64_t W) {
    return static_cast<std::int64_t>(scatter(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(y)) %
                                     static_cast<std::uint64_t>(W));
}

int FullDepthPatternColouring::runPhase(std::int64_t start, std::int64_t y, std::int64_t separation, int K) {
    return dotPhase(separation, K, scatter(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(y)));
}

int FullDepthPatternColouring::edgePhase(std::int64_t y, std::int64_t edgeSeparation, int K) {
    return dotPhase(edgeSeparation, K, scatter(~std::uint64_t{0}, static_cast<std::uint64_t>(y)));
}

std::int32_t fullDepthDots(const FullDepthClasses& classes, RunColumns runs, std::int32_t* dotOf) {
    switch (classes.K) {
    case 1:
        return dotsByRule<1>(classes, runs, dotOf);
    case 2:
        return dotsByRule<2>(classes, runs, dotOf);
    case 3:
        return dotsByRule<3>(classes, runs, dotOf);
    case 4:
        return dotsByRule<4>(classes, runs, dotOf);
    case 5:
        return dotsByRule<5>(classes, runs, dotOf);
    case 6:
        return dotsByRule<6>(classes, runs, dotOf);
    case 7:
        return dotsByRule<7>(classes, runs, dotOf);
    default:
        return dotsByRule<8>(classes, runs, dotOf);
    }
}

void FullDepthPatternColouring::colourRow(const FullDepthClasses& classes, TColor* colours) {
    switch (classes.K) {
    case 1:
        colourByPattern<1>(classes, m_pattern, m_tile, m_runs, colours);
        break;
    case 2:
        colourByPattern<2>(classes, m_pattern, m_tile, m_runs, colours);
        break;
    case 3:
        colourByPattern<3>(classes, m_pattern, m_tile, m_runs, colours);
        break;
    case 4:
        colourByPattern<4>(classes, m_pattern, m_tile, m_runs, colours);
        break;
    case 5:
        colourByPattern<5>(classes, m_pattern, m_tile, m_runs, colours);
        break;
    case 6:
        colourByPattern<6>(classes, m_pattern, m_tile, m_runs, colours);
        break;
    case 7:
        colourByPattern<7>(classes, m_pattern, m_tile, m_runs, colours);
        break;
    default:
        colourByPattern<8>(classes, m_pattern, m_tile, m_runs, colours);
        break;
    }
}

void FullDepthRenderer::reduce(const TColor* colours, std::int32_t width, TColor* out) const {
    switch (m_K) {
    case 2:
        reduceK<2>(colours, width, out);
        break;
    case 3:
        reduceK<3>(colours, width, out);
        break;
    case 4:
        reduceK<4>(colours, width, out);
        break;
    case 5:
        reduceK<5>(colours, width, out);
        break;
    case 6:
        reduceK<6>(colours, width, out);
        break;
    case 7:
        reduceK<7>(colours, width, out);
        break;
    default:
        reduceK<8>(colours, width, out);
        break;
    }
}

void FullDepthRenderer::renderRow(const std::uint16_t* levels,
                                  int bits,
                                  std::int32_t width,
                                  std::int64_t y,
                                  FullDepthColouring& colouring,
                                  TColor* out) const {
    if (width <= 0) {
        return;
    }
    const FullDepthClasses& c = classes(levels, bits, width, y);
    if (m_K == 1) {
        colouring.colourRow(c, out);
        return;
    }
    TColor* colours = Rows::ofThisThread().colour.data();
    colouring.colourRow(c, colours);
    reduce(colours, width, out);
}

void FullDepthRenderer::renderRow(const std::uint16_t* levels,
                                  int bits,
                                  std::int32_t width,
                                  std::int64_t y,
                                  const Bitmap& pattern,
                                  bool tile,
                                  TColor* out,
                                  RunColumns runs) const {
    FullDepthPatternColouring colouring(pattern, tile, runs);
    renderRow(levels, bits, width, y, colouring, out);
}

FullDepthRows::FullDepthRows(const FullDepthMap& map, std::int64_t W, FrameState* frame, RunColumns runs)
    : RowRenderer(frame), m_map(map), m_renderer(map.options, W), m_runs(runs),
      m_row(static_cast<std::size_t>(std::max(map.grey.width, 0))) {
    auto* animation = dynamic_cast<AnimationState*>(frame);
    if (animation != nullptr && animation->carriesDots()) {
        m_animated = std::make_unique<AnimationColouring>(*animation);
        m_animation = animation;
        m_animatedRows = animation->rows();
        animation->fullDepthRenderer(map.options, W);
    }
}

void FullDepthRows::renderMapRow(const std::uint16_t* levels,
                                 int bits,
                                 std::int32_t width,
                                 std::int64_t y,
                                 const Bitmap& pattern,
                                 bool tile,
                                 TColor* out) const {
    if (m_animated && y < m_animatedRows) {
        // A row whose map row did not change comes out as in the last frame.
        if (const TColor* same = m_animation->sameRow(y, levels, bits, width)) {
            std::copy_n(same, std::max(width, 0), out);
            return;
        }
        m_renderer.renderRow(levels, bits, width, y, *m_animated, out);
        m_animation->keepRow(y, levels, bits, width, out);
    } else {
        m_renderer.renderRow(levels, bits, width, y, pattern, tile, out, m_runs);
    }
}

bool FullDepthRows::hasRow(RunHost& host, std::int64_t y) {
    return y < m_map.grey.height && y < host.pictureSize().height;
}

RowRenderer::RowEnd FullDepthRows::renderRow(RunHost& host, GenerationSettings& /*settings*/, std::int64_t y) {
    if (m_map.grey.levels.empty()) {
        throw std::logic_error("a map without levels is rendered only through a picture stream");
    }
    Bitmap& picture = host.pictureBitmap();
    if (y >= picture.height()) {
        return RowEnd::Ended;
    }
    const auto yy = static_cast<std::int32_t>(y);
    const GreyImage& grey = m_map.grey;
    renderMapRow(grey.levels.data() + static_cast<std::size_t>(yy) * static_cast<std::size_t>(grey.width),
                 grey.bits,
                 grey.width,
                 y,
                 host.patternBitmap(),
                 host.isChecked(Item::TilePattern1),
                 m_row.data());
    std::copy_n(m_row.data(), std::min(m_map.grey.width, picture.width()), picture.row(yy));
    return RowEnd::Done;
}

std::int64_t FullDepthRows::rowsPerClaim(std::int64_t width) const {
    return kSubpixelsPerClaim / std::max<std::int64_t>(width * m_renderer.oversample(), 1);
}

void FullDepthRows::renderBlock(const RowBlock& block, const Bitmap& pattern, bool tile) const {
    const GreyImage& grey = m_map.grey;
    for (std::int64_t i = 0; i < block.count; ++i) {
        TColor* out = block.pixels + i * block.stride;
        if (block.levels != nullptr) {
            renderMapRow(
                block.levels + i * block.levelStride, block.bits, block.width, block.firstRow + i, pattern, tile, out);
        } else {
            const std::int64_t y = block.firstRow + i;
            renderMapRow(grey.levels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(grey.width),
                         grey.bits,
                         grey.width,
                         y,
                         pattern,
                         tile,
                         out);
        }
    }
}

bool renderFullDepth(RunHost& host,
                     GenerationSettings& settings,
                     const FullDepthMap& map,
                     std::int32_t patternWidth,
                     const PassOptions& options) {
    FullDepthRows rows(
        map, patternWidth, nullptr, host.isChecked(Item::RndmPattern1) ? RunColumns::Scattered : RunColumns::Continued);
    return runRowPass(host, settings, rows, options);
}

} // namespace tessellon::engine
