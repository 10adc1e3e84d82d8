#pragma once

#include "platform/io/Picture.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace tessellon::platform {

// A rectangle on the page in the printer's device pixels, from the top left of its printable area.
// A negative width or height mirrors the picture across that edge; zero draws nothing.
struct PageRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const PageRect&, const PageRect&) = default;
};

// Where Print puts a picture of sourceWidth x sourceHeight pixels, from the texts of the print
// settings (X, Y, width ratio, height ratio). Computed in this order, each cut toward zero:
// height := heightRatio * sourceHeight, width := widthRatio * sourceWidth, y := Y, x := X.
// The ratio is multiplied as a real by the whole size and only the product is cut, so 7.5 on a
// width of 101 gives 757. Results beyond the 32-bit range saturate.
// Reads the texts in that same order and throws Error("'%s' is not a valid floating point value")
// for the first that is not a number.
PageRect printPageRect(std::int32_t sourceWidth,
                       std::int32_t sourceHeight,
                       std::string_view xText,
                       std::string_view yText,
                       std::string_view widthRatioText,
                       std::string_view heightRatioText,
                       char decimalSeparator = '.');

// Where Print puts the picture at its true size: each picture pixel 1/pictureDpi of an inch, so
// that a stereogram planned for that resolution prints with the repeats it was planned with.
// width := round(sourceWidth * printerDpi / pictureDpi), height likewise; y := Y, x := X cut
// toward zero, read in that order (after the size) and throwing as printPageRect does. Requires
// both resolutions above 0.
PageRect trueSizePageRect(std::int32_t sourceWidth,
                          std::int32_t sourceHeight,
                          std::string_view xText,
                          std::string_view yText,
                          double printerDpi,
                          double pictureDpi,
                          char decimalSeparator = '.');

// One open print job: one page. Destroying a job that was not finished aborts it, so a failure
// between begin and end never leaves a job open.
class PrintJob {
  public:
    virtual ~PrintJob() = default;

    // Draws the picture's pixels (of any kind) stretched onto rect by pixel replication: every
    // picture pixel becomes a solid block, never a blend of neighbours. An empty picture draws
    // nothing. Throws Error when the printer cannot take the drawing.
    virtual void draw(const Picture& picture, const PageRect& rect) = 0;

    // Ends the job, which hands the page to the printer. Throws Error when the printer reports a
    // failure; the job is over either way.
    virtual void finish() = 0;

    // The printer's device pixels per inch, which PageRect counts in.
    virtual double dotsPerInch() const = 0;
};

// The current printer, as last chosen in the print or printer setup dialog.
class Printer {
  public:
    virtual ~Printer() = default;

    // Begins a job on the current printer. Throws Error when the printer cannot start one.
    virtual std::unique_ptr<PrintJob> begin() = 0;
};

} // namespace tessellon::platform
