// Loading and saving a 4096 x 4096 picture as a 24-bit BMP and as a JPEG, against `cp` of the same
// file (a real cp, started the way a user would start it): the window's Open and Save As should
// each cost at most twice that. Counters: MB_per_s of the file, x_cp (the ratio to the cp of the
// same file measured earlier in this run), and x_pixel_copy (the ratio to a copy of the picture's
// 64 MB of pixel memory, the least any conversion into a bitmap costs; it matters for JPEG, whose
// file is small). BM_Flush is the flush to disk alone that every save ends with, for a file of the
// BMP's size: a save without it costs the difference.
#include "platform/io/FileBytes.h"
#include "platform/io/Picture.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs body once per iteration (after `before`, untimed) and reports its mean time against the
// floor named floorKey (or records it as that floor when isFloor).
template <typename Body>
void measure(benchmark::State& state,
             const std::string& floorKey,
             bool isFloor,
             std::size_t fileBytes,
             Body&& body,
             const std::function<void()>& before = {}) {
    double seconds = 0;
    for (auto _ : state) {
        if (before) {
            before();
        }
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double mean = seconds / static_cast<double>(state.iterations());
    if (isFloor) {
        floors()[floorKey] = mean;
    } else if (floors().count(floorKey) != 0) {
        state.counters["x_cp"] = mean / floors()[floorKey];
    }
    if (!isFloor && floors().count("pixel_copy") != 0) {
        state.counters["x_pixel_copy"] = mean / floors()["pixel_copy"];
    }
    state.counters["MB_per_s"] = static_cast<double>(fileBytes) / 1e6 / mean;
}

std::size_t sizeOf(const std::string& path) {
    return readFileBytes(path).size();
}

// cp source target, as a user would run it; returns once cp has ended.
void cp(const std::string& source, const std::string& target) {
    const char* argv[] = {"cp", source.c_str(), target.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        std::abort();
    }
    int status = 0;
    waitpid(pid, &status, 0);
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

void BM_BmpCp(benchmark::State& state) {
    const std::string out = files().out("copy.bmp");
    measure(
        state, "cp_bmp", true, sizeOf(files().bmp), [&] { cp(files().bmp, out); }, [&] { std::remove(out.c_str()); });
}

void BM_BmpLoad(benchmark::State& state) {
    const std::string path = files().bmp;
    measure(state, "cp_bmp", false, sizeOf(path), [&] { benchmark::DoNotOptimize(Picture::load(path)); });
}

void BM_BmpSave(benchmark::State& state) {
    const Picture picture = Picture::fromBitmap(files().pixels);
    const std::string out = files().out("saved.bmp");
    measure(
        state, "cp_bmp", false, sizeOf(files().bmp), [&] { picture.save(out); }, [&] { std::remove(out.c_str()); });
}

// The flush to disk of a freshly written file of the BMP's size, timed alone.
void BM_Flush(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = readFileBytes(files().bmp);
    const std::string out = files().out("flushed.bmp");
    double seconds = 0;
    for (auto _ : state) {
        std::remove(out.c_str());
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            std::abort();
        }
        const auto start = std::chrono::steady_clock::now();
        ::fdatasync(fd);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::close(fd);
    }
    state.counters["flush_ms"] = seconds * 1e3 / static_cast<double>(state.iterations());
}

void BM_JpegCp(benchmark::State& state) {
    const std::string out = files().out("copy.jpg");
    measure(
        state, "cp_jpg", true, sizeOf(files().jpg), [&] { cp(files().jpg, out); }, [&] { std::remove(out.c_str()); });
}

void BM_JpegLoad(benchmark::State& state) {
    const std::string path = files().jpg;
    measure(state, "cp_jpg", false, sizeOf(path), [&] { benchmark::DoNotOptimize(Picture::load(path)); });
}

// A bitmap saved under a .jpg name: encoded from its pixels.
void BM_JpegSaveEncoded(benchmark::State& state) {
    const Picture picture = Picture::fromBitmap(files().pixels);
    const std::string out = files().out("encoded.jpg");
    measure(
        state, "cp_jpg", false, sizeOf(files().jpg), [&] { picture.save(out); }, [&] { std::remove(out.c_str()); });
}

// A loaded JPEG saved in its own format: its kept bytes, through a temporary file.
void BM_JpegSaveKept(benchmark::State& state) {
    const Picture picture = Picture::load(files().jpg);
    const std::string out = files().out("kept.jpg");
    measure(
        state, "cp_jpg", false, sizeOf(files().jpg), [&] { picture.save(out); }, [&] { std::remove(out.c_str()); });
}

} // namespace

BENCHMARK(BM_PixelCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpCp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flush)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JpegCp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSaveEncoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSaveKept)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
