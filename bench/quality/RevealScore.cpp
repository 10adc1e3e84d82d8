/*
 * Measures how well a depth picture recovered from a stereo pattern agrees with the depth map
 * behind it. One function loads the picture from a PNG into separations, with NaN where nothing
 * was found. The other turns the map into separations through the view geometry, masks out the
 * surroundings of steps and hidden points, and compares what is left pixel by pixel. The map may
 * be coarser or finer than the picture; scale is the number of picture pixels per map pixel.
 */
#include "bench/quality/RevealScore.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace tessellon::bench {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw std::runtime_error(path + ": " + what);
}

} // namespace

// Each refusal throws with the path in front, so a returned file has a rising range and one
// separation per pixel, row by row.
RevealedFile readRevealedDepth(const std::string& path) {
    QImageReader reader(QString::fromStdString(path), "png");
    const QString range = reader.text("Separations");
    QImage image = reader.read();
    if (image.isNull()) {
        fail(path, "not a PNG picture");
    }
    if (range.isEmpty()) {
        fail(path, "no \"Separations\" text chunk");
    }
    // The cast to QRgba64 below relies on exactly this format: four 16-bit channels per pixel,
    // colour not multiplied by alpha.
    if (image.format() != QImage::Format_RGBA64 || !image.hasAlphaChannel()) {
        fail(path, "not a 16-bit picture with alpha");
    }
    RevealedFile file;
    std::istringstream words(range.toStdString());
    // The negated comparison refuses equal ends as well as reversed ones.
    if (!(words >> file.minSeparation >> file.maxSeparation) || !(file.minSeparation < file.maxSeparation)) {
        fail(path, "the \"Separations\" chunk holds no range");
    }
    file.width = image.width();
    file.height = image.height();
    file.separation.resize(static_cast<std::size_t>(file.width) * static_cast<std::size_t>(file.height));
    for (int y = 0; y < file.height; ++y) {
        const auto* row = reinterpret_cast<const QRgba64*>(image.constScanLine(y));
        for (int x = 0; x < file.width; ++x) {
            const QRgba64 p = row[x];
            // Checked for transparent pixels too, before alpha is looked at.
            if (p.red() != p.green() || p.red() != p.blue()) {
                fail(path, "not a grey picture");
            }
            // Bright means a small separation: with a range of 10 to 30, grey 65535 gives 10, grey
            // 13107 gives 26 and black gives 30. Only alpha 0 means no depth; partial alpha counts
            // as found.
            file.separation[static_cast<std::size_t>(y) * static_cast<std::size_t>(file.width) +
                            static_cast<std::size_t>(x)] =
                p.alpha() == 0 ? kNaN
                               : file.maxSeparation - (file.maxSeparation - file.minSeparation) * (p.red() / 65535.0);
        }
    }
    return file;
}

// Needs a map of at least two columns and two rows, because the interpolation clamps its corner to
// mw - 2 and mh - 2. When errors is given, it receives found minus true separation for each
// compared pixel.
RevealScore scoreReveal(const RevealedFile& revealed,
                        const DepthMap& map,
                        const ViewGeometry& geometry,
                        double scale,
                        std::vector<double>* errors) {
    const int mw = map.width;
    const int mh = map.height;
    auto mapIndex = [&](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(mw) + static_cast<std::size_t>(x);
    };
    // Per map point: its separation, whether both eyes see it, whether a step or a hidden point
    // lies next to it.
    std::vector<double> s(map.g.size());
    std::vector<char> seen(map.g.size());
    std::vector<char> rough(map.g.size(), 0);
    std::vector<double> z(static_cast<std::size_t>(mw));
    // The hidden test takes the whole row of depths, so z must be filled completely before the
    // second loop asks about any point.
    for (int y = 0; y < mh; ++y) {
        for (int x = 0; x < mw; ++x) {
            z[static_cast<std::size_t>(x)] = map.g[mapIndex(x, y)];
            s[mapIndex(x, y)] = geometry.separation(map.g[mapIndex(x, y)]);
        }
        for (int x = 0; x < mw; ++x) {
            seen[mapIndex(x, y)] = geometry.hidden(z, static_cast<std::size_t>(x)) ? 0 : 1;
        }
    }
    for (int y = 0; y < mh; ++y) {
        for (int x = 0; x < mw; ++x) {
            const std::size_t i = mapIndex(x, y);
            // Looking right and down is enough, since marking the neighbours as well covers both
            // sides of a step. Separations of 4.0 and 5.5 make a step; a difference of exactly 1.0
            // does not.
            const bool step = (x + 1 < mw && std::abs(s[mapIndex(x + 1, y)] - s[i]) > 1.0) ||
                              (y + 1 < mh && std::abs(s[mapIndex(x, y + 1)] - s[i]) > 1.0);
            if (step || !seen[i]) {
                rough[i] = 1;
                if (x + 1 < mw) {
                    rough[mapIndex(x + 1, y)] = 1;
                }
                if (y + 1 < mh) {
                    rough[mapIndex(x, y + 1)] = 1;
                }
            }
        }
    }
    // The rough points spread over the neighbourhood, in map pixels: a box of the given half
    // sizes, first along rows then down columns.
    const int across = static_cast<int>(std::ceil(kStepColumns / scale));
    const int down = static_cast<int>(std::ceil(kStepRows / scale));
    std::vector<char> nearRough(map.g.size(), 0);
    std::vector<char> rows(map.g.size(), 0);
    for (int y = 0; y < mh; ++y) {
        // Starts far outside the row so that nothing counts as near until a rough column is met;
        // the second sweep does the same from the right.
        int last = -1000000; // the last rough column
        for (int x = 0; x < mw; ++x) {
            if (rough[mapIndex(x, y)]) {
                last = x;
            }
            if (x - last <= across) {
                rows[mapIndex(x, y)] = 1;
            }
        }
        last = 1000000;
        for (int x = mw - 1; x >= 0; --x) {
            if (rough[mapIndex(x, y)]) {
                last = x;
            }
            if (last - x <= across) {
                rows[mapIndex(x, y)] = 1;
            }
        }
    }
    for (int x = 0; x < mw; ++x) {
        for (int y = 0; y < mh; ++y) {
            if (!rows[mapIndex(x, y)]) {
                continue;
            }
            // Writes to a separate array, so points marked here do not spread again.
            for (int j = std::max(0, y - down); j <= std::min(mh - 1, y + down); ++j) {
                nearRough[mapIndex(x, j)] = 1;
            }
        }
    }

    RevealScore score;
    double sum = 0, squares = 0, over = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    if (errors != nullptr) {
        errors->assign(revealed.separation.size(), kNaN);
    }
    for (int y = 0; y < revealed.height; ++y) {
        for (int x = 0; x < revealed.width; ++x) {
            // Pixel centres are matched, not corners: at scale 4, x = 5 lands at 5.5 / 4 - 0.5 =
            // 0.875, nearest to map column 1.
            const double mx = (x + 0.5) / scale - 0.5;
            const double my = (y + 0.5) / scale - 0.5;
            const int nx = std::clamp(static_cast<int>(std::lround(mx)), 0, mw - 1);
            const int ny = std::clamp(static_cast<int>(std::lround(my)), 0, mh - 1);
            if (nearRough[mapIndex(nx, ny)]) {
                continue;
            }
            // Between the four map points around it (one smooth surface there).
            const int x0 = std::clamp(static_cast<int>(std::floor(mx)), 0, mw - 2);
            const int y0 = std::clamp(static_cast<int>(std::floor(my)), 0, mh - 2);
            const double tx = std::clamp(mx - x0, 0.0, 1.0);
            const double ty = std::clamp(my - y0, 0.0, 1.0);
            const double top = s[mapIndex(x0, y0)] * (1 - tx) + s[mapIndex(x0 + 1, y0)] * tx;
            const double bottom = s[mapIndex(x0, y0 + 1)] * (1 - tx) + s[mapIndex(x0 + 1, y0 + 1)] * tx;
            // Map separations are in map pixels, so 5 at scale 4 is compared as 20.
            const double truth = scale * (top * (1 - ty) + bottom * ty);
            // The two eyes' points lie half the separation to either side, and both must be inside
            // the margin. Using the true value keeps the choice of pixels independent of the
            // result being scored.
            if (x - truth / 2 < kMargin || x + truth / 2 > revealed.width - 1 - kMargin) {
                continue;
            }
            // Counted before the NaN test, so a missing pixel lowers coverage but leaves the error
            // figures alone.
            ++score.scored;
            const double got =
                revealed.separation[static_cast<std::size_t>(y) * static_cast<std::size_t>(revealed.width) +
                                    static_cast<std::size_t>(x)];
            if (std::isnan(got)) {
                continue;
            }
            ++score.found;
            const double e = got - truth;
            sum += e;
            squares += e * e;
            over += std::abs(e) > 1 ? 1 : 0;
            sx += got;
            sy += truth;
            sxx += got * got;
            syy += truth * truth;
            sxy += got * truth;
            if (errors != nullptr) {
                (*errors)[static_cast<std::size_t>(y) * static_cast<std::size_t>(revealed.width) +
                          static_cast<std::size_t>(x)] = e;
            }
        }
    }
    if (score.scored > 0) {
        score.coverage = static_cast<double>(score.found) / static_cast<double>(score.scored);
    }
    // Errors of 3 and -1 give a bias of 1, an rms of about 2.24 and an overOne of 0.5, as exactly
    // 1 is not over.
    if (score.found > 0) {
        const auto n = static_cast<double>(score.found);
        score.rms = std::sqrt(squares / n);
        score.bias = sum / n;
        score.overOne = over / n;
        const double cov = sxy / n - (sx / n) * (sy / n);
        const double vx = sxx / n - (sx / n) * (sx / n);
        const double vy = syy / n - (sy / n) * (sy / n);
        // A flat surface has no variance to divide by and gets 0.
        score.correlation = vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : 0;
    }
    return score;
}

} // namespace tessellon::bench
