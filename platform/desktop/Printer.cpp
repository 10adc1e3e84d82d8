/*
 * Works out where a picture lands on the page, in printer pixels. The size comes either from ratio
 * texts or from two resolutions, while the position is read from texts in both cases; each result
 * passes through one helper that makes it a 32-bit integer.
 */
#include "platform/desktop/Printer.h"

#include "engine/Numbers.h"

#include <cmath>

namespace tessellon::platform {

namespace {

// A ratio of infinity times a size of 0 gives NaN, which has no integer to cut to; the picture
// is then drawn nowhere.
std::int32_t truncated(double value) {
    return std::isnan(value) ? 0 : engine::truncateToInt32(value);
}

} // namespace

PageRect printPageRect(std::int32_t sourceWidth,
                       std::int32_t sourceHeight,
                       std::string_view xText,
                       std::string_view yText,
                       std::string_view widthRatioText,
                       std::string_view heightRatioText,
                       char decimalSeparator) {
    PageRect rect;
    // The statement order decides which error the user sees: with both the height ratio and X
    // unreadable, the height ratio is reported.
    rect.height = truncated(engine::realOrThrow(heightRatioText, decimalSeparator) * sourceHeight);
    rect.width = truncated(engine::realOrThrow(widthRatioText, decimalSeparator) * sourceWidth);
    rect.y = truncated(engine::realOrThrow(yText, decimalSeparator));
    rect.x = truncated(engine::realOrThrow(xText, decimalSeparator));
    return rect;
}

PageRect trueSizePageRect(std::int32_t sourceWidth,
                          std::int32_t sourceHeight,
                          std::string_view xText,
                          std::string_view yText,
                          double printerDpi,
                          double pictureDpi,
                          char decimalSeparator) {
    const double scale = printerDpi / pictureDpi;
    PageRect rect;
    // Rounding comes before the cut, which would otherwise lose the fraction: at 600 over 96 dpi
    // the scale is 6.25, so 102 pixels give 637.5 and become 638, not 637.
    rect.height = truncated(std::round(scale * sourceHeight));
    rect.width = truncated(std::round(scale * sourceWidth));
    rect.y = truncated(engine::realOrThrow(yText, decimalSeparator));
    rect.x = truncated(engine::realOrThrow(xText, decimalSeparator));
    return rect;
}

} // namespace tessellon::platform
