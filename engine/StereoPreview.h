#pragma once

#include "engine/Bitmap.h"
#include "engine/FullDepth.h"
#include "engine/GreyDepth.h"
#include "engine/Reveal.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tessellon::engine {

// The 3D preview: the scene of a depth map, or of a depth revealed from a stereogram, as the two
// eyes see it, for those who cannot free-view a stereogram.
//
// The views follow the viewing geometry of full depth (FullDepth.h): the point seen at x with the
// separation s is seen by the eyes at x - s/2 and x + s/2 on the picture plane (wall-eyed), or at
// x + s/2 and x - s/2 (cross-eyed, where the near points have the larger separations). Both views
// are shifted towards each other by the middle of the separation range c, so that the scene
// straddles the screen instead of lying far behind it: the left view shows the point at
// x - d/2 and the right one at x + d/2 with the disparity
//
//     d = s - c  (wall-eyed),   d = c - s  (cross-eyed),
//
// the near end of the range at -D/2 (in front of the screen), the far end at +D/2, D the range's
// width. What a view shows at each of its pixels is the nearest point of the surface there: a
// row is drawn as segments between neighbouring points (neighbours whose disparities differ by
// more than kEdgeDisparity are an edge between two surfaces, not a slope), nearer segments over
// farther ones; where neither surface covers a pixel (beside a near object, what one eye sees of
// the background the other cannot) the farther neighbour's colour is drawn out. The surface is lit
// from the upper left (its relief the nearness times a third of the picture's smaller side), tinted
// from a cool far to a warm near, and carries a fine grain fixed to it, so that one view alone shows
// the relief of a flat-grey map and the two views have texture to fuse.

inline constexpr double kEdgeDisparity = 2.0;

// The scene: per pixel of the picture, the point seen there.
struct PreviewScene {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> disparity; // d, pixels
    std::vector<float> nearness;  // 0 at the far end of the range .. 1 at the near end
};

// A depth map as full depth renders it with these choices and pattern width W (requires
// fullDepthProblem(options, W) to be nullopt): s from the grey, c = W - D/2.
PreviewScene sceneOfDepthMap(const GreyImage& map, const FullDepthOptions& options, std::int64_t patternWidth);

// A revealed depth: s as found, c the middle of its range; a pixel where nothing was found takes
// the depth of its row's found neighbours (linearly between two on one surface, else the farther).
// A row with nothing found lies at the far end.
PreviewScene sceneOfRevealed(const RevealedDepth& depth);

struct StereoViews {
    Bitmap left;
    Bitmap right;
};

StereoViews renderViews(const PreviewScene& scene, unsigned threads = 0);

// The red/cyan anaglyph of the two views: the left view in red, the right in cyan, each through a
// matrix chosen by least squares (below), applied in linear light.
Bitmap anaglyph(const StereoViews& views);

// The anaglyph's matrices, rows of linear RGB weights: the red channel's weights of the left view,
// and the green and blue channels' weights of the right view. Each is the least-squares fit, in
// CIE XYZ with the sRGB primaries, of what an eye sees through an ideal red (or cyan) filter to
// the colour of its view, scaled so that white stays white.
struct AnaglyphMatrices {
    std::array<double, 3> red;
    std::array<double, 3> green;
    std::array<double, 3> blue;
};
const AnaglyphMatrices& anaglyphMatrices();

// The two views side by side, with a gap of kPairGap pixels of the background colour between:
// left then right for parallel viewing, right then left for crossed viewing.
inline constexpr std::int32_t kPairGap = 16;
inline constexpr TColor kPairBackground = 0x202020u;
Bitmap sideBySide(const StereoViews& views, bool crossed);

} // namespace tessellon::engine
