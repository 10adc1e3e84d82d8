#pragma once

#include "engine/GreyDepth.h"

#include <QImage>

#include <cstdint>
#include <string>

namespace tessellon::platform {

// The picture as grey levels for a depth-map conversion: a 16-bit PNG keeps its 16 bits (a
// colour one by its luminance), any other picture gives 8 bits by luminance. Transparency is
// drawn over white first, as when the picture is opened.
engine::GreyImage greyLevelsOf(const QImage& image);
// One row of a 16-bit image in one of the formats a 16-bit PNG gives (Format_Grayscale16,
// Format_RGBX64, Format_RGBA64): its `width` levels, as greyLevelsOf gives them, into `levels`.
// Returns whether any pixel was not a grey.
bool greyRow16(QImage::Format format, const std::uint8_t* row, std::int32_t width, std::uint16_t* levels);

// Loads the file as Picture::load() does (the same kinds by extension, the same errors) and
// returns its grey levels; a kind with grey levels of its own (PictureFileKind::greyLevels: a PNG)
// is decoded at its full depth.
engine::GreyImage loadGreyLevels(const std::string& path);

} // namespace tessellon::platform
