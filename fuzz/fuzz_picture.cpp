// Picture::load on a file of the input's bytes, by the extension this target was built with
// (TESSELLON_FUZZ_EXTENSION: ".bmp", ".jpg", ".ico" or ".png"), and for a PNG its grey levels too
// (read a band of rows at a time) and its rows with the image data inflated ahead (as the band
// pipeline reads a PNG). Any Error is a correct answer; the sanitizers and libFuzzer judge the
// rest. A loaded picture must be complete and consistent, and the rows inflated ahead must be its
// rows: never rows of a file the whole reader refuses.

#include "FuzzFile.h"
#include "PixelChecks.h"

#include "engine/Error.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/Picture.h"
#include "platform/io/PngCodec.h"

#include <QGuiApplication>

#include <cstdlib>
#include <optional>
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
    std::optional<tessellon::engine::Bitmap> loaded;
    try {
        tessellon::platform::Picture p = tessellon::platform::Picture::load(path);
        tessellon::fuzz::requireWellFormed(p.pixels());
        loaded = std::move(p.bitmap());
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
        try {
            using tessellon::platform::PngRowReader;
            const tessellon::platform::InputFile input(path);
            tessellon::platform::ChunkReader in(input);
            tessellon::platform::PngReader header(in);
            if (!header.interlaced()) {
                tessellon::engine::Bitmap bitmap(header.width(), header.height());
                PngRowReader rows(header, PngRowReader::Rows::Colours, true);
                for (std::int32_t y = 0; y < header.height(); ++y) {
                    rows.readColours(bitmap.row(y), header.width(), 1);
                }
                if (!loaded || !(bitmap == *loaded)) {
                    std::abort();
                }
            }
        } catch (const tessellon::Error&) {
        }
    }
    return 0;
}
