#include "bench/quality/Scenes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tessellon::bench {

namespace {

struct Bump {
    double x, y;   // centre, in shares of the width and the height
    double radius; // the Gaussian's sigma, in shares of the height
    double height;
};

// A head-like field: a broad head, a narrow nose, cheeks, brows and a chin.
constexpr Bump kFace[] = {
    {0.50, 0.50, 0.20, 0.55},
    {0.50, 0.52, 0.035, 0.30},
    {0.41, 0.58, 0.06, 0.14},
    {0.59, 0.58, 0.06, 0.14},
    {0.43, 0.38, 0.04, 0.10},
    {0.57, 0.38, 0.04, 0.10},
    {0.50, 0.76, 0.05, 0.12},
};

// A 5 x 7 font for the text scene: each glyph seven rows of five columns, '#' ink.
struct Glyph {
    char letter;
    const char* rows[7];
};
constexpr Glyph kFont[] = {
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
};

// Whether the text scene's line of `text`, its glyphs `scale` pixels a dot and one dot apart,
// starting at column x0 and row y0, has ink at (x, y).
bool textInk(const char* text, int x0, int y0, int scale, int x, int y) {
    if (x < x0 || y < y0 || y >= y0 + 7 * scale) {
        return false;
    }
    const int cell = (x - x0) / (6 * scale);
    const int column = (x - x0) % (6 * scale) / scale;
    const int row = (y - y0) / scale;
    for (int i = 0; text[i] != '\0'; ++i) {
        if (i != cell || column >= 5) {
            continue;
        }
        for (const Glyph& g : kFont) {
            if (g.letter == text[i]) {
                return g.rows[row][column] == '#';
            }
        }
    }
    return false;
}

double sceneGrey(const std::string& name, int x, int y, int width, int height) {
    const double px = x;
    const double py = y;
    const double cx = (width - 1) / 2.0;
    const double cy = (height - 1) / 2.0;
    const double r = std::hypot(px - cx, py - cy);
    if (name == "ramp") {
        return width > 1 ? px / (width - 1) : 0.0;
    }
    if (name == "dome") {
        const double radius = 0.42 * height;
        return r < radius ? std::sqrt(1 - (r / radius) * (r / radius)) : 0.0;
    }
    if (name == "torus") {
        const double ring = 0.3 * height;
        const double tube = 0.14 * height;
        const double d = (r - ring) / tube;
        return std::abs(d) < 1 ? std::sqrt(1 - d * d) : 0.0;
    }
    if (name == "face") {
        double g = 0;
        for (const Bump& b : kFace) {
            const double dx = (px - b.x * (width - 1)) / (b.radius * height);
            const double dy = (py - b.y * (height - 1)) / (b.radius * height);
            g += b.height * std::exp(-(dx * dx + dy * dy) / 2);
        }
        return std::min(1.0, g);
    }
    if (name == "occlusion") {
        const bool pole = px >= 0.68 * width && px < 0.68 * width + 5;
        const bool box = px >= 0.28 * width && px < 0.55 * width && py >= 0.25 * height && py < 0.75 * height;
        return pole ? 1.0 : box ? kOcclusionBoxGrey : 0.0;
    }
    if (name == "stairs") {
        // Posts 2, 4, 8 and 16 px wide and a wire 2 px thick at the nearest depth, before a
        // staircase of eight flat steps rising to the right, 0.1 to 0.8.
        const double u = px / width;
        const double v = py / height;
        const int posts[] = {2, 4, 8, 16};
        for (int k = 0; k < 4; ++k) {
            const int left = static_cast<int>((0.22 + 0.17 * k) * width);
            if (x >= left && x < left + posts[k] && v >= 0.1 && v < 0.9) {
                return 1.0;
            }
        }
        if (y >= static_cast<int>(0.7 * height) && y < static_cast<int>(0.7 * height) + 2 && u >= 0.15 && u < 0.85) {
            return 1.0;
        }
        return 0.1 * (1 + std::min(7, static_cast<int>(u * 8)));
    }
    if (name == "text") {
        // Three lines of flat letters at three depths over a plane at grey 0.2, the first and the
        // last reaching into the leftmost pattern width.
        const int scale = std::max(1, width / 60);
        if (textInk("TESSELLON", width / 30, height / 10, scale, x, y)) {
            return 0.6;
        }
        if (textInk("3D DEPTH", width / 6, height / 10 + 9 * scale, scale, x, y)) {
            return 0.85;
        }
        if (textInk("MAP TEXT", width / 60, height / 10 + 18 * scale, scale, x, y)) {
            return 0.35;
        }
        return 0.2;
    }
    if (name == "plane") {
        return 0.3;
    }
    if (name == "tilt") {
        // A gently tilted ground plane: far up to a quarter of the width, then the grey rises
        // 1.5 / 1400 a pixel (1.5 / W for a pattern width of 1400) up to the nearest depth, which
        // it keeps.
        return std::clamp(1.5 * (px - 0.25 * width) / 1400, 0.0, 1.0);
    }
    std::string message = "unknown scene ";
    message.append(name);
    throw std::invalid_argument(message);
}

} // namespace

std::vector<std::string> sceneNames() {
    return {"ramp", "dome", "torus", "face", "occlusion", "stairs", "text", "plane", "tilt"};
}

DepthMap makeScene(const std::string& name, int width, int height) {
    DepthMap map;
    map.width = width;
    map.height = height;
    map.g.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            map.g[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                sceneGrey(name, x, y, width, height);
        }
    }
    return map;
}

} // namespace tessellon::bench
