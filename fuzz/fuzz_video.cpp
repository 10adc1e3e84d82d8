// VideoReader on a file of the input's bytes: every frame read as grey levels and in colour. Any
// Error is a correct answer; the sanitizers and libFuzzer judge the rest. Each frame must have the
// size the video announced, every level within its bits and every colour in stored form.

#include "FuzzFile.h"
#include "PixelChecks.h"

#include "engine/Error.h"
#include "platform/io/Video.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

tessellon::fuzz::FuzzFile* file = nullptr;

// Frames a run reads at most: a mutated container can announce any number of tiny frames.
constexpr int kMaxFrames = 64;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    file = new tessellon::fuzz::FuzzFile(".mkv");
    return 0;
}

// Any Error is an answer, but not the video library's failing to load: then nothing is fuzzed.
void requireLibrary(const tessellon::Error& e) {
    if (std::string_view(e.what()).starts_with("Cannot load the video library")) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = file->write(data, size);
    try {
        tessellon::platform::VideoReader grey(path);
        tessellon::engine::GreyImage frame;
        for (int i = 0; i < kMaxFrames && grey.nextGrey(frame); ++i) {
            if (frame.width != grey.info().width || frame.height != grey.info().height ||
                frame.levels.size() != std::size_t(frame.width) * std::size_t(frame.height) ||
                (frame.bits != 8 && frame.bits != 16)) {
                std::abort();
            }
            for (const std::uint16_t level : frame.levels) {
                if (level > frame.maxLevel()) {
                    std::abort();
                }
            }
        }
    } catch (const tessellon::Error& e) {
        requireLibrary(e);
    }
    try {
        tessellon::platform::VideoReader colour(path);
        tessellon::engine::Bitmap frame;
        for (int i = 0; i < kMaxFrames && colour.nextColour(frame); ++i) {
            if (frame.width() != colour.info().width || frame.height() != colour.info().height) {
                std::abort();
            }
            tessellon::fuzz::requireWellFormed(frame);
        }
    } catch (const tessellon::Error& e) {
        requireLibrary(e);
    }
    return 0;
}
