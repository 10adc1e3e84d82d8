/*
 * Fallback for readers without native grey levels: reads a band's colours into the caller's
 * scratch, then converts each row.
 */
#include "platform/io/PictureRows.h"

#include "engine/GreyDepth.h"

namespace tessellon::platform {

bool RowReader::readLevels(std::uint16_t* levels, std::int32_t rows, engine::TColor* scratch) {
    readColours(scratch, rows);
    const std::int32_t w = width();
    bool colour = false;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r) * w;
        // Widened before multiplying, since a band's pixel offset can exceed 32 bits.
        colour |= engine::greyRowFromColors(scratch + at, w, levels + at);
    }
    return colour;
}

} // namespace tessellon::platform
