// The metafile helper's drawing, in this process: drawEnhancedMetafile (TESSELLON_FUZZ_EMF) or
// drawWindowsMetafile on the input's bytes.
//
// The helper draws under limits this process cannot set without blinding the sanitizers, so they
// are emulated: a smaller pixel cap keeps each input fast; the helper's address-space limit
// becomes the sanitizer's cap on a single allocation, which returns null as an exhausted address
// space would (see fuzz/run-all); its CPU limit is libFuzzer's -timeout.
//
// libemf2svg shuts fontconfig down after each font lookup (FcFini), which aborts a process whose
// Qt draws text afterwards. The helper draws one metafile per process and never meets it; here,
// where one process draws thousands, fontconfig stays up.

#include "PixelChecks.h"

#include "engine/Error.h"
#include "platform/io/metafile-child/MetafileDraw.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>

extern "C" void FcFini() {}

namespace {

// 256 x 256: small enough for thousands of inputs a second, large enough to draw every record.
constexpr std::int64_t kFuzzMaxPixels = std::int64_t{1} << 16;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv); // lives as long as the process, as in the helper
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    std::int32_t announcedWidth = -1;
    std::int32_t announcedHeight = -1;
    const auto sizeKnown = [&](std::int32_t w, std::int32_t h) {
        announcedWidth = w;
        announcedHeight = h;
    };
    try {
#ifdef TESSELLON_FUZZ_EMF
        const tessellon::engine::Bitmap b =
            tessellon::platform::metafile::drawEnhancedMetafile(file, kFuzzMaxPixels, sizeKnown);
#else
        const tessellon::engine::Bitmap b =
            tessellon::platform::metafile::drawWindowsMetafile(file, kFuzzMaxPixels, sizeKnown);
#endif
        // The picture is the size announced before the drawing, within the cap.
        if (b.width() != announcedWidth || b.height() != announcedHeight ||
            std::int64_t{b.width()} * b.height() > kFuzzMaxPixels) {
            std::abort();
        }
        tessellon::fuzz::requireWellFormed(b);
    } catch (const tessellon::Error&) {
    } catch (const std::bad_alloc&) {
        // The helper answers "Metafile is not valid" here too.
    }
    return 0;
}
