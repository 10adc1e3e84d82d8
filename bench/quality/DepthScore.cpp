#include "bench/quality/DepthScore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace tessellon::bench {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Separations of neighbouring points that differ by more than this are a depth edge, not a slope.
constexpr double kContinuous = 1.0;

std::size_t index(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

double median(std::vector<double>& v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2 == 1) {
        return *mid;
    }
    return (*mid + *std::max_element(v.begin(), mid)) / 2;
}

// Every row reversed: the right-eye view of a picture or map becomes a left-eye one.
template <typename T> void mirrorRows(std::vector<T>& values, int width) {
    for (auto row = values.begin(); row != values.end(); row += width) {
        std::reverse(row, row + width);
    }
}

// Per pixel: whether its decoding window lies on one continuous visible surface (DepthScore.h).
// The window the decoder reads is wider than its sum: the blur along rows reaches its radius
// beyond it, so that reach counts too.
std::vector<bool> onOneSurface(const IdealField& ideal, const DecoderOptions& o, double steepest) {
    const int w = ideal.width;
    auto at = [&](int x, int y) { return ideal.separation[index(x, y, w)]; };
    const int across = o.halfWidth + (o.blur > 0 ? static_cast<int>(std::ceil(3 * o.blur)) : 0);
    std::vector<bool> clean(ideal.separation.size(), false);
    for (int y = o.halfHeight; y + o.halfHeight < ideal.height; ++y) {
        for (int x = across; x + across < w; ++x) {
            bool all = true;
            for (int j = -o.halfHeight; j <= o.halfHeight && all; ++j) {
                for (int i = -across; i <= across && all; ++i) {
                    const double s = at(x + i, y + j);
                    all = !std::isnan(s) && (i == across || std::abs(at(x + i + 1, y + j) - s) <= steepest) &&
                          (j == o.halfHeight || std::abs(at(x + i, y + j + 1) - s) <= steepest);
                }
            }
            clean[index(x, y, w)] = all;
        }
    }
    return clean;
}

// One eye's decoding and ideal, in that eye's frame: the left eye's as the picture is, the right
// eye's mirrored (so its partners lie to the right too, and its points' columns and slopes are
// mirrored).
struct EyeFrame {
    SeparationField decoded;
    IdealField ideal;
    std::vector<bool> clean;
};

EyeFrame
eyeFrame(ColourPlanes picture, DepthMap map, const ViewGeometry& geometry, const ScoreOptions& options, bool mirrored) {
    if (mirrored) {
        for (std::vector<float>* plane : {&picture.red, &picture.green, &picture.blue}) {
            mirrorRows(*plane, picture.width);
        }
        mirrorRows(map.g, map.width);
    }
    // Seen mirrored, a right-eye image x + (1 - anchor) s is a left-eye image with that anchor.
    ViewGeometry frameGeometry = geometry;
    frameGeometry.anchor = mirrored ? 1 - geometry.anchor : geometry.anchor;
    EyeFrame frame{decodeSeparations(picture, options.decoder), idealSeparations(map, frameGeometry), {}};
    frame.clean = onOneSurface(frame.ideal, options.decoder, options.steepest);
    return frame;
}

} // namespace

IdealField idealSeparations(const DepthMap& map, const ViewGeometry& geometry) {
    IdealField field;
    field.width = map.width;
    field.height = map.height;
    const std::size_t w = static_cast<std::size_t>(map.width);
    field.separation.assign(w * static_cast<std::size_t>(map.height), kNaN);
    field.point.assign(field.separation.size(), kNaN);
    field.slope.assign(field.separation.size(), kNaN);
    std::vector<double> z(w), s(w), h(w);
    std::vector<bool> visible(w);
    for (int y = 0; y < map.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            z[x] = map.g[row + x];
            s[x] = geometry.separation(z[x]);
            h[x] = static_cast<double>(x) - geometry.anchor * s[x];
        }
        for (std::size_t x = 0; x < w; ++x) {
            visible[x] = !geometry.hidden(z, x);
        }
        // Runs of visible points on one continuous surface, first .. last.
        for (std::size_t first = 0; first < w;) {
            if (!visible[first]) {
                ++first;
                continue;
            }
            std::size_t last = first;
            while (last + 1 < w && visible[last + 1] && std::abs(s[last + 1] - s[last]) <= kContinuous &&
                   h[last + 1] > h[last]) {
                ++last;
            }
            // The pixels from half a pixel before the first point's image to half a pixel after the
            // last one's; between images, s and the slope of the segment they lie on.
            std::size_t k = first;
            for (double u = std::ceil(h[first] - 0.5); u < h[last] + 0.5; ++u) {
                if (u < 0 || u >= static_cast<double>(w)) {
                    continue;
                }
                while (k + 1 < last && h[k + 1] < u) {
                    ++k;
                }
                double sep = s[first];
                double slope = 0;
                if (k < last) {
                    const double t = std::clamp((u - h[k]) / (h[k + 1] - h[k]), 0.0, 1.0);
                    sep = s[k] + t * (s[k + 1] - s[k]);
                    slope = s[k + 1] - s[k];
                }
                const std::size_t i = row + static_cast<std::size_t>(u);
                if (std::isnan(field.separation[i])) {
                    field.separation[i] = sep;
                    field.point[i] = u + geometry.anchor * sep;
                    field.slope[i] = slope;
                }
            }
            first = last + 1;
        }
    }
    return field;
}

bool inScoredBand(double point, int width, const DecoderOptions& o) {
    // The left-eye decoding reaches the points from halfWidth + anchor maxSeparation to
    // lastDecodedColumn() + anchor minSeparation, the right-eye one their mirror image; this
    // margin lies inside all of them for either anchor.
    const double margin = width - 1 - lastDecodedColumn(width, o);
    return point >= margin && point <= width - 1 - margin;
}

Score scoreStereogram(const ColourPlanes& picture,
                      const DepthMap& map,
                      const ViewGeometry& geometry,
                      const ScoreOptions& options,
                      std::vector<double>* errors,
                      std::vector<GreyReading>* byGrey) {
    const int w = map.width;
    if (errors != nullptr) {
        errors->assign(map.g.size(), kNaN);
    }
    Score score;
    double total = 0;
    double sum = 0;
    double sumSquares = 0;
    double over = 0;
    // Per column of points: the decoded and the ideal separations.
    std::map<int, std::pair<std::vector<double>, std::vector<double>>> columns;
    std::map<double, std::pair<std::vector<double>, std::vector<double>>> greys;
    std::vector<double> signedErrors;
    for (const bool mirrored : {false, true}) {
        const EyeFrame eye = eyeFrame(picture, map, geometry, options, mirrored);
        for (int y = 0; y < map.height; ++y) {
            for (int u = 0; u < w; ++u) {
                const std::size_t i = index(u, y, w);
                const double got = eye.decoded.separation[i];
                // The compressed image: the left one where s rises, the right one where it falls
                // (a slope that reads mirrored there), both at half weight where it stays.
                const double slope = eye.ideal.slope[i];
                const double weight = slope > 0 ? 1.0 : slope == 0 ? 0.5 : 0.0;
                const double point = mirrored ? w - 1 - eye.ideal.point[i] : eye.ideal.point[i];
                if (!eye.clean[i] || weight == 0 || std::isnan(got) || !inScoredBand(point, w, options.decoder)) {
                    continue;
                }
                const double want = eye.ideal.separation[i];
                const double e = got - want;
                total += weight;
                sum += weight * e;
                sumSquares += weight * e * e;
                over += std::abs(e) > 1 ? weight : 0;
                const int column = static_cast<int>(std::lround(point));
                if (errors != nullptr) {
                    (*errors)[index(column, y, w)] = e;
                }
                auto& values = columns[column];
                values.first.push_back(got);
                values.second.push_back(want);
                signedErrors.push_back(e);
                if (byGrey != nullptr) {
                    auto& grey = greys[map.g[index(std::clamp(column, 0, w - 1), y, w)]];
                    grey.first.push_back(got);
                    grey.second.push_back(want);
                }
            }
        }
    }
    score.scored = std::llround(total);
    if (total == 0) {
        return score;
    }
    score.rms = std::sqrt(sumSquares / total);
    score.bias = sum / total;
    score.overOne = over / total;
    score.median = median(signedErrors);
    if (byGrey != nullptr) {
        byGrey->clear();
        for (auto& [grey, values] : greys) {
            byGrey->push_back(
                {grey, static_cast<std::int64_t>(values.first.size()), median(values.second), median(values.first)});
        }
    }

    std::vector<int> at;
    std::vector<double> found, wanted;
    for (auto& [column, values] : columns) {
        at.push_back(column);
        found.push_back(median(values.first));
        wanted.push_back(median(values.second));
    }
    std::int64_t terraced = 0;
    for (std::size_t first = 0; first < at.size();) {
        std::size_t last = first;
        while (last + 1 < at.size() && at[last + 1] == at[last] + 1 &&
               std::abs(found[last + 1] - found[first]) <= options.flatness) {
            ++last;
        }
        if (std::abs(wanted[last] - wanted[first]) > options.riser) {
            terraced += static_cast<std::int64_t>(last - first + 1);
        }
        first = last + 1;
    }
    score.columns = static_cast<std::int64_t>(at.size());
    score.terraced = static_cast<double>(terraced) / static_cast<double>(at.size());
    return score;
}

} // namespace tessellon::bench
