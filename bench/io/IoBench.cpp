// Loading and saving a 4096 x 4096 picture as a 24-bit BMP and as a JPEG, against a plain read and
// write of the same file's bytes, the floor no codec can beat. Counters: MB_per_s of the file, and
// x_floor (the ratio to the plain read or write of the same file measured earlier in this run), and
// x_pixel_copy (the ratio to a copy of the picture's 64 MB of pixel memory, the least any
// conversion into a bitmap costs; it matters for JPEG, whose file is small).
#include "platform/io/FileBytes.h"
#include "platform/io/Picture.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace tessellon;
using namespace tessellon::platform;

namespace {

constexpr std::int32_t kSide = 4096;

// A depth-picture-like scene: smooth shading with flat discs, so the JPEG is of a realistic size.
engine::Bitmap scene() {
    engine::Bitmap b(kSide, kSide);
    for (std::int32_t y = 0; y < kSide; ++y) {
        engine::TColor* row = b.row(y);
        for (std::int32_t x = 0; x < kSide; ++x) {
            const std::int32_t dx = x % 512 - 256;
            const std::int32_t dy = y % 512 - 256;
            row[x] = dx * dx + dy * dy < 150 * 150 ? engine::clRed
                                                   : static_cast<engine::TColor>((x / 16) & 0xFF) |
                                                         (static_cast<engine::TColor>((y / 16) & 0xFF) << 8) |
                                                         (static_cast<engine::TColor>(((x + y) / 32) & 0xFF) << 16);
        }
    }
    return b;
}

struct Files {
    QTemporaryDir dir;
    std::string bmp;
    std::string jpg;
    engine::Bitmap pixels;

    Files() : pixels(scene()) {
        bmp = dir.filePath("scene.bmp").toStdString();
        jpg = dir.filePath("scene.jpg").toStdString();
        const Picture picture = Picture::fromBitmap(pixels);
        picture.save(bmp);
        picture.save(jpg);
    }
    std::string out(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
};

Files& files() {
    static Files f;
    return f;
}

std::map<std::string, double>& floors() {
    static std::map<std::string, double> f;
    return f;
}

// Runs body once per iteration and reports its mean time against the floor named floorKey
// (or records it as that floor when isFloor).
template <typename Body>
void measure(benchmark::State& state, const std::string& floorKey, bool isFloor, std::size_t fileBytes, Body&& body) {
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double mean = seconds / static_cast<double>(state.iterations());
    if (isFloor) {
        floors()[floorKey] = mean;
    } else if (floors().count(floorKey) != 0) {
        state.counters["x_floor"] = mean / floors()[floorKey];
    }
    if (!isFloor && floors().count("pixel_copy") != 0) {
        state.counters["x_pixel_copy"] = mean / floors()["pixel_copy"];
    }
    state.counters["MB_per_s"] = static_cast<double>(fileBytes) / 1e6 / mean;
}

void plainWrite(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::size_t sizeOf(const std::string& path) {
    return readFileBytes(path).size();
}

// A copy of the picture's pixel memory: what any conversion into a bitmap costs at least.
void BM_PixelCopy(benchmark::State& state) {
    const engine::Bitmap& source = files().pixels;
    engine::Bitmap target(kSide, kSide);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), source.byteCount());
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    floors()["pixel_copy"] = seconds / static_cast<double>(state.iterations());
}

void BM_BmpReadBytes(benchmark::State& state) {
    const std::string path = files().bmp;
    measure(state, "bmp_read", true, sizeOf(path), [&] { benchmark::DoNotOptimize(readFileBytes(path)); });
}

void BM_BmpLoad(benchmark::State& state) {
    const std::string path = files().bmp;
    measure(state, "bmp_read", false, sizeOf(path), [&] { benchmark::DoNotOptimize(Picture::load(path)); });
}

void BM_BmpWriteBytes(benchmark::State& state) {
    const auto bytes = readFileBytes(files().bmp);
    const std::string out = files().out("plain.bmp");
    measure(state, "bmp_write", true, bytes.size(), [&] { plainWrite(out, bytes); });
}

void BM_BmpSave(benchmark::State& state) {
    const Picture picture = Picture::fromBitmap(files().pixels);
    const std::string out = files().out("saved.bmp");
    measure(state, "bmp_write", false, sizeOf(files().bmp), [&] { picture.save(out); });
}

void BM_JpegReadBytes(benchmark::State& state) {
    const std::string path = files().jpg;
    measure(state, "jpg_read", true, sizeOf(path), [&] { benchmark::DoNotOptimize(readFileBytes(path)); });
}

void BM_JpegLoad(benchmark::State& state) {
    const std::string path = files().jpg;
    measure(state, "jpg_read", false, sizeOf(path), [&] { benchmark::DoNotOptimize(Picture::load(path)); });
}

void BM_JpegWriteBytes(benchmark::State& state) {
    const auto bytes = readFileBytes(files().jpg);
    const std::string out = files().out("plain.jpg");
    measure(state, "jpg_write", true, bytes.size(), [&] { plainWrite(out, bytes); });
}

// A bitmap saved under a .jpg name: encoded from its pixels.
void BM_JpegSaveEncoded(benchmark::State& state) {
    const Picture picture = Picture::fromBitmap(files().pixels);
    const std::string out = files().out("encoded.jpg");
    measure(state, "jpg_write", false, sizeOf(files().jpg), [&] { picture.save(out); });
}

// A loaded JPEG saved in its own format: its kept bytes, through a temporary file.
void BM_JpegSaveKept(benchmark::State& state) {
    const Picture picture = Picture::load(files().jpg);
    const std::string out = files().out("kept.jpg");
    measure(state, "jpg_write", false, sizeOf(files().jpg), [&] { picture.save(out); });
}

} // namespace

BENCHMARK(BM_PixelCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpWriteBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegWriteBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSaveEncoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSaveKept)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
