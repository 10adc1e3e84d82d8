#pragma once

// The depth sequences the animation measurement renders, each a function of the frame and the
// size only, so that every run makes the same maps: motion of the kinds an animation has.
//
// "ball"   a ball (radius 0.2 of the height, its rim at grey 0.5, its front at 0.9) crossing a plane
//          at grey 0.15, from a quarter to three quarters of the width: a moving occluding edge
// "torus"  a ring tilted 60 degrees towards the viewer, turning a quarter turn about the vertical
//          axis: depth changing everywhere on it, its silhouette and its hole moving
// "text"   the letters "3D", flat-topped with a 3-pixel bevel, zooming from 0.6 to 1.3 of their
//          size while coming nearer (grey 0.35 to 0.95) before the far plane
// "wave"   a travelling wave (grey 0.45 +- 0.35, 150 px long, 6.25 px a frame to the right)
//
// A sequence has `frames` frames, t from 0 to frames - 1; its motion spans the whole sequence.

#include "bench/quality/DepthScore.h"

#include <string>
#include <vector>

namespace tessellon::bench {

std::vector<std::string> sequenceNames();

// Frame t of `frames` of the named sequence. Throws std::invalid_argument for an unknown name.
DepthMap sequenceFrame(const std::string& name, int t, int frames, int width, int height);

// The frame of a loop of `length` frames that plays the sequence forwards and backwards:
// 0, 1, ..., frames - 1, frames - 2, ..., 1, 0, 1, ...
int pingPong(int f, int frames);

} // namespace tessellon::bench
