/*
 * Draws synthetic grey depth maps for four moving scenes, one frame per call, by formula and
 * without random input. sequenceFrame turns the frame number into a share from 0 to 1 and asks the
 * scene's grey function for one pixel at a time. Those functions know nothing of other pixels or
 * frames, so frames can be made in any order. The only state kept between calls is the text's
 * stroke list. pingPong is separate and merely picks which frame a looping player shows.
 */
#include "bench/animation/Sequences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tessellon::bench {

namespace {

constexpr double kPi = std::numbers::pi;

struct Point {
    double x, y;
};

double segmentDistance(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // t is the foot of the perpendicular from p, clamped so that points beyond an end measure to
    // that end. Coinciding ends would divide by zero, so they count as the single point a.
    const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The strokes of "3D" in a box one unit high (y down), as polylines.
std::vector<std::vector<Point>> textStrokes() {
    std::vector<std::vector<Point>> strokes;
    // Angles are in degrees and, with y down, run clockwise on screen: -90 is the top, 0 the
    // right, 90 the bottom.
    auto arc = [](Point c, double rx, double ry, double from, double to) {
        std::vector<Point> points;
        for (int i = 0; i <= 24; ++i) {
            const double a = (from + (to - from) * i / 24.0) * kPi / 180;
            points.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
        }
        return points;
    };
    strokes.push_back(arc({0.30, 0.27}, 0.24, 0.23, -160, 90)); // the 3's upper bowl
    strokes.push_back(arc({0.30, 0.73}, 0.27, 0.27, -90, 160)); // and its lower one
    std::vector<Point> d{{0.80, 0.0}, {0.80, 1.0}};             // the D's stem
    strokes.push_back(d);
    // The bowl reaches x = 0.95 + 0.42 = 1.37, the text width that textGrey centres by; change
    // both together.
    std::vector<Point> bowl = arc({0.95, 0.5}, 0.42, 0.5, -90, 90);
    bowl.insert(bowl.begin(), Point{0.80, 0.0});
    bowl.push_back({0.80, 1.0});
    strokes.push_back(bowl);
    return strokes;
}

double ballGrey(double x, double y, double t, int width, int height) {
    const double radius = 0.2 * height;
    const double cx = (0.25 + 0.5 * t) * width;
    const double cy = 0.5 * height;
    const double d = std::hypot(x - cx, y - cy) / radius;
    // d is in radii, so the root is the height of a unit hemisphere: 1 at the centre, 0 at the
    // rim.
    return d < 1 ? 0.5 + 0.4 * std::sqrt(1 - d * d) : 0.15;
}

double waveGrey(double x, double y, double t, int frames, int, int height) {
    // t * (frames - 1) gives back the frame number, so the speed per frame doesn't depend on the
    // sequence's length. A wavelength passes in 150 / 6.25 = 24 frames.
    const double travelled = 6.25 * t * (frames - 1);
    return 0.45 + 0.35 * std::sin(2 * kPi * (x - travelled) / 150.0) * (0.85 + 0.15 * std::cos(2 * kPi * y / height));
}

// Ray cast along the line of sight: the nearest point of a tilted, turned torus.
double torusGrey(double x, double y, double t, int width, int height) {
    const double ring = 0.3 * height;
    const double tube = 0.14 * height;
    const double reach = ring + tube;
    const double tilt = 60 * kPi / 180;
    const double turn = 0.5 * kPi * t;
    const double X = x - (width - 1) / 2.0;
    const double Y = y - (height - 1) / 2.0;
    auto distance = [&](double Z) {
        // Into the torus's frame: undo the turn about the vertical axis, then the tilt about the
        // horizontal one. The ring lies in the frame's x-z plane.
        const double x1 = std::cos(turn) * X + std::sin(turn) * Z;
        const double z1 = -std::sin(turn) * X + std::cos(turn) * Z;
        const double y2 = std::cos(tilt) * Y - std::sin(tilt) * z1;
        const double z2 = std::sin(tilt) * Y + std::cos(tilt) * z1;
        return std::hypot(std::hypot(x1, z2) - ring, y2) - tube;
    };
    double Z = reach + 1; // towards the viewer is +Z
    // The distance to the torus is a step that can't pass through its surface, so the ray advances
    // by it until it touches or has left the torus behind.
    for (int i = 0; i < 200 && Z > -reach - 1; ++i) {
        const double d = distance(Z);
        if (d < 1e-3) {
            // Back off and bisect to the surface.
            double hi = Z + 0.5;
            double lo = Z;
            for (int k = 0; k < 30; ++k) {
                const double mid = (hi + lo) / 2;
                (distance(mid) > 0 ? hi : lo) = mid;
            }
            // Maps depths from -reach to reach onto 0.1 to 0.95, which keeps the torus apart from
            // the background's 0.
            return 0.1 + 0.85 * ((hi + lo) / 2 + reach) / (2 * reach);
        }
        Z -= std::max(d, 1e-3);
    }
    return 0.0;
}

double textGrey(const std::vector<std::vector<Point>>& strokes, double x, double y, double t, int width, int height) {
    const double scale = (0.6 + 0.7 * t) * 0.5 * height; // letter height in pixels
    const double half = 0.09 * scale;                    // half a stroke
    const double bevel = 3;
    const double top = 0.35 + 0.6 * t;
    const double textWidth = 1.37 * scale;
    // Pixels go into the strokes' unit box, with the text centred in the picture; distances found
    // there need multiplying by scale to be pixels again.
    const Point p{(x - (width - textWidth) / 2) / scale, (y - (height - scale) / 2) / scale};
    double nearest = 1e9;
    for (const auto& stroke : strokes) {
        for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
            nearest = std::min(nearest, segmentDistance(p, stroke[i], stroke[i + 1]));
        }
    }
    // Rises from 0 at the stroke's edge to 1 three pixels in. With height 1000 and t = 0, scale is
    // 300 and half is 27, so a pixel 25.5 from the centre line gets 0.5 and grey 0.175.
    const double inside = (half - nearest * scale) / bevel;
    return inside <= 0 ? 0.0 : top * std::min(1.0, inside);
}

} // namespace

// Each name needs its branch in sequenceFrame, which throws for others.
std::vector<std::string> sequenceNames() {
    return {"ball", "torus", "text", "wave"};
}

DepthMap sequenceFrame(const std::string& name, int t, int frames, int width, int height) {
    // A single frame has no span to divide by and shows the start of the motion.
    const double share = frames > 1 ? static_cast<double>(t) / (frames - 1) : 0.0;
    DepthMap map;
    map.width = width;
    map.height = height;
    map.g.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    static const std::vector<std::vector<Point>> strokes = textStrokes();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double g = 0;
            if (name == "ball") {
                g = ballGrey(x, y, share, width, height);
            } else if (name == "torus") {
                g = torusGrey(x, y, share, width, height);
            } else if (name == "text") {
                g = textGrey(strokes, x, y, share, width, height);
            } else if (name == "wave") {
                g = waveGrey(x, y, share, frames, width, height);
            } else {
                throw std::invalid_argument("unknown sequence " + name);
            }
            // Rows lie one after another from the top; widening before multiplying keeps the index
            // from overflowing int.
            map.g[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                std::clamp(g, 0.0, 1.0);
        }
    }
    return map;
}

int pingPong(int f, int frames) {
    if (frames <= 1) {
        return 0;
    }
    // Both end frames appear once per period. With 4 frames the period is 6, and f = 4, 5, 6 give
    // 2, 1, 0. f must not be negative, as % would keep its sign.
    const int period = 2 * (frames - 1);
    const int u = f % period;
    return u < frames ? u : period - u;
}

} // namespace tessellon::bench
