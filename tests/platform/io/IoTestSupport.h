#pragma once

#include "engine/Bitmap.h"

#include <QTemporaryDir>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tessellon::platform::test {

using Bytes = std::vector<std::uint8_t>;

// Creates the process's QGuiApplication on first use (icons and metafiles need one; BMP and JPEG
// must not), on the offscreen platform.
void ensureGuiApplication();

Bytes readAll(const std::string& path);
void writeAll(const std::string& path, const Bytes& bytes);

// A temporary folder removed at the end of the test.
class TempFolder {
  public:
    std::string path(const std::string& name) const {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }
    std::vector<std::string> entries() const;

  private:
    QTemporaryDir m_dir;
};

// Little-endian writers for building files byte by byte.
void put16(Bytes& b, std::uint32_t v);
void put32(Bytes& b, std::uint32_t v);
void patch16(Bytes& b, std::size_t at, std::uint32_t v);
void patch32(Bytes& b, std::size_t at, std::uint32_t v);

// A bitmap of the given rows of TColor values.
engine::Bitmap bitmapOf(std::initializer_list<std::initializer_list<engine::TColor>> rows);

// A bitmap of w x h with a different colour in every pixel (derived from x and y).
engine::Bitmap patterned(std::int32_t w, std::int32_t h);

// A picture of flat 16 x 16 blocks, which JPEG reproduces closely.
engine::Bitmap blocks(std::int32_t w, std::int32_t h);

// The largest difference of any channel between two pictures of the same size.
int maxChannelDifference(const engine::Bitmap& a, const engine::Bitmap& b);

} // namespace tessellon::platform::test

namespace tessellon::platform::test {

// What the code run by measure() asked of operator new: the largest single request and the sum
// of all requests (an upper bound of its peak memory).
struct AllocationReport {
    std::size_t largest = 0;
    std::size_t total = 0;
};

template <typename F> AllocationReport measureAllocations(F&& f);

void startAllocationTracking();
AllocationReport stopAllocationTracking();

template <typename F> AllocationReport measureAllocations(F&& f) {
    startAllocationTracking();
    try {
        f();
    } catch (...) {
        stopAllocationTracking();
        throw;
    }
    return stopAllocationTracking();
}

// Loads the file expecting it to fail: the error's message ("" when it loaded) and what the
// attempt allocated.
struct LoadFailure {
    std::string message;
    AllocationReport allocations;
};
LoadFailure loadFailure(const std::string& path);

} // namespace tessellon::platform::test
