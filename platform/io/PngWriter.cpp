// PNG files written on every core.
//
// The file, all numbers big-endian:
//   signature   89 50 4E 47 0D 0A 1A 0A
//   IHDR        width, height, bit depth 8, colour type 2 (RGB), compression 0, filter 0, no interlace
//   IDAT ...    one zlib stream: a 2-byte header, raw deflate data, the Adler-32 of what it holds
//   IEND
// What the stream holds is the picture's rows from the top, each a filter byte and the row's R, G, B
// bytes filtered by it (None, Sub, Up, Average, Paeth: the PNG's five filters on 3-byte pixels).
//
// Parallel compression, as parallel gzip tools do it: the rows are cut into bands of about
// kBandBytes of filtered data (the number of rows a band holds depends on the width only, so the
// file is the same whatever the threads). Each band is filtered and deflated on its own, its
// deflater primed with the last 32 KiB of the stream before it (the window deflate can refer back
// to, so the band loses almost nothing against one deflater for the whole picture), and ended on a
// byte boundary with a sync flush (an empty stored block), the last one with the final block; the
// pieces then follow each other into one valid stream. Each band's Adler-32 and the CRC of its
// bytes are combined in order (zlib's adler32_combine, crc32_combine), and each band becomes one
// IDAT chunk. A band's dictionary is the filtered tail of the rows before it, which its thread
// filters again from the pixels (a filter depends on a row and the one above it only), so no band
// waits for another: 32 KiB of extra filtering against a quarter of a megabyte.
//
// The filter of a row. A row of at most 256 colours (a stereogram's dots, a drawing, a screenshot;
// judged on a sample of its pixels) takes whichever of None, Sub and Up leaves the fewest distinct
// bytes: None on dots, whose exact repeats are what deflate finds and whose byte values any filter
// multiplies (four colours give four pixels, but sixteen differences), Up below a row like it, Sub
// on a gradient. Any other row takes the filter of the five whose bytes, read as signed, sum to the
// least in magnitude (libpng's choice, good on photographs). Stereograms come out 1 to 12 % smaller
// than with libpng's choice everywhere, drawings a fifth, photographs the same. The filters run in
// loops of their own, on vectors.
//
// The threads: the caller's thread feeds bands and writes the finished ones in order, workers filter
// and compress them. At most kBandsPerThread bands per worker are in flight (bands copied from rows:
// one per worker and kCopiedBandsBeyondWorkers more), so memory stays flat.

#include "platform/io/PngWriter.h"

#include "engine/Error.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessellon::platform {

namespace {

using engine::TColor;

// A band's filtered bytes: large enough that the tree of each deflate block and the flush cost
// little (under 1 % against one stream for the whole picture), small enough that a 1024-pixel-wide
// picture still gives its threads several bands.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;
// deflate's window: what a band's dictionary holds at most.
constexpr std::size_t kWindowBytes = std::size_t{32} << 10;
// Bands in flight (queued, compressing, or done and waiting for those before them) per worker.
constexpr std::size_t kBandsPerThread = 2;
// Bands copied from rows in flight beyond one per worker.
constexpr std::size_t kCopiedBandsBeyondWorkers = 2;
// The first size of a worker's buffer for a band's deflated bytes.
constexpr std::size_t kFirstDeflatedBytes = std::size_t{64} << 10;
// The filtered bytes deflated at a time.
constexpr std::size_t kPieceBytes = std::size_t{32} << 10;
// The default level searches at most 80 links of a hash chain for a match where zlib's level 6
// searches 128 (its other parameters as zlib's): a stereogram's rows are matched almost as well
// (its file 0.7 % larger at K = 4, 1.5 % at K = 1, the same in sixteen colours) in a fifth less
// time, and deflating is most of a run into PNG once the rows render on every core.
constexpr int kTunedLevel = 6;
constexpr int kGoodLength = 8;
constexpr int kMaxLazy = 16;
constexpr int kNiceLength = 128;
constexpr int kMaxChain = 80;
// A row of at most this many colours (in a sample of its pixels) is filtered as a drawing's.
constexpr int kFewColours = 256;
constexpr std::size_t kColourSampleStep = 4;
constexpr int kBytesPerPixel = 3;

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void putBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// zlib's two header bytes: deflate with a 32 KiB window, no dictionary, and the level class zlib
// itself would state for the level.
std::array<std::uint8_t, 2> zlibHeader(int level) {
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (levelClass << 6);
    header += 31 - header % 31;
    return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

// Whether the row (R, G, B triples) holds at most kFewColours colours, judged on every
// kColourSampleStep-th pixel (a photograph's row shows hundreds of colours in any sample, a row of
// dots a handful): counted in a small open table, stopping at the first colour beyond.
bool fewColours(const std::uint8_t* row, std::size_t pixels) {
    constexpr std::size_t kSlots = 1024; // four times the colours counted: short probes
    std::array<std::uint32_t, kSlots> slots{};
    int count = 0;
    for (std::size_t x = 0; x < pixels; x += kColourSampleStep) {
        const std::uint8_t* p = row + kBytesPerPixel * x;
        // One more than the colour, so that 0 marks an empty slot.
        const std::uint32_t key = (std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16)) + 1;
        std::size_t slot = (key * 0x9E3779B1u) >> 22;
        while (slots[slot] != 0 && slots[slot] != key) {
            slot = (slot + 1) % kSlots;
        }
        if (slots[slot] == 0) {
            if (++count > kFewColours) {
                return false;
            }
            slots[slot] = key;
        }
    }
    return true;
}

// How many distinct values the n bytes hold; once a block of them shows `enough`, that many.
std::size_t distinctBytes(const std::uint8_t* bytes, std::size_t n, std::size_t enough) {
    constexpr std::size_t kBlock = 512;
    std::array<std::uint8_t, 256> seen{};
    std::size_t count = 0;
    for (std::size_t from = 0; from < n && count < enough; from += kBlock) {
        const std::size_t to = std::min(n, from + kBlock);
        for (std::size_t i = from; i < to; ++i) {
            seen[bytes[i]] = 1; // stores only: no branch, no dependency between bytes
        }
        count = 0;
        for (const std::uint8_t s : seen) {
            count += s;
        }
    }
    return count;
}

// The sum of the bytes' magnitudes, read as signed: libpng's measure of a filtered row.
unsigned long magnitudeSum(const std::uint8_t* bytes, std::size_t n) {
    unsigned long sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t v = bytes[i];
        sum += v < 128 ? v : static_cast<std::uint8_t>(-v);
    }
    return sum;
}

// The five filters, each in a loop of its own so that the compiler can run it on vectors: the
// byte of the row, `a` the one a pixel to the left, `b` the one above, `c` above and to the left
// (zeros outside the picture).
void subFilter(const std::uint8_t* row, std::size_t n, std::uint8_t* out) {
    const std::size_t lead = std::min<std::size_t>(kBytesPerPixel, n);
    std::memcpy(out, row, lead);
    for (std::size_t i = lead; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - row[i - kBytesPerPixel]);
    }
}

void upFilter(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - up[i]);
    }
}

void averageFilter(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::uint8_t* out) {
    const std::size_t lead = std::min<std::size_t>(kBytesPerPixel, n);
    for (std::size_t i = 0; i < lead; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - (up[i] >> 1));
    }
    for (std::size_t i = lead; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - kBytesPerPixel] + up[i]) >> 1));
    }
}

void paethFilter(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::uint8_t* out) {
    const std::size_t lead = std::min<std::size_t>(kBytesPerPixel, n);
    for (std::size_t i = 0; i < lead; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - up[i]); // a = c = 0: the predictor is b
    }
    for (std::size_t i = lead; i < n; ++i) {
        const int a = row[i - kBytesPerPixel];
        const int b = up[i];
        const int c = up[i - kBytesPerPixel];
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        out[i] = static_cast<std::uint8_t>(row[i] - predictor);
    }
}

// Filters one row: `row` and the row above it (`up`, zeros above the first row), `n` bytes each,
// into out[0] (the filter) and out[1 .. n]. `scratch` holds 4 * n bytes for the candidates.
void filterRow(
    const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::uint8_t* out, std::uint8_t* scratch) {
    std::uint8_t* candidates[5] = {nullptr, scratch, scratch + n, scratch + 2 * n, scratch + 3 * n};
    const std::uint8_t* chosen = row;
    int filter = 0;
    subFilter(row, n, candidates[1]);
    upFilter(row, up, n, candidates[2]);
    if (fewColours(row, n / kBytesPerPixel)) {
        // The fewest distinct bytes, among None, Sub and Up (Average and Paeth only blur the few
        // values further): repeats kept (None on dots), flat areas made zeros (Up under a row
        // like it), a gradient made a constant (Sub).
        std::size_t best = distinctBytes(row, n, 257);
        for (int f = 1; f <= 2; ++f) {
            const std::size_t count = distinctBytes(candidates[f], n, best);
            if (count < best) {
                best = count;
                filter = f;
                chosen = candidates[f];
            }
        }
    } else {
        averageFilter(row, up, n, candidates[3]);
        paethFilter(row, up, n, candidates[4]);
        unsigned long best = magnitudeSum(row, n);
        for (int f = 1; f < 5; ++f) {
            const unsigned long sum = magnitudeSum(candidates[f], n);
            if (sum < best) {
                best = sum;
                filter = f;
                chosen = candidates[f];
            }
        }
    }
    out[0] = static_cast<std::uint8_t>(filter);
    std::memcpy(out + 1, chosen, n);
}

// One band: the rows first .. first + rows - 1, and what its worker made of them.
struct Band {
    // The pixels of rows baseRow ...: row y at base + (y - baseRow) * stride. Either the band's own
    // copy (which then starts with the rows before it that its dictionary needs) or the caller's.
    std::vector<TColor> copy;
    const TColor* base = nullptr;
    std::ptrdiff_t stride = 0;
    std::int64_t baseRow = 0;
    std::int64_t first = 0;
    std::int32_t rows = 0;
    bool last = false;

    // Filled in by the worker.
    std::vector<std::uint8_t> deflated;
    uLong adler = 1; // of the band's filtered bytes
    uLong crc = 0;   // of `deflated`
    std::size_t filteredBytes = 0;
    std::exception_ptr failure;
    bool done = false; // guarded by the writer's mutex

    const TColor* row(std::int64_t y) const { return base + static_cast<std::ptrdiff_t>(y - baseRow) * stride; }
};

// A worker's deflater and buffers, kept from band to band.
class Compressor {
  public:
    Compressor(int level, std::size_t rowBytes) : m_level(level), m_rowBytes(rowBytes) {
        // Raw deflate (the writer frames the stream), a 32 KiB window, zlib's default memory, and
        // the strategy libpng uses for filtered rows (on stereograms it is smaller for both kinds).
        if (deflateInit2(&m_z, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
            throw std::bad_alloc();
        }
        m_up.resize(rowBytes + 1);
        m_current.resize(rowBytes + 1);
        m_scratch.resize(4 * rowBytes);
    }
    ~Compressor() { deflateEnd(&m_z); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Filters and deflates the band; `contextRows` rows before it give its dictionary. The band's
    // rows are filtered and deflated a piece at a time (deflate's output does not depend on how its
    // input is cut), so a worker holds a piece of them, not the band.
    void compress(Band& band, std::int64_t contextRows) {
        const std::size_t filteredRow = m_rowBytes + 1;
        const std::int64_t from = band.first - contextRows;
        if (from > 0) {
            rgbOf(band.row(from - 1), m_up.data());
        } else {
            std::fill(m_up.begin(), m_up.end(), std::uint8_t{0});
        }
        m_filtered.resize(static_cast<std::size_t>(contextRows) * filteredRow);
        filterRows(band, from, contextRows, m_filtered.data());
        const std::size_t dictionary = std::min(m_filtered.size(), kWindowBytes);
        check(deflateReset(&m_z)); // which sets the level's search parameters again
        if (m_level == kTunedLevel) {
            check(deflateTune(&m_z, kGoodLength, kMaxLazy, kNiceLength, kMaxChain));
        }
        if (dictionary > 0) {
            check(deflateSetDictionary(
                &m_z, m_filtered.data() + m_filtered.size() - dictionary, static_cast<uInt>(dictionary)));
        }

        band.filteredBytes = static_cast<std::size_t>(band.rows) * filteredRow;
        // Into the worker's buffer, then copied out at its size: a band waiting to be written
        // holds only its compressed bytes. The buffer starts at a fraction of the band (filtered
        // rows of few colours deflate to a tenth or less) and doubles while it is too small.
        m_deflated.resize(
            std::max(m_deflated.size(), std::min(kFirstDeflatedBytes, deflateBound(&m_z, band.filteredBytes) + 64)));
        m_produced = 0;
        band.adler = adler32(0, nullptr, 0);
        const std::int64_t pieceRows = std::max<std::int64_t>(1, static_cast<std::int64_t>(kPieceBytes / filteredRow));
        m_piece.resize(static_cast<std::size_t>(std::min<std::int64_t>(pieceRows, band.rows)) * filteredRow);
        const std::int64_t end = band.first + band.rows;
        for (std::int64_t y = band.first; y < end;) {
            const std::int64_t rows = std::min(pieceRows, end - y);
            filterRows(band, y, rows, m_piece.data());
            const std::size_t bytes = static_cast<std::size_t>(rows) * filteredRow;
            band.adler = adler32(band.adler, m_piece.data(), static_cast<uInt>(bytes));
            y += rows;
            deflatePiece(m_piece.data(), bytes, y < end ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_SYNC_FLUSH);
        }
        band.deflated.assign(m_deflated.begin(), m_deflated.begin() + static_cast<std::ptrdiff_t>(m_produced));
        band.crc = crc32(0, band.deflated.data(), static_cast<uInt>(band.deflated.size()));
    }

  private:
    static void check(int result) {
        if (result == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        if (result != Z_OK) {
            throw std::logic_error("deflate failed");
        }
    }

    // Rows y .. y + count - 1 filtered into `out`, each below m_up, which then holds the last.
    void filterRows(const Band& band, std::int64_t y, std::int64_t count, std::uint8_t* out) {
        for (std::int64_t i = 0; i < count; ++i) {
            rgbOf(band.row(y + i), m_current.data());
            filterRow(m_current.data(), m_up.data(), m_rowBytes, out, m_scratch.data());
            out += m_rowBytes + 1;
            std::swap(m_current, m_up);
        }
    }

    // Deflates n bytes into m_deflated from m_produced on, with `flush`.
    void deflatePiece(const std::uint8_t* input, std::size_t n, int flush) {
        m_z.next_in = const_cast<Bytef*>(input); // zlib only reads it
        m_z.avail_in = static_cast<uInt>(n);
        for (;;) {
            m_z.next_out = m_deflated.data() + m_produced;
            const std::size_t room = std::min<std::size_t>(m_deflated.size() - m_produced, UINT_MAX);
            m_z.avail_out = static_cast<uInt>(room);
            const int result = deflate(&m_z, flush);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                check(result);
            }
            m_produced += room - m_z.avail_out;
            const bool complete = flush == Z_FINISH     ? result == Z_STREAM_END
                                  : flush == Z_NO_FLUSH ? m_z.avail_in == 0
                                                        : m_z.avail_in == 0 && m_z.avail_out != 0;
            if (complete) {
                return;
            }
            m_deflated.resize(m_deflated.size() * 2);
        }
    }

    void rgbOf(const TColor* pixels, std::uint8_t* rgb) const {
        const std::size_t width = m_rowBytes / kBytesPerPixel;
        // Four bytes a pixel, the fourth overwritten by the next pixel (the rows have a byte of room
        // at their end): one store a pixel instead of three.
        for (std::size_t x = 0; x < width; ++x) {
            std::memcpy(rgb + kBytesPerPixel * x, pixels + x, sizeof(TColor));
        }
    }

    z_stream m_z{};
    int m_level;
    std::size_t m_rowBytes;
    std::vector<std::uint8_t> m_up;
    std::vector<std::uint8_t> m_current;
    std::vector<std::uint8_t> m_scratch;
    std::vector<std::uint8_t> m_filtered; // the rows before the band, filtered: its dictionary
    std::vector<std::uint8_t> m_piece;    // some of the band's rows, filtered
    std::vector<std::uint8_t> m_deflated;
    std::size_t m_produced = 0; // bytes of m_deflated the band has filled
};

} // namespace

struct PngWriter::State {
    State(std::int32_t w, std::int32_t h, const ByteSink& s, const PngWriteOptions& options)
        : sink(s), width(w), height(h), level(options.level), rowBytes(std::size_t{kBytesPerPixel} * std::size_t(w)) {
        const std::size_t filteredRow = rowBytes + 1;
        rowsPerBand = static_cast<std::int32_t>(
            std::clamp<std::size_t>(kBandBytes / filteredRow, 1, static_cast<std::size_t>(height)));
        contextRows = static_cast<std::int64_t>((kWindowBytes + filteredRow - 1) / filteredRow);
        const std::int64_t bands = (height + rowsPerBand - 1) / rowsPerBand;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned threads = options.threads == 0 ? cores : options.threads;
        workerCount = static_cast<unsigned>(std::min<std::int64_t>(threads, bands));
        if (workerCount < 2) {
            workerCount = 0; // the caller's thread compresses each band as it is complete
            inlineCompressor = std::make_unique<Compressor>(level, rowBytes);
        }
        for (unsigned t = 0; t < workerCount; ++t) {
            workers.emplace_back([this] { work(); });
        }
    }

    ~State() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        queued.notify_all();
        workers.clear(); // joins
    }

    // The rows before `first` its dictionary needs.
    std::int64_t contextOf(std::int64_t first) const { return std::min(first, contextRows); }

    void work() {
        std::unique_ptr<Compressor> compressor;
        for (;;) {
            Band* band = nullptr;
            {
                std::unique_lock lock(mutex);
                queued.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping) {
                    return;
                }
                band = queue.front();
                queue.pop_front();
            }
            try {
                if (!compressor) {
                    compressor = std::make_unique<Compressor>(level, rowBytes);
                }
                compressor->compress(*band, contextOf(band->first));
                std::vector<TColor>().swap(band->copy); // done with the pixels: only its bytes wait
            } catch (...) {
                band->failure = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                band->done = true;
            }
            finished.notify_all();
        }
    }

    // Hands a complete band to the workers (or compresses it here), then writes what is done.
    bool submit(std::unique_ptr<Band> band) {
        if (workerCount == 0) {
            inlineCompressor->compress(*band, contextOf(band->first));
            band->done = true;
            inFlight.push_back(std::move(band));
            return writeDone(false);
        }
        {
            const std::lock_guard lock(mutex);
            queue.push_back(band.get());
            inFlight.push_back(std::move(band));
        }
        queued.notify_one();
        return writeDone(false);
    }

    // Writes the bands that are done, in order, waiting for the first while too many are in
    // flight (or for all, when `all`).
    bool writeDone(bool all) {
        const std::size_t limit = all ? 0 : bandsInFlight();
        while (!inFlight.empty()) {
            Band& band = *inFlight.front();
            {
                std::unique_lock lock(mutex);
                if (!band.done && inFlight.size() <= limit) {
                    return !refused;
                }
                finished.wait(lock, [&] { return band.done; });
            }
            if (band.failure) {
                std::rethrow_exception(band.failure);
            }
            if (!refused && !writeBand(band)) {
                refused = true;
            }
            inFlight.pop_front();
        }
        return !refused;
    }

    // Bands of the caller's pixels wait for a worker with nothing but their place: a few per
    // worker keep every worker busy. A band copied from rows (writeRows) holds its pixels until
    // it is deflated: one per worker and a couple more.
    std::size_t bandsInFlight() const {
        const std::size_t workers = std::max(1u, workerCount);
        return copied ? workers + kCopiedBandsBeyondWorkers : kBandsPerThread * workers;
    }

    bool put(const std::uint8_t* data, std::size_t size) { return sink(std::span<const std::uint8_t>(data, size)); }

    bool writeBand(const Band& band) {
        if (band.first == 0) {
            std::array<std::uint8_t, 8 + 25> head{};
            std::copy(kSignature.begin(), kSignature.end(), head.begin());
            std::uint8_t* ihdr = head.data() + 8;
            putBe32(ihdr, 13);
            std::memcpy(ihdr + 4, "IHDR", 4);
            putBe32(ihdr + 8, static_cast<std::uint32_t>(width));
            putBe32(ihdr + 12, static_cast<std::uint32_t>(height));
            ihdr[16] = 8; // bits a channel
            ihdr[17] = 2; // RGB
            ihdr[18] = 0; // deflate
            ihdr[19] = 0; // the five filters
            ihdr[20] = 0; // no interlace
            putBe32(ihdr + 21, static_cast<std::uint32_t>(crc32(0, ihdr + 4, 17)));
            if (!put(head.data(), head.size())) {
                return false;
            }
        }
        adler =
            band.first == 0 ? band.adler : adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredBytes));

        std::array<std::uint8_t, 10> prefix{};
        std::size_t prefixSize = 8;
        if (band.first == 0) {
            const auto header = zlibHeader(level);
            prefix[8] = header[0];
            prefix[9] = header[1];
            prefixSize = 10;
        }
        std::array<std::uint8_t, 8> suffix{};
        std::size_t suffixSize = 4;
        if (band.last) {
            putBe32(suffix.data(), static_cast<std::uint32_t>(adler));
            suffixSize = 8;
        }
        const std::size_t length = prefixSize - 8 + band.deflated.size() + (suffixSize - 4);
        putBe32(prefix.data(), static_cast<std::uint32_t>(length));
        std::memcpy(prefix.data() + 4, "IDAT", 4);
        uLong crc = crc32(0, prefix.data() + 4, static_cast<uInt>(prefixSize - 4));
        crc = crc32_combine(crc, band.crc, static_cast<z_off_t>(band.deflated.size()));
        crc = crc32(crc, suffix.data(), static_cast<uInt>(suffixSize - 4));
        putBe32(suffix.data() + suffixSize - 4, static_cast<std::uint32_t>(crc));
        if (!put(prefix.data(), prefixSize) || !put(band.deflated.data(), band.deflated.size()) ||
            !put(suffix.data(), suffixSize)) {
            return false;
        }
        if (band.last) {
            static constexpr std::uint8_t kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
            return put(kEnd, sizeof kEnd);
        }
        return true;
    }

    // A new band from row `first`, its rows to come by copy: it starts with a copy of the rows
    // before it that its dictionary needs, from the band before it.
    std::unique_ptr<Band> startCopiedBand(std::int64_t first, const Band* before) {
        auto band = std::make_unique<Band>();
        band->first = first;
        const std::int64_t context = contextOf(first);
        const std::int64_t from = first - context - (first - context > 0 ? 1 : 0);
        band->baseRow = from;
        band->stride = width;
        band->copy.reserve(static_cast<std::size_t>(first - from + rowsPerBand) * static_cast<std::size_t>(width));
        for (std::int64_t y = from; y < first; ++y) {
            const TColor* row = before->row(y);
            band->copy.insert(band->copy.end(), row, row + width);
        }
        return band;
    }

    const ByteSink& sink;
    std::int32_t width;
    std::int32_t height;
    int level;
    std::size_t rowBytes;
    std::int32_t rowsPerBand = 1;
    std::int64_t contextRows = 1;
    unsigned workerCount = 0;
    std::unique_ptr<Compressor> inlineCompressor;

    // The caller's side.
    bool copied = false;           // the rows come by copy (writeRows)
    std::unique_ptr<Band> filling; // the band whose rows are being copied in
    std::int64_t rowsTaken = 0;
    std::deque<std::unique_ptr<Band>> inFlight; // submitted bands, in order
    uLong adler = 1;                            // of the stream written so far
    bool refused = false;

    std::mutex mutex;
    std::condition_variable queued;
    std::condition_variable finished;
    std::deque<Band*> queue; // bands waiting for a worker
    bool stopping = false;
    std::vector<std::jthread> workers; // last: joined before the rest goes
};

PngWriter::PngWriter(std::int32_t width, std::int32_t height, const ByteSink& sink, const PngWriteOptions& options) {
    if (width <= 0 || height <= 0) {
        throw Error("PNG image is not valid");
    }
    if (options.level < PngWriteOptions::kMinLevel || options.level > PngWriteOptions::kMaxLevel) {
        throw std::invalid_argument("PNG compression level out of range");
    }
    m_state = std::make_unique<State>(width, height, sink, options);
}

PngWriter::~PngWriter() = default;

bool PngWriter::writeRows(const engine::TColor* first, std::ptrdiff_t stride, std::int32_t count) {
    State& s = *m_state;
    if (count < 0 || s.rowsTaken + count > s.height) {
        throw std::logic_error("more rows than the PNG picture has");
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (s.refused) {
            return false;
        }
        if (!s.filling) {
            s.copied = true;
            s.filling = s.startCopiedBand(0, nullptr);
        }
        Band& band = *s.filling;
        const TColor* row = first + static_cast<std::ptrdiff_t>(i) * stride;
        band.copy.insert(band.copy.end(), row, row + s.width);
        ++band.rows;
        ++s.rowsTaken;
        if (band.rows == s.rowsPerBand || s.rowsTaken == s.height) {
            band.base = band.copy.data();
            band.last = s.rowsTaken == s.height;
            std::unique_ptr<Band> full = std::move(s.filling);
            if (!full->last) {
                // Its context comes from this band, before the band may be written and gone.
                s.filling = s.startCopiedBand(s.rowsTaken, full.get());
            }
            if (!s.submit(std::move(full))) {
                return false;
            }
        }
    }
    return !s.refused;
}

bool PngWriter::finish() {
    State& s = *m_state;
    if (s.rowsTaken != s.height) {
        throw std::logic_error("rows of the PNG picture are missing");
    }
    return s.writeDone(true);
}

bool PngWriter::writeBitmap(const engine::Bitmap& bitmap, const ByteSink& sink, const PngWriteOptions& options) {
    PngWriter writer(bitmap.width(), bitmap.height(), sink, options);
    State& s = *writer.m_state;
    for (std::int64_t first = 0; first < s.height; first += s.rowsPerBand) {
        auto band = std::make_unique<Band>();
        band->base = bitmap.data();
        band->stride = bitmap.width();
        band->first = first;
        band->rows = static_cast<std::int32_t>(std::min<std::int64_t>(s.rowsPerBand, s.height - first));
        band->last = first + band->rows == s.height;
        s.rowsTaken += band->rows;
        if (!s.submit(std::move(band))) {
            return false;
        }
    }
    return writer.finish();
}

} // namespace tessellon::platform
