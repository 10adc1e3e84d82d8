// A PNG file's rows from the bottom up (PngCodec.h): the image data gone through once from the
// top to note where segments of rows start, then each segment inflated again from its note and
// decoded by libpng from a PNG of its own.
//
// A note holds a copy of the inflater's whole state before the segment's first row (inflateCopy:
// its window and its place in a block, so any row can start a segment), where the next byte of
// image data lies in the file and how much of its IDAT chunk is left from there, and the row above
// the segment unfiltered (the Up, Average and Paeth filters of the segment's first row refer to
// it). A segment's own PNG is the file's header with the segment's height plus one, the file's
// PLTE and tRNS chunks (the only ones besides the header that change a decoded value; the others
// are skipped unread by PngReader), and one IDAT: a zlib stream of stored blocks holding the row
// above (filter None) and the segment's filtered rows as inflated. libpng then unfilters and
// transforms those rows exactly as in a decode of the whole file.

#include "platform/io/PngCodec.h"

#include "engine/Error.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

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

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

int channelsOf(int colourType) {
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1; // grey, palette
    }
}

// The bytes of image data given to the inflater at a time.
constexpr std::size_t kInputBytes = std::size_t{64} << 10;
constexpr std::size_t kStoredBlockBytes = 65535;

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
    void copyOf(const Inflater& from) {
        if (inflateCopy(&z, const_cast<z_stream*>(&from.z)) != Z_OK) { // zlib only reads `from`
            throw std::bad_alloc();
        }
        live = true;
    }
};

// The image data of a file as one stream, from a place in one of its IDAT chunks on, read into a
// buffer a piece at a time. With `checked`, each chunk's CRC is checked once its data is read.
class ImageData {
  public:
    ImageData(ChunkReader& in, std::int64_t at, std::uint32_t left, bool checked)
        : m_in(in), m_buffer(kInputBytes), m_pieceEnd(at), m_left(left), m_checked(checked) {
#ifdef TESSELLON_FUZZING
        m_checked = false; // as the decoder ignores checksums in the fuzz build
#endif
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

    // Where the inflater's next byte of input lies in the file, and how much of its chunk is left
    // from there.
    std::int64_t offsetOf(const z_stream& z) const {
        return m_pieceEnd - z.avail_in;
    }
    std::uint32_t leftOf(const z_stream& z) const {
        return m_left + z.avail_in;
    }

  private:
    void readPiece(z_stream& z) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(m_left, m_buffer.size()));
        if (m_in.read(m_buffer.data(), n) != n) {
            endsEarly();
        }
        m_pieceEnd = m_in.position();
        if (m_checked) {
            m_crc = crc32(m_crc, m_buffer.data(), n);
        }
        m_left -= n;
        z.next_in = m_buffer.data();
        z.avail_in = n;
    }

    ChunkReader& m_in;
    std::vector<std::uint8_t> m_buffer;
    std::int64_t m_pieceEnd; // the file offset after the last piece read
    std::uint32_t m_left;    // bytes of the current chunk not yet in the buffer
    bool m_checked;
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

// Unfilters a row: `in` is the filter byte and n filtered bytes, `above` the row above unfiltered
// (zeros above the first), `bpp` the bytes of a pixel (at least 1).
void unfilter(const std::uint8_t* in, const std::uint8_t* above, std::uint8_t* out, std::size_t n, std::size_t bpp) {
    const std::uint8_t* row = in + 1;
    const std::size_t lead = std::min(bpp, n);
    switch (in[0]) {
    case 0:
        std::memcpy(out, row, n);
        break;
    case 1:
        std::memcpy(out, row, lead);
        for (std::size_t i = lead; i < n; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] + out[i - bpp]);
        }
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] + above[i]);
        }
        break;
    case 3:
        for (std::size_t i = 0; i < lead; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] + (above[i] >> 1));
        }
        for (std::size_t i = lead; i < n; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] + ((out[i - bpp] + above[i]) >> 1));
        }
        break;
    case 4:
        for (std::size_t i = 0; i < lead; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] + above[i]);
        }
        for (std::size_t i = lead; i < n; ++i) {
            const int a = out[i - bpp];
            const int b = above[i];
            const int c = above[i - bpp];
            const int pa = std::abs(b - c);
            const int pb = std::abs(a - c);
            const int pc = std::abs(a + b - 2 * c);
            out[i] = static_cast<std::uint8_t>(row[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
        break;
    default:
        invalid(); // no such filter
    }
}

// Where a segment starts.
struct Note {
    std::int32_t row = 0;            // the segment's first
    Inflater inflater;               // before that row
    std::int64_t at = 0;             // the file offset of the next byte of image data
    std::uint32_t left = 0;          // the bytes of its IDAT chunk from there
    std::vector<std::uint8_t> above; // the row above, unfiltered (none for the first segment)
};

// A segment's rows from the top, decoded; or why they could not be.
struct Decoded {
    std::int32_t first = 0;
    std::int32_t count = 0;
    std::vector<engine::TColor> colours;
    std::vector<std::uint16_t> levels;
    std::vector<bool> colourRows; // levels: whether each row had a pixel that was not a grey
    std::exception_ptr failure;
};

// What the first pass leaves: the notes and what every segment's own PNG shares. Read only once
// made, by every thread that decodes.
struct Notes {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::int32_t segmentRows = 1;
    std::size_t rowBytes = 0; // of the file's rows, without the filter byte
    std::size_t pixelBytes = 1;
    std::vector<std::unique_ptr<Note>> notes;
    std::vector<std::uint8_t> colourChunks; // the file's PLTE and tRNS chunks, whole

    std::int32_t segments() const { return static_cast<std::int32_t>(notes.size()); }
    std::int32_t endOf(std::int32_t segment) const {
        return segment + 1 < segments() ? notes[static_cast<std::size_t>(segment) + 1]->row : height;
    }
    // The segment that holds row y from the top.
    std::int32_t segmentOf(std::int32_t y) const {
        const auto after =
            std::upper_bound(notes.begin(), notes.end(), y, [](std::int32_t row, const std::unique_ptr<Note>& n) {
                return row < n->row;
            });
        return static_cast<std::int32_t>(after - notes.begin()) - 1;
    }
};

// A note of the inflater's state where it stands, for a segment from row y.
std::unique_ptr<Note> noteOf(const Inflater& inflater, const ImageData& data, std::int32_t y) {
    auto note = std::make_unique<Note>();
    note->row = y;
    note->inflater.copyOf(inflater);
    note->at = data.offsetOf(inflater.z);
    note->left = data.leftOf(inflater.z);
    return note;
}

// The first pass: the image data inflated from the top, a note before every segmentRows rows. The
// rows are unfiltered on a thread of its own, a segment behind the inflating, for the row above
// each segment (unfiltering a row of few bytes a pixel costs two thirds of inflating it: in turn,
// the two would take nearly twice as long).
void takeNotes(Notes& x, ChunkReader& in, std::int64_t at, std::uint32_t length) {
    Inflater inflater;
    if (inflateInit2(&inflater.z, 0) != Z_OK) { // the window the stream's header states, as libpng
        throw std::bad_alloc();
    }
    inflater.live = true;
#ifdef TESSELLON_FUZZING
    inflateValidate(&inflater.z, 0);
#endif
    ImageData data(in, at, length, true);

    // Segments' filtered rows, handed from the inflating to the unfiltering and back.
    const std::size_t filteredRow = x.rowBytes + 1;
    const std::int32_t segments = (x.height + x.segmentRows - 1) / x.segmentRows;
    constexpr std::size_t kBuffers = 3;
    std::vector<std::vector<std::uint8_t>> buffers(kBuffers);
    std::vector<std::vector<std::uint8_t>> aboves(static_cast<std::size_t>(segments));
    std::mutex mutex;
    std::condition_variable changed;
    std::int32_t inflated = 0;   // segments inflated
    std::int32_t unfiltered = 0; // segments unfiltered
    bool stopping = false;
    std::exception_ptr failure;
    std::jthread unfiltering([&] {
        try {
            std::vector<std::uint8_t> above(x.rowBytes, 0);
            std::vector<std::uint8_t> row(x.rowBytes);
            for (std::int32_t k = 0; k < segments; ++k) {
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stopping || inflated > k; });
                    if (stopping && inflated <= k) {
                        return;
                    }
                }
                if (k > 0) {
                    aboves[static_cast<std::size_t>(k)] = above;
                }
                const std::vector<std::uint8_t>& rows = buffers[static_cast<std::size_t>(k) % kBuffers];
                const std::size_t count = rows.size() / filteredRow;
                for (std::size_t r = 0; r < count; ++r) {
                    unfilter(rows.data() + r * filteredRow, above.data(), row.data(), x.rowBytes, x.pixelBytes);
                    std::swap(row, above);
                }
                {
                    const std::lock_guard lock(mutex);
                    unfiltered = k + 1;
                }
                changed.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            failure = std::current_exception();
            unfiltered = segments; // nothing more waits for it
        }
        changed.notify_all();
    });
    // Stops the unfiltering however this pass ends.
    struct Stop {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stopping;
        std::jthread& thread;
        ~Stop() {
            {
                const std::lock_guard lock(mutex);
                stopping = true;
            }
            changed.notify_all();
            thread.join();
        }
    } stop{mutex, changed, stopping, unfiltering};

    for (std::int32_t k = 0; k < segments; ++k) {
        const std::int32_t first = k * x.segmentRows;
        const std::int32_t count = std::min(x.segmentRows, x.height - first);
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return unfiltered + static_cast<std::int32_t>(kBuffers) > k; });
            if (failure) {
                std::rethrow_exception(failure);
            }
        }
        x.notes.push_back(noteOf(inflater, data, first));
        std::vector<std::uint8_t>& rows = buffers[static_cast<std::size_t>(k) % kBuffers];
        rows.resize(static_cast<std::size_t>(count) * filteredRow);
        for (std::int32_t r = 0; r < count; ++r) {
            std::uint8_t* into = rows.data() + static_cast<std::size_t>(r) * filteredRow;
            inflateExactly(inflater.z, data, into, filteredRow);
            if (into[0] > 4) {
                invalid(); // no such filter
            }
        }
        {
            const std::lock_guard lock(mutex);
            inflated = k + 1;
        }
        changed.notify_all();
    }
    data.finish(inflater.z);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return unfiltered == segments; });
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    for (std::int32_t k = 1; k < segments; ++k) {
        x.notes[static_cast<std::size_t>(k)]->above = std::move(aboves[static_cast<std::size_t>(k)]);
    }
}

// A decoding thread's own input and buffers, kept from segment to segment.
struct SegmentDecoder {
    explicit SegmentDecoder(const ChunkReader& file) : in(file.sameInput()) {}

    ChunkReader in;
    std::vector<std::uint8_t> payload; // the row above, then the segment's filtered rows
    std::vector<std::uint8_t> file;    // the segment's own PNG
};

} // namespace

// The notes, and the threads that decode the segments from the bottom one up, a few ahead of the
// reads, each into a slot of its own.
struct PngRowsFromBottom::Index {
    Notes notes;
    PngRowReader::Rows kind = PngRowReader::Rows::Colours;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Decoded>> waiting; // by segment; filled by the threads, taken by the reads
    std::int32_t nextToDecode = 0;                 // counted from the bottom segment
    std::int32_t taken = 0;                        // segments the reads have taken, from the bottom
    std::int32_t ahead = 1;                        // segments decoded and not yet taken, at most
    bool stopping = false;
    std::vector<std::jthread> threads; // last: joined before the rest goes

    Decoded current; // the segment the reads are in
    std::int32_t currentSegment = -1;

    ~Index() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        threads.clear();
    }

    // Inflates segment `segment` again from its note and decodes its rows into `out`.
    static void decode(SegmentDecoder& d, const Notes& x, std::int32_t segment, PngRowReader::Rows kind, Decoded& out);

    void work(const ChunkReader& file) {
        SegmentDecoder decoder(file);
        for (;;) {
            std::int32_t k = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(
                    lock, [&] { return stopping || nextToDecode >= notes.segments() || nextToDecode < taken + ahead; });
                if (stopping || nextToDecode >= notes.segments()) {
                    return;
                }
                k = nextToDecode++;
            }
            auto decoded = std::make_unique<Decoded>();
            const std::int32_t segment = notes.segments() - 1 - k;
            try {
                decode(decoder, notes, segment, kind, *decoded);
            } catch (...) {
                decoded->failure = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                waiting[static_cast<std::size_t>(segment)] = std::move(decoded);
            }
            changed.notify_all();
        }
    }

    // The reads: segment `segment`, the one after the last taken (from the bottom), once decoded.
    void take(std::int32_t segment) {
        std::unique_ptr<Decoded> decoded;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return waiting[static_cast<std::size_t>(segment)] != nullptr; });
            decoded = std::move(waiting[static_cast<std::size_t>(segment)]);
            ++taken;
        }
        changed.notify_all();
        if (decoded->failure) {
            std::rethrow_exception(decoded->failure);
        }
        current = std::move(*decoded);
        currentSegment = segment;
    }
};

void PngRowsFromBottom::Index::decode(
    SegmentDecoder& d, const Notes& x, std::int32_t segment, PngRowReader::Rows kind, Decoded& out) {
    std::vector<std::uint8_t>& payload = d.payload;
    ChunkReader& in = d.in;
    const Note& note = *x.notes[static_cast<std::size_t>(segment)];
    const std::int32_t w = x.width;
    out.first = note.row;
    out.count = x.endOf(segment) - note.row;
    const bool above = !note.above.empty();

    // The row above when the first needs it, and the segment's rows, filtered, as one stream of
    // stored blocks.
    const std::size_t filteredRow = x.rowBytes + 1;
    const std::size_t prefix = above ? filteredRow : 0;
    payload.resize(prefix + static_cast<std::size_t>(out.count) * filteredRow);
    if (above) {
        payload[0] = 0; // filter None
        std::memcpy(payload.data() + 1, note.above.data(), x.rowBytes);
    }
    const std::size_t from = prefix;
    {
        Inflater inflater;
        inflater.copyOf(note.inflater);
        inflater.z.next_in = nullptr; // the copy's input was the first pass's: start from note.at
        inflater.z.avail_in = 0;
        inflateValidate(&inflater.z, 0); // its checksum was checked in the first pass
        ImageData data(in, note.at, note.left, false);
        inflateExactly(inflater.z, data, payload.data() + from, payload.size() - from);
    }
    const std::size_t blocks = std::max<std::size_t>(1, (payload.size() + kStoredBlockBytes - 1) / kStoredBlockBytes);
    const std::size_t streamBytes = 2 + 5 * blocks + payload.size() + 4;
    if (streamBytes > 0x7FFFFFFFu) {
        invalid(); // never: a segment holds far less than a chunk can
    }
    std::vector<std::uint8_t>& f = d.file;
    f.clear();
    f.reserve(8 + 25 + x.colourChunks.size() + 12 + streamBytes + 12);
    f.insert(f.end(), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    putBe32(f, 13);
    const std::size_t ihdr = f.size();
    f.insert(f.end(), {'I', 'H', 'D', 'R'});
    putBe32(f, static_cast<std::uint32_t>(w));
    putBe32(f, static_cast<std::uint32_t>(out.count + (above ? 1 : 0)));
    f.insert(f.end(), {static_cast<std::uint8_t>(x.bitDepth), static_cast<std::uint8_t>(x.colourType), 0, 0, 0});
    putBe32(f, static_cast<std::uint32_t>(crc32(0, f.data() + ihdr, 17)));
    f.insert(f.end(), x.colourChunks.begin(), x.colourChunks.end());
    putBe32(f, static_cast<std::uint32_t>(streamBytes));
    f.insert(f.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    for (std::size_t from = 0, b = 0; b < blocks; ++b, from += kStoredBlockBytes) {
        const auto n = static_cast<std::uint16_t>(std::min(kStoredBlockBytes, payload.size() - from));
        f.insert(f.end(),
                 {static_cast<std::uint8_t>(b + 1 == blocks ? 1 : 0),
                  static_cast<std::uint8_t>(n),
                  static_cast<std::uint8_t>(n >> 8),
                  static_cast<std::uint8_t>(~n),
                  static_cast<std::uint8_t>(~n >> 8)});
        f.insert(f.end(),
                 payload.begin() + static_cast<std::ptrdiff_t>(from),
                 payload.begin() + static_cast<std::ptrdiff_t>(from + n));
    }
    // Neither the Adler-32 nor the CRC is checked (the data was checked as it was read): zeros.
    f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    f.insert(f.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});

    ChunkReader segmentIn(std::span<const std::uint8_t>(f.data(), f.size()));
    PngReader segmentHeader(segmentIn);
    PngRowReader rows(segmentHeader, kind, false);
    const std::size_t pixels = static_cast<std::size_t>(std::max(out.count, 1)) * static_cast<std::size_t>(w);
    if (kind == PngRowReader::Rows::Colours) {
        out.colours.resize(pixels);
        if (above) {
            rows.readColours(out.colours.data(), w, 1); // the row above, dropped
        }
        rows.readColours(out.colours.data(), w, out.count);
    } else {
        out.levels.resize(pixels);
        out.colourRows.assign(static_cast<std::size_t>(out.count), false);
        if (above) {
            rows.readGreyLevels(out.levels.data(), w, 1);
        }
        for (std::int32_t r = 0; r < out.count; ++r) {
            out.colourRows[static_cast<std::size_t>(r)] = rows.readGreyLevels(
                out.levels.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(w), w, 1);
        }
    }
}

PngRowsFromBottom::PngRowsFromBottom(PngReader& header,
                                     PngRowReader::Rows rows,
                                     std::size_t segmentBytes,
                                     unsigned threads)
    : m_header(header), m_rows(rows), m_segmentBytes(std::max<std::size_t>(segmentBytes, 1)), m_threads(threads) {
    if (header.interlaced()) {
        throw std::logic_error("an interlaced PNG is read whole");
    }
    if (m_threads == 0) {
        m_threads = std::clamp(std::thread::hardware_concurrency() / 4, 1u, kMaxThreads);
    }
}

PngRowsFromBottom::~PngRowsFromBottom() = default;

int PngRowsFromBottom::greyBits() const {
    return m_rows == PngRowReader::Rows::GreyLevels && m_header.sixteenBit() ? 16 : 8;
}

void PngRowsFromBottom::index() {
    const std::int32_t w = width();
    const std::int32_t h = height();
    // The header chunks as a decode reads them, checked by libpng (a damaged palette fails here as
    // there), and the transformations set up; then the image data from the top.
    { const PngRowReader check(m_header, m_rows); }
    auto index = std::make_unique<Index>();
    index->kind = m_rows;
    Notes& x = index->notes;
    x.width = w;
    x.height = h;
    x.bitDepth = m_header.m_bitDepth;
    x.colourType = m_header.m_colourType;
    const int bits = channelsOf(x.colourType) * x.bitDepth;
    x.rowBytes = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 7) / 8;
    x.pixelBytes = static_cast<std::size_t>(std::max(1, bits / 8));
    const std::size_t decodedRow =
        static_cast<std::size_t>(w) * (m_rows == PngRowReader::Rows::Colours ? sizeof(engine::TColor) : 2);
    const auto rowsForBytes = static_cast<std::int32_t>(
        std::min<std::size_t>((m_segmentBytes + decodedRow - 1) / decodedRow, static_cast<std::size_t>(h)));
    x.segmentRows = std::max({rowsForBytes, (h + kMaxSegments - 1) / kMaxSegments, 1});

    ChunkReader& in = m_header.m_in;
    for (const auto& [at, length] : m_header.m_colourChunks) {
        in.seek(at);
        const std::size_t size = std::size_t{length} + 12;
        const std::size_t from = x.colourChunks.size();
        x.colourChunks.resize(from + size);
        if (in.read(x.colourChunks.data() + from, size) != size) {
            endsEarly();
        }
    }

    takeNotes(x, in, m_header.m_imageDataAt, m_header.m_imageDataLength);

    // The segments from the bottom one up, decoded by threads of their own a few ahead.
    Index& i = *index;
    i.waiting.resize(static_cast<std::size_t>(x.segments()));
    const auto threads = static_cast<std::int32_t>(std::min<unsigned>(m_threads, static_cast<unsigned>(x.segments())));
    i.ahead = threads + 1;
    for (std::int32_t t = 0; t < threads; ++t) {
        i.threads.emplace_back([&i, &in] { i.work(in); });
    }
    m_index = std::move(index);
}

const void* PngRowsFromBottom::rowFromBottom(std::int32_t rowFromBottom) {
    if (!m_index) {
        index();
    }
    Index& x = *m_index;
    const std::int32_t fromTop = height() - 1 - rowFromBottom;
    if (x.currentSegment < 0 || fromTop < x.current.first) {
        const std::int32_t segment = x.notes.segmentOf(fromTop);
        x.currentSegment = -1;
        x.take(segment);
    }
    const auto r = static_cast<std::size_t>(fromTop - x.current.first);
    m_rowHadColour = m_rows == PngRowReader::Rows::GreyLevels && x.current.colourRows[r];
    const std::size_t at = r * static_cast<std::size_t>(width());
    return m_rows == PngRowReader::Rows::Colours ? static_cast<const void*>(x.current.colours.data() + at)
                                                 : static_cast<const void*>(x.current.levels.data() + at);
}

void PngRowsFromBottom::readColours(engine::TColor* first, std::ptrdiff_t stride, std::int32_t count) {
    if (m_rows != PngRowReader::Rows::Colours) {
        throw std::logic_error("a PNG row reader made for grey levels");
    }
    if (count < 0 || count > rowsLeft()) {
        throw std::logic_error("more PNG rows than the picture has");
    }
    if (m_broken) {
        invalid();
    }
    m_broken = true; // until the rows are in
    const std::size_t w = static_cast<std::size_t>(width());
    for (std::int32_t i = 0; i < count; ++i) {
        const auto* row = static_cast<const engine::TColor*>(rowFromBottom(m_rowsRead + i));
        std::copy(row, row + w, first + i * stride);
    }
    m_rowsRead += count;
    m_broken = false;
}

bool PngRowsFromBottom::readGreyLevels(std::uint16_t* first, std::ptrdiff_t stride, std::int32_t count) {
    if (m_rows != PngRowReader::Rows::GreyLevels) {
        throw std::logic_error("a PNG row reader made for colours");
    }
    if (count < 0 || count > rowsLeft()) {
        throw std::logic_error("more PNG rows than the picture has");
    }
    if (m_broken) {
        invalid();
    }
    m_broken = true;
    const std::size_t w = static_cast<std::size_t>(width());
    bool colour = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto* row = static_cast<const std::uint16_t*>(rowFromBottom(m_rowsRead + i));
        std::copy(row, row + w, first + i * stride);
        colour |= m_rowHadColour;
    }
    m_rowsRead += count;
    m_broken = false;
    return colour;
}

} // namespace tessellon::platform
