#pragma once

// The viewing geometry a full-depth stereogram is measured against. A grey g from 0 (far) to 1
// (near) asks for the separation
//
//   s(g) = (1 - mu g) E / (2 - mu g),   E = 2 W,   mu = 2 D / (W + D),
//
// W the pattern width (the far separation, s(0) = W) and D the near depth (s(1) = W - D). A point
// of depth z at column x is hidden from one eye when, for some t = 1, 2, ... with
// z_t = z + 2 (2 - mu z) t / (mu E) < 1, the surface at x - t or x + t reaches z_t: the ray from
// that eye to the point passes behind it. Which points are hidden is the same for every contract.
//
// Cross-eyed (crossEyed): the separations are those of the grey turned round, s(1 - g) (near at W,
// far at W - D), and the surface lies in front of the picture, the lines of sight crossing there.
// In both geometries the distance q of a point from the eyes, along the line of sight, shrinks
// linearly to nothing over E/2 columns towards the eye: q(t) = q (1 - 2t / E); a point is hidden
// when the surface at x - t or x + t comes as near as q(t). Wall-eyed q is proportional to
// 2 - mu g, cross-eyed to (2 - mu g') / (3 - 2 mu g') with g' = 1 - g.

#include <cstddef>
#include <vector>

namespace tessellon::bench {

struct ViewGeometry {
    static constexpr double kTie = 1e-9;

    double patternWidth = 90; // W: the separation of the far plane, in pixels
    double nearDepth = 30;    // D: how much shorter the nearest separation is
    // The contract of the sixteen-colour pass instead, for measuring it on its own terms: depth
    // linear in grey (s = W - D g), and each pixel copied from s to its left, so that the repeat
    // from u to u + s carries the depth of u + s (anchor 1) rather than of u + s/2 (anchor 1/2).
    bool linearDepth = false;
    double anchor = 0.5;
    bool crossEyed = false;

    double eyeSeparation() const { return 2 * patternWidth; }
    double mu() const { return 2 * nearDepth / (patternWidth + nearDepth); }

    double separation(double g) const {
        if (linearDepth) {
            return patternWidth - nearDepth * g;
        }
        const double m = mu();
        if (crossEyed) {
            g = 1 - g;
        }
        return (1 - m * g) * eyeSeparation() / (2 - m * g);
    }

    // The distance from the eyes, up to a factor that is the same for every point.
    double distance(double g) const {
        const double m = mu();
        if (crossEyed) {
            const double turned = 1 - g;
            return (2 - m * turned) / (3 - 2 * m * turned);
        }
        return 2 - m * g;
    }

    // Whether the point at x of the row z (depths 0 .. 1, 1 near) is hidden from either eye. Beyond
    // the row's ends there is no surface to hide anything. A surface exactly on the line of sight
    // hides (the rule's >=); kTie keeps the rounding of the doubles from deciding such a tie, as
    // at the occlusion scene's box, whose edge a far point's line of sight grazes.
    bool hidden(const std::vector<double>& z, std::size_t x) const {
        // Viewing geometry whatever the contract: what the eyes see of the surface.
        if (crossEyed) {
            const double q = distance(z[x]);
            const double E = eyeSeparation();
            for (std::size_t t = 1; 2.0 * static_cast<double>(t) < E; ++t) {
                const double qt = q * (1 - 2.0 * static_cast<double>(t) / E);
                if ((x >= t && distance(z[x - t]) <= qt + kTie) ||
                    (x + t < z.size() && distance(z[x + t]) <= qt + kTie)) {
                    return true;
                }
                if (qt < distance(1)) {
                    return false;
                }
            }
            return false;
        }
        const double m = mu();
        const double step = 2 * (2 - m * z[x]) / (m * eyeSeparation());
        for (std::size_t t = 1;; ++t) {
            const double zt = z[x] + step * static_cast<double>(t);
            if (zt - kTie > 1) {
                return false;
            }
            if (x >= t && z[x - t] >= zt - kTie) {
                return true;
            }
            if (x + t < z.size() && z[x + t] >= zt - kTie) {
                return true;
            }
        }
    }
};

} // namespace tessellon::bench
