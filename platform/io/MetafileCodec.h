#pragma once

#include "engine/Bitmap.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace tessellon::platform {

// Metafiles are shown as a raster picture of their own size, drawn over white as a metafile is
// drawn onto a fresh bitmap. The picture's own size is the metafile's frame at 96 pixels per inch
// (an enhanced metafile's frame rectangle; a placeable metafile's bounding box and units per inch,
// or the extent its drawing covers when it has no placeable header).
//
// The libraries that read metafiles (libemf2svg and Qt SVG, libwmf) can crash, hang or allocate
// gigabytes on a hostile file of a few hundred bytes, and no check of ours before them can rule
// that out. So the drawing happens in a helper process of ours, tessellon-metafile (see
// platform/io/metafile-child), with limits on its CPU time, wall-clock time, address space and
// picture size; whatever goes wrong there costs only the message. Neither function needs a
// QGuiApplication in this process, and both are safe to call from several threads at once.
//
// Both return the complete picture or throw Error with:
//   "Metafile is not valid"           content the libraries cannot read, a picture larger than
//                                     kMaxMetafilePixels, or a helper that crashed, ran out of
//                                     memory or sent anything but a well-formed answer
//   "Stream read error"               the file is shorter than its header says
//   "Metafile took too long to draw"  the helper used up its CPU or wall-clock time
//   "Cannot find the metafile helper tessellon-metafile"   not installed beside the program
//   "Cannot start the metafile helper tessellon-metafile"  the system refused a process or pipe

// A vector picture's own size is only a number in its header: a few bytes could ask for gigabytes
// of pixels. 16 M pixels is 4096 x 4096 (64 MB), beyond any depth picture drawn as a metafile.
inline constexpr std::int64_t kMaxMetafilePixels = std::int64_t{1} << 24;

engine::Bitmap decodeEmf(std::span<const std::uint8_t> file);
engine::Bitmap decodeWmf(std::span<const std::uint8_t> file);

// What the helper may use for one picture.
struct MetafileLimits {
    std::int64_t maxPixels = kMaxMetafilePixels;
    // CPU time of the helper, measured by this process while it waits (and enforced by the helper's
    // own RLIMIT_CPU, rounded up to whole seconds, should this process stop watching): cpuTime for
    // starting and for a picture of a few pixels, and cpuTimePerPixel more for each pixel of the
    // picture once the helper has told its size.
    std::chrono::milliseconds cpuTime{0};
    std::chrono::nanoseconds cpuTimePerPixel{0};
    // Time from start to the end of the answer, whatever the helper is doing.
    std::chrono::milliseconds wallTime{0};
    // The helper's address space (RLIMIT_AS). Builds with AddressSanitizer cannot limit address
    // space (its shadow memory reserves terabytes); their helper caps single allocations and its
    // resident size through the sanitizer's own options instead.
    std::int64_t memoryMegabytes = 0;
};

// The limits decodeEmf and decodeWmf use: 750 ms of CPU and 60 ns more per pixel (a 4096 x 4096
// picture gets 1.75 s), 384 MB of address space (the helper with Qt loaded starts at under
// 100 MB), and 10 s in all, which only a helper that waits for something
// without computing reaches (the CPU limit is the fair one on a busy machine). Times are four times
// longer in builds with sanitizers, whose code runs several times slower.
MetafileLimits defaultMetafileLimits();

enum class MetafileKind { Enhanced, Windows };

// Runs the helper at helperPath on the file under the given limits; decodeEmf and decodeWmf call
// it with the defaults and metafileHelperPath(). Tests pass other helpers and limits.
engine::Bitmap drawInHelper(MetafileKind kind,
                            std::span<const std::uint8_t> file,
                            const MetafileLimits& limits,
                            const std::string& helperPath);

// The helper executable for a program in programFolder: beside the program, or in
// ../libexec/tessellon from its folder (the layout of the build tree and of an installation), or
// where this build put it, or where it installs it; the first of these that is an executable file.
// Throws Error("Cannot find the metafile helper tessellon-metafile") when there is none.
std::string metafileHelperPathFrom(const std::string& programFolder);
// The same for the running program, looked up once. A failed look-up throws again on every call.
std::string metafileHelperPath();

} // namespace tessellon::platform
