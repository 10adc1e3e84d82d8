#pragma once

#include "engine/Bitmap.h"
#include "platform/io/FileBytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessellon::platform {

// How a PNG file is compressed: zlib's level (0 stores the rows, 9 searches hardest) and the
// threads that compress (0: one per core). The file's bytes depend on the level only, never on the
// threads, so every writer of a picture (the window, a batch, the command line) gives the same file.
struct PngWriteOptions {
    // Level 6 is where random-dot stereograms stop growing: their dots repeat a few hundred bytes
    // apart among a handful of colours, so every short string occurs everywhere and only the longer
    // match search of 6 finds the repeats (levels 1 to 5 make them a tenth to four times larger),
    // while 7 to 9 save 1 to 3 % for 1.3 to 6 times the whole run's time (bench/png-speed). At 6
    // deflate searches at most 80 links of a hash chain, not zlib's 128 (PngWriter.cpp): a fifth
    // less time for files about 1 % larger.
    static constexpr int kDefaultLevel = 6;
    static constexpr int kMinLevel = 0;
    static constexpr int kMaxLevel = 9;

    int level = kDefaultLevel;
    unsigned threads = 0;
};

// Writes an 8-bit RGB PNG (IHDR, IDAT, IEND; the format is described in PngWriter.cpp) row by row
// from the top, compressing bands of rows on every core at once into one zlib stream and handing
// each band to the sink as soon as it and the bands before it are done. Every call to the sink
// comes from the thread that calls writeRows and finish. Memory: a few bands per thread (each about
// a quarter of a megabyte of pixels), whatever the picture's size.
//
// The rows are exactly the pixels' R, G, B (the fourth byte dropped); no colour profile, gamma,
// text or resolution chunk is written.
class PngWriter {
  public:
    // Throws Error("PNG image is not valid") for a picture without pixels (no PNG holds one) and
    // std::invalid_argument for a level outside 0 .. 9. Nothing is written yet.
    PngWriter(std::int32_t width, std::int32_t height, const ByteSink& sink, const PngWriteOptions& options = {});
    // Stops the threads; a file not finished stays incomplete.
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // The next `count` rows of `width` pixels, the first at `first`, each `stride` pixels after the
    // one before (negative for rows stored bottom-up). The pixels are copied before it returns.
    // Returns false once the sink has refused a write (then nothing more is written); throws what
    // the sink or the compression throws (std::bad_alloc), and std::logic_error for more rows than
    // the picture has.
    bool writeRows(const engine::TColor* first, std::ptrdiff_t stride, std::int32_t count);
    // After the last row: writes what is left and the end of the file. Returns false when the sink
    // refused a write; throws as writeRows, and std::logic_error when rows are missing.
    bool finish();

    // The whole bitmap, read in place (it must not change meanwhile): writeRows and finish without
    // the copy.
    static bool writeBitmap(const engine::Bitmap& bitmap, const ByteSink& sink, const PngWriteOptions& options = {});

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tessellon::platform
