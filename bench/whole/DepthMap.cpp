// Writes the depth map of the whole-process comparison in both forms, and the settings file with
// distinct depths:
//
//   bench_depthmap SIDE FOLDER
//     FOLDER/depth.bmp       SIDE x SIDE, 24 bits: a dome of 15 rings, one depth colour each, on white
//     FOLDER/depth.pgm       the same dome as grey levels (white background 0, ring k at 17 k), the
//                            form netpbm's pamstereogram reads
//     FOLDER/distinct.oxl    the default settings with every ring one pixel deeper than the one
//                            around it (depths 1 .. 15), so every colour change is a new copy distance
#include "engine/Color.h"
#include "engine/GenerationSettings.h"
#include "state/SettingsFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tessellon;

namespace {

constexpr int kLevels = 15;

// The fifteen depth colours other than white, one per ring from the outside in.
std::vector<engine::TColor> ringColours() {
    std::vector<engine::TColor> colours;
    for (const engine::DepthColor& d : engine::kDepthTable) {
        if (d.color != engine::clWhite) {
            colours.push_back(d.color);
        }
    }
    return colours;
}

int levelAt(int x, int y, int side) {
    const double c = side / 2.0;
    const double r = side * 0.45;
    const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
    if (d >= r) {
        return 0;
    }
    // Equal steps of height on a half sphere: rings narrow towards the rim.
    const double height = std::sqrt(1.0 - (d / r) * (d / r));
    return std::min(kLevels, 1 + static_cast<int>(height * kLevels));
}

void put16(std::FILE* f, unsigned v) {
    std::fputc(static_cast<int>(v & 0xFF), f);
    std::fputc(static_cast<int>((v >> 8) & 0xFF), f);
}
void put32(std::FILE* f, unsigned v) {
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_depthmap SIDE FOLDER\n");
        return 2;
    }
    const int side = std::atoi(argv[1]);
    const std::string folder = argv[2];
    if (side < 16 || side > 16384) {
        std::fprintf(stderr, "bench_depthmap: SIDE must be 16 to 16384\n");
        return 2;
    }
    const std::vector<engine::TColor> colours = ringColours();

    std::FILE* bmp = std::fopen((folder + "/depth.bmp").c_str(), "wb");
    std::FILE* pgm = std::fopen((folder + "/depth.pgm").c_str(), "wb");
    if (bmp == nullptr || pgm == nullptr) {
        std::fprintf(stderr, "bench_depthmap: cannot write into %s\n", folder.c_str());
        return 1;
    }
    const unsigned stride = (static_cast<unsigned>(side) * 3 + 3) & ~3u;
    const unsigned imageSize = stride * static_cast<unsigned>(side);
    std::fputs("BM", bmp);
    put32(bmp, 54 + imageSize);
    put32(bmp, 0);
    put32(bmp, 54);
    put32(bmp, 40);
    put32(bmp, static_cast<unsigned>(side));
    put32(bmp, static_cast<unsigned>(side));
    put16(bmp, 1);
    put16(bmp, 24);
    put32(bmp, 0);
    put32(bmp, imageSize);
    put32(bmp, 2835);
    put32(bmp, 2835);
    put32(bmp, 0);
    put32(bmp, 0);
    std::fprintf(pgm, "P5\n%d %d\n255\n", side, side);

    std::vector<unsigned char> bmpRow(stride, 0);
    std::vector<unsigned char> pgmRow(static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        // BMP rows go bottom-up; the dome is symmetric, so row y serves both files.
        for (int x = 0; x < side; ++x) {
            const int level = levelAt(x, y, side);
            const engine::TColor c = level == 0 ? engine::clWhite : colours[static_cast<std::size_t>(level - 1)];
            bmpRow[3 * static_cast<std::size_t>(x)] = static_cast<unsigned char>(c >> 16);
            bmpRow[3 * static_cast<std::size_t>(x) + 1] = static_cast<unsigned char>(c >> 8);
            bmpRow[3 * static_cast<std::size_t>(x) + 2] = static_cast<unsigned char>(c);
            pgmRow[static_cast<std::size_t>(x)] = static_cast<unsigned char>(level * 17);
        }
        std::fwrite(bmpRow.data(), 1, bmpRow.size(), bmp);
        std::fwrite(pgmRow.data(), 1, pgmRow.size(), pgm);
    }
    const bool written = std::fclose(bmp) == 0 && std::fclose(pgm) == 0;

    engine::GenerationSettings settings;
    settings.presetDotChoices();
    for (std::size_t i = 0; i < engine::kDepthTable.size(); ++i) {
        const engine::TColor c = engine::kDepthTable[i].color;
        int depth = 0;
        for (std::size_t k = 0; k < colours.size(); ++k) {
            if (colours[k] == c) {
                depth = static_cast<int>(k) + 1;
            }
        }
        settings.setText(static_cast<engine::Box>(i), std::to_string(depth));
    }
    if (!written || !state::WriteSettingsFile(folder + "/distinct.oxl", settings)) {
        std::fprintf(stderr, "bench_depthmap: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
