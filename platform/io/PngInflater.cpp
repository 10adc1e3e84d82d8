// A PNG file's image data inflated on a thread of its own (PngInflater.h).

#include "platform/io/PngInflater.h"

#include "engine/Error.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace tessellon::platform {

namespace {

[[noreturn]] void invalid() {
    throw Error("PNG image is not valid");
}
[[noreturn]] void endsEarly() {
    throw Error("Stream read error");
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

void putBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// The image data given to the inflater at a time, and the stored blocks' size (deflate's largest).
constexpr std::size_t kInputBytes = std::size_t{64} << 10;
constexpr std::size_t kStoredBlockBytes = 65535;
// The bytes of the stored PNG the thread may be ahead of the reads.
constexpr std::size_t kRingBytes = std::size_t{1} << 20;

// An inflater that ends itself.
struct Inflater {
    z_stream z{};
    bool live = false;

    Inflater() = default;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() {
        if (live) {
            inflateEnd(&z);
        }
    }
};

// The image data of a file as one stream, from a place in one of its IDAT chunks on, read into a
// buffer a piece at a time. With `checked`, each chunk's CRC is checked once its data is read.
class ImageData {
  public:
    ImageData(ChunkReader& in, std::int64_t at, std::uint32_t left, bool checked, std::uint64_t chunkLimit)
        : m_in(in), m_buffer(kInputBytes), m_left(left), m_checked(checked), m_chunkLimit(chunkLimit) {
#ifdef TESSELLON_FUZZING
        m_checked = false; // as the decoder ignores checksums in the fuzz build
#endif
        if (left > chunkLimit) {
            invalid(); // libpng: "chunk data is too large"
        }
        in.seek(at);
        m_crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    }

    // Gives the inflater, whose input is used up, the next piece: throws when the file ends or
    // the next chunk holds no image data ("Not enough image data", as libpng finds it).
    void refill(z_stream& z) {
        while (m_left == 0) {
            std::array<std::uint8_t, 12> tail{}; // this chunk's CRC, the next one's length and type
            if (m_in.read(tail.data(), tail.size()) != tail.size()) {
                endsEarly();
            }
            if (m_checked && be32(tail.data()) != m_crc) {
                invalid();
            }
            if (std::memcmp(tail.data() + 8, "IDAT", 4) != 0) {
                invalid();
            }
            m_left = be32(tail.data() + 4);
            if (m_left > m_chunkLimit) {
                invalid();
            }
            m_crc = crc32(0, tail.data() + 8, 4);
        }
        readPiece(z);
    }

    // After the last row: the rest of the current chunk inflated (so that no damage there goes
    // unseen, whatever a decoder from the top had read of it by then), then its CRC checked.
    void finish(z_stream& z) {
        std::array<std::uint8_t, 4096> discard{};
        bool ended = false;
        for (;;) {
            if (z.avail_in == 0) {
                if (m_left == 0) {
                    break;
                }
                readPiece(z);
            }
            if (ended) {
                z.avail_in = 0; // bytes after the stream's end are ignored, as libpng does
                continue;
            }
            z.next_out = discard.data();
            z.avail_out = static_cast<uInt>(discard.size());
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                invalid();
            }
        }
        std::array<std::uint8_t, 4> crc{};
        if (m_in.read(crc.data(), crc.size()) != crc.size()) {
            endsEarly();
        }
        if (m_checked && be32(crc.data()) != m_crc) {
            invalid();
        }
    }

  private:
    void readPiece(z_stream& z) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(m_left, m_buffer.size()));
        if (m_in.read(m_buffer.data(), n) != n) {
            endsEarly();
        }
        if (m_checked) {
            m_crc = crc32(m_crc, m_buffer.data(), n);
        }
        m_left -= n;
        z.next_in = m_buffer.data();
        z.avail_in = n;
    }

    ChunkReader& m_in;
    std::vector<std::uint8_t> m_buffer;
    std::uint32_t m_left; // bytes of the current chunk not yet in the buffer
    bool m_checked;
    std::uint64_t m_chunkLimit;
    uLong m_crc = 0; // of the current chunk so far
};

// Inflates exactly `n` bytes into `out`: throws when the stream is damaged or ends first.
void inflateExactly(z_stream& z, ImageData& data, std::uint8_t* out, std::size_t n) {
    z.next_out = out;
    while (n > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        z.avail_out = piece;
        while (z.avail_out > 0) {
            if (z.avail_in == 0) {
                data.refill(z);
            }
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result == Z_STREAM_END ? z.avail_out > 0 : result != Z_OK) {
                invalid(); // damaged, or fewer rows than the header says
            }
        }
        n -= piece;
    }
}

} // namespace

PngInflater::PngInflater(ChunkReader& file, PngLayout layout)
    : m_file(file), m_layout(std::move(layout)), m_ring(kRingBytes), m_thread([this] { run(); }) {}

PngInflater::~PngInflater() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::size_t PngInflater::read(std::uint8_t* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_writeAt > m_readAt || m_ended; });
        if (m_writeAt == m_readAt) {
            break; // the end
        }
        const std::size_t at = static_cast<std::size_t>(m_readAt % m_ring.size());
        const std::size_t take =
            std::min({n - done, static_cast<std::size_t>(m_writeAt - m_readAt), m_ring.size() - at});
        std::memcpy(dst + done, m_ring.data() + at, take);
        m_readAt += take;
        done += take;
        lock.unlock();
        m_changed.notify_all();
    }
    return done;
}

std::exception_ptr PngInflater::failure() {
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

bool PngInflater::put(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopping || m_writeAt - m_readAt < m_ring.size(); });
        if (m_stopping) {
            return false;
        }
        const std::size_t at = static_cast<std::size_t>(m_writeAt % m_ring.size());
        const std::size_t room = m_ring.size() - static_cast<std::size_t>(m_writeAt - m_readAt);
        const std::size_t give = std::min({n, room, m_ring.size() - at});
        std::memcpy(m_ring.data() + at, bytes, give);
        m_writeAt += give;
        bytes += give;
        n -= give;
        lock.unlock();
        m_changed.notify_all();
    }
    return true;
}

void PngInflater::run() {
    try {
        static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (!put(kSignature, sizeof kSignature)) {
            return;
        }
        // The chunks before the image data, as they are (the walk saw each one whole).
        std::vector<std::uint8_t> piece(kInputBytes);
        m_file.seek(8);
        for (std::int64_t left = m_layout.headEnd - 8; left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, std::ssize(piece)));
            if (m_file.read(piece.data(), n) != n) {
                endsEarly();
            }
            if (!put(piece.data(), n)) {
                return;
            }
            left -= static_cast<std::int64_t>(n);
        }

        Inflater inflater;
        if (inflateInit2(&inflater.z, 0) != Z_OK) { // the window the stream's header states, as libpng
            throw std::bad_alloc();
        }
        inflater.live = true;
#ifdef TESSELLON_FUZZING
        inflateValidate(&inflater.z, 0);
#endif
        ImageData data(m_file, m_layout.imageDataAt, m_layout.imageDataLength, true, m_layout.imageChunkLimit);
        // Each block an IDAT chunk of its own: its length and type, the zlib header before the
        // first, the block's header, its bytes, the Adler-32 after the last, the CRC.
        std::vector<std::uint8_t> block(8 + 2 + 5 + kStoredBlockBytes + 4 + 4);
        std::int64_t left = m_layout.rawBytes;
        for (bool first = true; left > 0; first = false) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kStoredBlockBytes));
            std::uint8_t* p = block.data() + 8;
            if (first) {
                *p++ = 0x78;
                *p++ = 0x01;
            }
            const bool last = left == static_cast<std::int64_t>(n);
            *p++ = last ? 1 : 0;
            p[0] = static_cast<std::uint8_t>(n);
            p[1] = static_cast<std::uint8_t>(n >> 8);
            p[2] = static_cast<std::uint8_t>(~n);
            p[3] = static_cast<std::uint8_t>(~n >> 8);
            p += 4;
            inflateExactly(inflater.z, data, p, n);
            p += n;
            left -= static_cast<std::int64_t>(n);
            if (last) {
                data.finish(inflater.z); // before the last rows go
                // The Adler-32 of the rows, which inflate kept (the file's own, once checked).
                putBe32(p, static_cast<std::uint32_t>(inflater.z.adler));
                p += 4;
            }
            std::memcpy(block.data() + 4, "IDAT", 4);
            const std::size_t size = static_cast<std::size_t>(p - block.data()) + 4;
            putBe32(block.data(), static_cast<std::uint32_t>(size - 12));
            putBe32(p, static_cast<std::uint32_t>(crc32(0, block.data() + 4, static_cast<uInt>(size - 8))));
            if (!put(block.data(), size)) {
                return;
            }
        }
        static constexpr std::uint8_t kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        put(kEnd, sizeof kEnd);
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

} // namespace tessellon::platform
