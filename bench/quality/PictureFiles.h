#pragma once

// The files of the quality comparison: depth maps as 16- or 8-bit greys (PGM for netpbm and for
// the scorer, PNG or BMP for tessellon-render), stereograms from either renderer.

#include "bench/quality/DepthScore.h"
#include "bench/quality/SeparationDecoder.h"

#include <string>

namespace tessellon::bench {

// Writes the map as a binary PGM with the given maxval (255 or 65535), each grey rounded.
void writePgm(const std::string& path, const DepthMap& map, int maxval);
// A 16-bit greyscale PNG.
void writeGreyPng16(const std::string& path, const DepthMap& map);
// An 8-bit grey picture as a 24-bit BMP.
void writeGreyBmp(const std::string& path, const DepthMap& map);

// A binary PGM (P5), g = value / maxval.
DepthMap readPgm(const std::string& path);

// A stereogram: BMP or PNG by extension (as tessellon-render writes them), else a binary netpbm
// file: PPM (P6), PGM (P5) or PAM (P7, depth 1 to 4, the first three planes read as RGB; 1 or 2 as
// grey), maxval up to 65535 scaled to 0 .. 255.
ColourPlanes readStereogram(const std::string& path);

} // namespace tessellon::bench
