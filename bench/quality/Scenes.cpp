/*
 * Computes synthetic depth maps in memory, with greys from 0 (far) to 1 (near). makeScene() walks
 * the pixels row by row and asks sceneGrey() for each one, which picks a formula by the scene's
 * name. No state is carried from pixel to pixel. An unknown name is noticed only at the first
 * pixel, after the map is allocated.
 */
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

// The centre is (width - 1) / 2, between columns 299 and 300 at width 600, so the round scenes are
// symmetric.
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
        // Distance from the ring's centre line in tube radii. At height 400 the ring is 120 and
        // the tube 56, so r = 148 gives d = 0.5 and grey 0.87.
        const double d = (r - ring) / tube;
        return std::abs(d) < 1 ? std::sqrt(1 - d * d) : 0.0;
    }
    if (name == "face") {
        double g = 0;
        for (const Bump& b : kFace) {
            // Both axes divide by a share of the height, which keeps the bumps round at any aspect
            // ratio.
            const double dx = (px - b.x * (width - 1)) / (b.radius * height);
            const double dy = (py - b.y * (height - 1)) / (b.radius * height);
            g += b.height * std::exp(-(dx * dx + dy * dy) / 2);
        }
        // The bump heights add up to 1.45, so the sum needs a cap.
        return std::min(1.0, g);
    }
    if (name == "occlusion") {
        // Five columns at any size, 680 to 684 at width 1000, while the box scales with the
        // picture.
        const bool pole = px >= 0.68 * width && px < 0.68 * width + 5;
        const bool box = px >= 0.28 * width && px < 0.55 * width && py >= 0.25 * height && py < 0.75 * height;
        return pole ? 1.0 : box ? kOcclusionBoxGrey : 0.0;
    }
    std::string message = "unknown scene ";
    message.append(name);
    throw std::invalid_argument(message);
}

} // namespace

// Each name needs its branch in sceneGrey(), or makeScene() throws for it.
std::vector<std::string> sceneNames() {
    return {"ramp", "dome", "torus", "face", "occlusion"};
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
