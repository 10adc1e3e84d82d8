#pragma once

// Scores a revealed depth (tessellon-render --reveal) against the depth map the stereogram was
// rendered from, whoever rendered it, reading the file as any other program would: a 16-bit
// grey + alpha PNG, its "Separations" text chunk "MIN MAX", grey 65535 at MIN and 0 at MAX, alpha 0
// where nothing was found, and the value at x the separation of the point seen at x.
//
// The truth: the point seen at x of the picture is the map's point at x (the picture's
// coordinates are the map's), its separation s(g) of the viewing geometry (ViewGeometry.h). A
// picture scaled by f after rendering holds at x' the map's point at (x' + 1/2) / f - 1/2, at the
// separation f s(g) in its own pixels.
//
// Scored: the pixels whose point both eyes see and whose pair (x -+ s/2) lies at least kMargin
// pixels inside the picture, away from depth steps: no step (neighbouring map points whose
// separations differ by more than one pixel) and no hidden point within kStepColumns columns and
// kStepRows rows, in the picture's pixels. Reported: the share of scored pixels where a repeat was
// found (coverage); over those, the RMS and the mean of the error, the share off by more than one
// pixel, and the correlation of the revealed with the true separations.

#include "bench/quality/DepthScore.h"
#include "bench/quality/ViewGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessellon::bench {

inline constexpr int kStepColumns = 6;
inline constexpr int kStepRows = 2;
inline constexpr double kMargin = 8;

struct RevealedFile {
    int width = 0;
    int height = 0;
    double minSeparation = 0;
    double maxSeparation = 0;
    std::vector<double> separation; // NaN where nothing was found
};

// Throws std::runtime_error when the file is not such a PNG.
RevealedFile readRevealedDepth(const std::string& path);

struct RevealScore {
    std::int64_t scored = 0;
    std::int64_t found = 0;
    double coverage = 0;
    double rms = 0;
    double bias = 0;
    double overOne = 0;
    double correlation = 0;
};

// `scale` is the factor the picture was scaled by after rendering (1: not scaled). errors, when
// given, receives revealed - true at every scored pixel found (NaN elsewhere), in the picture's
// pixels.
RevealScore scoreReveal(const RevealedFile& revealed,
                        const DepthMap& map,
                        const ViewGeometry& geometry,
                        double scale,
                        std::vector<double>* errors = nullptr);

} // namespace tessellon::bench
