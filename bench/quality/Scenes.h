#pragma once

// The depth maps the quality comparison renders: smooth surfaces that show terraces and an
// occlusion scene that shows echoes. Each is a function of the pixel and the size only, so every
// run makes the same maps.

#include "bench/quality/DepthScore.h"

#include <string>
#include <vector>

namespace tessellon::bench {

// "ramp"       g from 0 at the left column to 1 at the right one
// "dome"       a half sphere, its radius 0.42 of the height, on the far plane
// "torus"      a ring, its tube's radius 0.14 and its centre line's 0.3 of the height, on the far plane
// "face"       smooth Gaussian bumps of several sizes and heights, like a head, nose, cheeks, brows
//              and chin (clamped to 1)
// "occlusion"  three depths only: the far plane (grey 0), a box in front of it (grey 2/3) and a
//              thin pole at the nearest depth (grey 1); see kOcclusionBoxGrey
// "stairs"     posts 2, 4, 8 and 16 px wide and a wire 2 px thick at grey 1 before a staircase of
//              eight flat steps, 0.1 to 0.8, rising to the right
// "text"       three lines of flat letters (greys 0.6, 0.85, 0.35) on a plane at grey 0.2, two of
//              them reaching into the leftmost 90 columns
// "plane"      a flat plane at grey 0.3 (separation 82.70 at far 90 / near 60)
// "tilt"       a ground plane, far up to a quarter of the width, then rising 1.5 / 1400 a pixel up
//              to grey 1
std::vector<std::string> sceneNames();

// Throws std::invalid_argument for an unknown name.
DepthMap makeScene(const std::string& name, int width, int height);

// The grey of the occlusion scene's box, 2/3 (exact in 16 bits: 43690 of 65535), chosen so that
// every renderer lands exactly on its own depth there and at grey 0 and 1: separation 72 of the
// viewing geometry at far 90 / near 60 (and 90, 60), and of 16 levels level 10 under either
// rounding rule, depth 20 of 30 (and 0, 30).
inline constexpr double kOcclusionBoxGrey = 2.0 / 3.0;

} // namespace tessellon::bench
