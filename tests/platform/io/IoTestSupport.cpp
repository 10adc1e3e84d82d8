/*
 * Supplies the picture tests with whole-file reading and writing, little-endian byte building,
 * synthetic bitmaps and a comparison by channel. It also replaces the global operator new and
 * delete of the program it is linked into, feeding counters that run only between
 * startAllocationTracking and stopAllocationTracking. loadFailure joins the two halves: it loads a
 * file inside such a span and returns the error text with the counts. The counters belong to the
 * whole process, so requests from other threads are included and measurements must not nest or
 * overlap.
 */
#include "IoTestSupport.h"

#include "engine/Error.h"
#include "platform/io/Picture.h"

#include <QDir>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>

namespace tessellon::platform::test {

void ensureGuiApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // Qt reads this variable while the application is constructed, so it has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication refers to argc and argv for as long as it lives, so they must outlast this
    // call.
    static int argc = 1;
    static char name[] = "platform_io_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv); // lives until the process ends
    (void)app;
}

// Throws when the file cannot be opened, so a missing file is not mistaken for an empty one.
Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // Stream buffer iterators take the raw bytes; formatted reading would skip whitespace values.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const Bytes& bytes) {
    // Opening truncates, so a test can write a shorter file over a longer one at the same path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<std::string> TempFolder::entries() const {
    std::vector<std::string> names;
    // Hidden entries are listed too, so a leftover file whose name starts with a dot is seen.
    for (const QString& n : QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        names.push_back(n.toStdString());
    }
    return names;
}

// Appends the low 16 bits, low byte first: 0x1234 becomes 0x34, 0x12. Higher bits are dropped.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Overwrites bytes that must already exist: at() throws std::out_of_range for an offset past the
// end instead of writing outside the buffer.
void patch16(Bytes& b, std::size_t at, std::uint32_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

void patch32(Bytes& b, std::size_t at, std::uint32_t v) {
    patch16(b, at, v & 0xFFFF);
    patch16(b, at + 2, v >> 16);
}

// The first row sets the width, so no later row may be longer; a shorter one leaves its last
// pixels as the constructor made them. No rows give a 0 x 0 bitmap.
engine::Bitmap bitmapOf(std::initializer_list<std::initializer_list<engine::TColor>> rows) {
    const auto h = static_cast<std::int32_t>(rows.size());
    const auto w = h == 0 ? 0 : static_cast<std::int32_t>(rows.begin()->size());
    engine::Bitmap b(w, h);
    std::int32_t y = 0;
    for (const auto& row : rows) {
        std::int32_t x = 0;
        for (const engine::TColor c : row) {
            b.setPixel(x++, y, c);
        }
        ++y;
    }
    return b;
}

// Pixel (1, 2) gets 59, 106 and 207 from the low channel up. The factors 53 and 7 are odd, so the
// middle and high channels alone tell apart 256 rows and 256 columns; after that the pattern
// repeats.
engine::Bitmap patterned(std::int32_t w, std::int32_t h) {
    engine::Bitmap b(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            b.setPixel(x,
                       y,
                       static_cast<engine::TColor>((x * 37 + y * 11) & 0xFF) |
                           (static_cast<engine::TColor>((y * 53) & 0xFF) << 8) |
                           (static_cast<engine::TColor>((x * 7 + 200) & 0xFF) << 16));
        }
    }
    return b;
}

engine::Bitmap blocks(std::int32_t w, std::int32_t h) {
    static constexpr engine::TColor kColours[] = {engine::clRed,
                                                  engine::clLime,
                                                  engine::clBlue,
                                                  engine::clWhite,
                                                  engine::clBlack,
                                                  engine::clYellow,
                                                  engine::clGray,
                                                  engine::clTeal};
    engine::Bitmap b(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // Pixel (20, 35) lies in block column 1, row 2: (1 + 2 * 3) % 8 = 7, clTeal. The index
            // moves by 1 to the right and by 3 downwards, so blocks sharing a side differ in
            // colour.
            b.setPixel(x, y, kColours[static_cast<std::size_t>((x / 16 + y / 16 * 3) % 8)]);
        }
    }
    return b;
}

// Walks a's size, so b must be at least as large. The top byte of a pixel is not compared.
int maxChannelDifference(const engine::Bitmap& a, const engine::Bitmap& b) {
    int worst = 0;
    for (std::int32_t y = 0; y < a.height(); ++y) {
        for (std::int32_t x = 0; x < a.width(); ++x) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int ca = static_cast<int>((a.pixel(x, y) >> shift) & 0xFF);
                const int cb = static_cast<int>((b.pixel(x, y) >> shift) & 0xFF);
                worst = std::max(worst, std::abs(ca - cb));
            }
        }
    }
    return worst;
}

} // namespace tessellon::platform::test

// Counting replacements of the global operator new, so tests can show that a loader refuses a
// lying header before it allocates, and that a load peaks near twice the picture's size.
namespace {
std::atomic<bool> g_tracking{false};
std::atomic<std::size_t> g_largest{0};
std::atomic<std::size_t> g_total{0};

// Runs inside operator new, so it must not allocate. When the exchange fails, seen receives the
// current maximum, and the loop ends once another thread has stored a size at least as large.
// Relaxed order is enough because the counters guard no other data.
void record(std::size_t size) {
    if (g_tracking.load(std::memory_order_relaxed)) {
        g_total.fetch_add(size, std::memory_order_relaxed);
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
}

void* allocate(std::size_t size) {
    record(size);
    // malloc(0) may return null, which would look like exhausted memory, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* alignedAllocate(std::size_t size, std::align_val_t alignment) {
    record(size);
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 * 64
    // = 128, and 0 bytes become 64. The counters keep the size asked for, not the rounded one.
    if (void* p = std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

// Large pictures are allocated with an alignment: counted too.
void* operator new(std::size_t size, std::align_val_t alignment) {
    return alignedAllocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return alignedAllocate(size, alignment);
}
// Memory from malloc and from aligned_alloc both goes back through free, so the delete forms need
// neither size nor alignment.
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace tessellon::platform::test {

// Clears the counters before switching tracking on, so the reset cannot wipe out a request already
// counted for this span.
void startAllocationTracking() {
    g_largest = 0;
    g_total = 0;
    g_tracking = true;
}

AllocationReport stopAllocationTracking() {
    g_tracking = false;
    return {g_largest.load(), g_total.load()};
}

} // namespace tessellon::platform::test

namespace tessellon::platform::test {

// Only Error is caught. Anything else passes through measureAllocations, which stops tracking
// before rethrowing. Building and copying the message happens inside the measured span and is
// counted.
LoadFailure loadFailure(const std::string& path) {
    LoadFailure failure;
    failure.allocations = measureAllocations([&] {
        try {
            Picture::load(path);
        } catch (const Error& e) {
            failure.message = e.what();
        }
    });
    return failure;
}

} // namespace tessellon::platform::test
