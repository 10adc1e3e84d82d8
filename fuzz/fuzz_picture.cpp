// Picture::load on a file of the input's bytes, by the extension this target was built with
// (TESSELLON_FUZZ_EXTENSION: ".bmp", ".jpg", ".ico" or ".png"), and for a PNG its grey levels too
// (read a band of rows at a time). Any Error is a correct answer; the sanitizers and libFuzzer
// judge the rest. A loaded picture must be complete and consistent.

#include "FuzzFile.h"
#include "PixelChecks.h"

#include "engine/Error.h"
#include "platform/io/GreyLevels.h"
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
    const std::string& path = file->write(data, size);
    try {
        const tessellon::platform::Picture p = tessellon::platform::Picture::load(path);
        tessellon::fuzz::requireWellFormed(p.pixels());
    } catch (const tessellon::Error&) {
    }
    if (std::string_view(TESSELLON_FUZZ_EXTENSION) == ".png") {
        try {
            const tessellon::engine::GreyImage grey = tessellon::platform::loadGreyLevels(path);
            if (grey.levels.size() != static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height)) {
                std::abort();
            }
        } catch (const tessellon::Error&) {
        }
    }
    return 0;
}
