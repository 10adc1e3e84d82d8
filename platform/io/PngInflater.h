#pragma once

// Inside platform/io: a PNG file's image data inflated on a thread of its own, for PngRowReader.

#include "platform/io/FileBytes.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tessellon::platform {

// Where a PNG file's parts lie, as PngReader's walk found them.
struct PngLayout {
    std::int64_t rawBytes = 0; // the rows as the stream inflates them: a filter byte and the row each
    // Every chunk before the image data, from the header on, ends here (the first IDAT's start).
    std::int64_t headEnd = 0;
    std::int64_t imageDataAt = 0; // the first IDAT chunk's data
    std::uint32_t imageDataLength = 0;
    // The longest IDAT chunk taken for this picture (some libpng versions refuse longer ones).
    std::uint64_t imageChunkLimit = 0;
};

// Inflates a PNG file's image data on a thread of its own, ahead of the decoder, and hands it on
// as a PNG of the same header chunks whose image data is in stored blocks, which libpng then only
// copies, unfilters and transforms: inflating and the rest run at once, on two cores.
//
// The thread checks what libpng checks as it inflates the file's image data (the length and the
// CRC of each IDAT chunk gone through, the stream, the chunks that follow one another) and a
// little more: the rest
// of the chunk that holds the last row is inflated and its CRC checked, since a decoder from the
// top may have read into it. The PNG it gives ends before its last block until those checks pass;
// where one fails, it ends there, and failure() tells why (PngReader's errors). Every chunk
// before the image data is the file's own, as it is, and the stored PNG's checksums are right, so
// libpng reads and checks those chunks as in the file (a damaged palette, an unknown critical
// chunk).
class PngInflater {
  public:
    // Starts the thread, which reads `file` from then on (nothing else may); `file` must outlive
    // the inflater.
    PngInflater(ChunkReader& file, PngLayout layout);
    // Stops the thread.
    ~PngInflater();
    PngInflater(const PngInflater&) = delete;
    PngInflater& operator=(const PngInflater&) = delete;

    // The next bytes of the stored PNG, from one thread at a time: n of them, or fewer at its end
    // or where inflating failed.
    std::size_t read(std::uint8_t* dst, std::size_t n);
    // Why the PNG ended early, once read() gave fewer bytes than asked for; null at its true end.
    std::exception_ptr failure();

  private:
    void run();
    // Appends bytes for read(), waiting while the buffer is full; false once stopping.
    bool put(const std::uint8_t* bytes, std::size_t n);

    ChunkReader& m_file;
    PngLayout m_layout;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::uint8_t> m_ring; // bytes at m_readAt .. m_writeAt (counted from the start)
    std::uint64_t m_readAt = 0;
    std::uint64_t m_writeAt = 0;
    bool m_ended = false; // no more bytes will come
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::jthread m_thread; // last: started once the rest is made
};

} // namespace tessellon::platform
