#pragma once

#include "engine/GreyDepth.h"

#include <QImage>

#include <string>

namespace tessellon::platform {

// The picture as grey levels for a depth-map conversion: a 16-bit PNG keeps its 16 bits (a
// colour one by its luminance), any other picture gives 8 bits by luminance. Transparency is
// drawn over white first, as when the picture is opened.
engine::GreyImage greyLevelsOf(const QImage& image);

// Loads the file as Picture::load() does (the same kinds by extension, the same errors) and
// returns its grey levels; a kind with grey levels of its own (PictureFileKind::greyLevels: a PNG)
// is decoded at its full depth.
engine::GreyImage loadGreyLevels(const std::string& path);

} // namespace tessellon::platform
