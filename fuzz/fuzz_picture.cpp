// Picture::load on a file of the input's bytes, by the extension this target was built with
// (TESSELLON_FUZZ_EXTENSION: ".bmp", ".jpg", ".ico" or ".png"). Any Error is a correct answer; the
// sanitizers and libFuzzer judge the rest. A loaded picture must be complete and consistent.

#include "FuzzFile.h"
#include "PixelChecks.h"

#include "engine/Error.h"
#include "platform/io/Picture.h"

#include <QGuiApplication>

#include <cstdlib>
#include <string_view>

namespace {

tessellon::fuzz::FuzzFile* file = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Icons are read by Qt's image plugins, which want an application; BMP and JPEG must work
    // without one.
    if (std::string_view(TESSELLON_FUZZ_EXTENSION) == ".ico") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(*argc, *argv); // lives as long as the process
    }
    file = new tessellon::fuzz::FuzzFile(TESSELLON_FUZZ_EXTENSION);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const tessellon::platform::Picture p = tessellon::platform::Picture::load(file->write(data, size));
        tessellon::fuzz::requireWellFormed(p.pixels());
    } catch (const tessellon::Error&) {
    }
    return 0;
}
