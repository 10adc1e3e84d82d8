#pragma once

// What both soaks share: their knobs, random depth pictures, and the relation a stereogram keeps
// with its depth picture.

#include "engine/Bitmap.h"
#include "engine/GenerationSettings.h"
#include "engine/RenderPass.h"

#include <cstdint>
#include <random>
#include <string>

namespace tessellon::soak {

// SOAK_SEED (decimal) or a fresh seed; printed, so that a failing soak can be run again alike.
std::uint64_t seed();
// A whole number from the environment, or the fallback.
int fromEnvironment(const char* name, int fallback);

// A depth picture of w x h: a background and a few rectangles, each in one of the sixteen depth
// colours or, rarely, in a colour that is none of them (depth 0).
engine::Bitmap randomDepthPicture(std::mt19937_64& random, std::int32_t w, std::int32_t h);

// A pattern of random colours.
engine::Bitmap randomPattern(std::mt19937_64& random, std::int32_t w, std::int32_t h);

// The relation between a finished stereogram and its depth picture, pixel by pixel, for pattern
// width W and the depths of the run. For pixel (x, y), with d the depth of depth pixel (x + 1, y)
// (0 beyond the last column): when x + d >= W the pixel is a copy of the one W - d to its left in
// the stereogram (the depth picture's own pixel when that is not to its left); otherwise it comes
// from pattern pixel (x + d, row), row = y modulo the pattern's height when tiling. A read outside
// a picture is 0xFFFFFFFF and stored as black. Returns "" or where the relation breaks first.
std::string relationBroken(const engine::Bitmap& stereogram,
                           const engine::Bitmap& depth,
                           const engine::Bitmap& pattern,
                           bool tile,
                           const engine::DepthLookup& depths,
                           std::int64_t W);

} // namespace tessellon::soak
