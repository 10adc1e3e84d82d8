#pragma once

// Scores a stereogram against the depth map it was rendered from, through the separations
// SeparationDecoder.h finds in it.
//
// Points and their images: the point at column x of the map, with separation s(x), is linked by
// symmetric linking from its left-eye image at x - s/2 to its right-eye image at x + s/2; a repeat
// from u to u + s belongs to the point u + s/2. The picture is decoded both ways: from each pixel to
// its partner on the right (the pixel as a left-eye image) and to its partner on the left (as a
// right-eye image, by decoding the mirrored picture).
//
// Which eye's image is scored where: on a slope one eye sees the surface stretched over more
// pixels than the map has columns, the other compressed. A renderer that links one point per map
// column (any renderer at one sample a pixel) leaves gaps in the stretched image: pixels that are
// the image of no sampled point and repeat nowhere. They hold no separation to find, and they are
// no error of depth. The compressed image has no gaps: each of its pixels is the image of at least
// one sampled point. So a point is scored in its left-eye image where the surface recedes to the
// right (s rises: the left image is the compressed one), in its right-eye image where it comes
// nearer, and in both at half weight where it is flat.
//
// Which pixels are scored: a pixel of one eye's image is scored when
//   - it is the image of a point that both eyes see (ViewGeometry::hidden on the map's row);
//   - its whole decoding window lies on one continuous visible surface: every window pixel is the
//     image of a visible point, and neighbours in it (across and down) differ in ideal separation by
//     at most one pixel. At a depth edge, next to a hidden point, or on a slope steeper than one
//     pixel of separation per pixel, the window mixes what no single separation describes, for
//     every renderer alike;
//   - its point lies in the band of columns that both decodings reach with their whole search
//     range, for either anchor (ViewGeometry): maxSeparation + halfWidth + 3 pixels (100 at far 90
//     / near 60) from either border, the same for both eyes.
// The point whose image a pixel is, and its separation s*, come from the map alone: the image of
// map column x lies at h(x) = x -+ s(x)/2; between neighbouring visible points whose separations
// differ by at most one pixel (a continuous surface) h and s are interpolated linearly; elsewhere a
// point covers its image +- half a pixel, so no scored pixel is ever given the separation of a
// surface between two depths that a map with one depth per pixel does not have. The scored set
// and s* never depend on what was decoded, so a renderer's wrong depth cannot move a pixel out of
// the score or onto a surface that happens to match.
//
// What is reported: the RMS and the mean of (decoded - s*) over the scored pixels, and the share
// of them off by more than one pixel, each pixel at its weight.
//
// Terraces (for the ramp, whose ideal separation changes along rows only): per column of points
// (the scored pixels whose point lies nearest that column), the median decoded separation over the
// rows. A run is a maximal stretch of neighbouring columns whose medians lie within `flatness` of
// the run's first column; a column is on a terrace when its run stays flat while the ideal
// separation changes by more than `riser` between its first and last columns. Whole-pixel links
// hold the ramp's separation still for a pixel's worth of change (about 20 columns at 600 px):
// every such step is a terrace. Steps of half a pixel or finer never are.

#include "bench/quality/SeparationDecoder.h"
#include "bench/quality/ViewGeometry.h"

#include <cstdint>
#include <vector>

namespace tessellon::bench {

// A depth map: g from 0 (far) to 1 (near), row after row.
struct DepthMap {
    int width = 0;
    int height = 0;
    std::vector<double> g;
};

// Per pixel of the left-eye image: the ideal separation s* of the point whose left image it is,
// the column of that point and the surface's slope there (ds/dx); NaN for pixels that are the left
// image of no point both eyes see.
struct IdealField {
    int width = 0;
    int height = 0;
    std::vector<double> separation;
    std::vector<double> point;
    std::vector<double> slope;
};

IdealField idealSeparations(const DepthMap& map, const ViewGeometry& geometry);

struct ScoreOptions {
    DecoderOptions decoder;
    double flatness = 0.02; // px: two medians this close are one depth
    double riser = 0.5;     // px of ideal change over which a flat run is a terrace
    double steepest = 0.5;  // px of separation between neighbours in a scored window, at most
};

struct Score {
    std::int64_t scored = 0; // scored pixels, weighted
    double rms = 0;
    double bias = 0;
    double median = 0;        // the median of decoded - s* over the scored pixels
    double overOne = 0;       // share of scored pixels off by more than one pixel
    double terraced = 0;      // share of the columns (with a median) on terraces
    std::int64_t columns = 0; // columns with a median
};

// The points (map columns) whose images both decodings reach for any separation in the range and
// either anchor.
bool inScoredBand(double point, int width, const DecoderOptions& options);

// Per grey of the map: the scored pixels whose point has that grey, their median ideal and
// decoded separations (for maps of flat steps).
struct GreyReading {
    double grey = 0;
    std::int64_t pixels = 0;
    double ideal = 0;
    double decoded = 0;
};

// Decodes the stereogram both ways and scores it against the map. errors, when given, receives
// decoded - s* at the points scored (by map pixel, the nearest column; NaN elsewhere); byGrey the
// readings of each grey that has scored pixels, in increasing grey.
// The picture and the map must have one size.
Score scoreStereogram(const ColourPlanes& picture,
                      const DepthMap& map,
                      const ViewGeometry& geometry,
                      const ScoreOptions& options,
                      std::vector<double>* errors = nullptr,
                      std::vector<GreyReading>* byGrey = nullptr);

} // namespace tessellon::bench
