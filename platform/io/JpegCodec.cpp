// JPEG through libjpeg's classic API.
//
// libjpeg reports a fatal error by calling error_exit, whose default ends the process; ours jumps
// back with longjmp to the function that called libjpeg, which returns the message code. Jumping
// over C++ objects with destructors is undefined, so the functions that call setjmp (readHeader,
// startDecoding, readPixels, compress) and the callbacks that may jump hold none: they work on
// plain structures their callers own.
//
// All or nothing: libjpeg repairs damaged data with a warning and goes on, painting what is
// missing grey (a depth colour) or guessing. Every warning is therefore a failure, with its own
// code, except an unknown JFIF revision number, which labels the file and changes no pixel.
//
// The file is read in chunks, never whole. Before libjpeg sees it, its markers are walked from the
// start of the file to the end-of-image marker (walkJpeg): segments are skipped over by their
// lengths, the entropy-coded data after each start-of-scan header is scanned for the next marker.
// The walk counts the scans and the entropy-coded bytes and finds where the file stops being a
// JPEG; libjpeg then decodes from the start of the file and sees nothing beyond that point:
//   - bytes after the end-of-image marker are ignored (never read);
//   - stray bytes where a marker belongs are a failure libjpeg reports itself, from a view that
//     ends kStrayView bytes after them, so gigabytes of them (a sparse file) are never read;
//   - entropy-coded data beyond kMaxEntropyBytesPerPixel a pixel of the claimed picture is cut
//     off, so the picture's decode ends there.
// Before any pixel memory exists, the picture's size is checked against the largest picture
// (PictureLimits.h) and held against the entropy-coded data the file really has (comments and
// other segments do not count): see kMaxPixelsPerByte. A file of more than kMaxScans scans is
// refused before any is decoded: each scan of a progressive file passes over the whole picture,
// so a small file of hundreds of scans would cost seconds for every megapixel. libjpeg's own
// memory (a progressive file's coefficients, held whole) is capped at the largest picture's bytes.
#include "platform/io/JpegCodec.h"

#include "engine/Error.h"
#include "platform/io/PictureLimits.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace tessellon::platform {

namespace {

// A Huffman-coded JPEG, sequential or progressive, spends at least one bit on every 8 x 8 block of
// a component in its first scan; with the most uneven sampling a component still has a block for
// every 128 pixels, so a byte of entropy-coded data holds at most 1024 pixels. A header claiming
// more than that cannot be complete.
constexpr std::int64_t kMaxPixelsPerByte = 1024;
// Arithmetic coding has no such floor: a flat picture of any size fits in a few hundred bytes.
// Beyond what the same rate allows, an arithmetic-coded file may claim this many pixels more
// (16 M, a 4096 x 4096 picture of 64 MB), so a tiny file cannot make us allocate gigabytes.
constexpr std::int64_t kMaxFlatArithmeticPixels = std::int64_t{1} << 24;

constexpr int kMarker = 0xFF;
constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;
constexpr int kTem = 0x01;
constexpr int kRst0 = 0xD0;
constexpr int kRst7 = 0xD7;

bool isRestart(int marker) {
    return marker >= kRst0 && marker <= kRst7;
}

bool isStartOfFrame(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Real encoders write up to a dozen scans (a progressive file of libjpeg's default script has ten);
// the format allows hundreds.
constexpr int kMaxScans = 100;
// Huffman coding spends at most 16 + 11 bits on a coefficient, twice that with stuffed bytes: about
// 7 bytes a sample in one scan, for up to four samples a pixel. Refinement scans add at most a few
// bits a coefficient each. Beyond this many bytes a pixel no picture of the claimed size needs the
// data.
constexpr std::int64_t kMaxEntropyBytesPerPixel = 64;
constexpr std::int64_t kEntropyAllowance = std::int64_t{1} << 20;
// How much libjpeg may see after the point where the walk found no marker: enough for it to find
// the next marker after a few stray bytes and report them as such.
constexpr std::int64_t kStrayView = std::int64_t{64} << 10;

struct JpegLayout {
    std::int64_t end = 0;          // where libjpeg's view of the file ends
    std::int64_t entropyBytes = 0; // entropy-coded bytes seen before that
    int scans = 0;
    JpegExtent extent; // end and the segments a copy can do without
};

constexpr int kApp0 = 0xE0;  // JFIF: how the colours are stored
constexpr int kApp14 = 0xEE; // Adobe: the same, for RGB and CMYK files
constexpr int kCom = 0xFE;

// Comments and application segments hold what a decoder ignores (camera data, colour profiles,
// thumbnails, text); only JFIF's and Adobe's say how the samples are to be read.
bool isMetadata(int marker) {
    return marker == kCom || (marker >= kApp0 && marker <= 0xEF && marker != kApp0 && marker != kApp14);
}

// The most metadata ranges listed: far more than any real file has; a file cut into more pieces
// is saved by encoding its pixels afresh.
constexpr std::size_t kMaxMetadataRanges = 4096;

void noteMetadata(JpegExtent& extent, std::int64_t begin, std::int64_t end) {
    extent.metadataBytes += end - begin;
    if (!extent.metadata.empty() && extent.metadata.back().end == begin) {
        extent.metadata.back().end = end;
    } else if (extent.metadata.size() < kMaxMetadataRanges) {
        extent.metadata.push_back({begin, end});
    } else {
        extent.metadataListed = false;
    }
}

// Walks the markers of the file from its start, as described at the top.
JpegLayout walkJpeg(ChunkReader& in) {
    JpegLayout layout;
    const auto endAt = [&](std::int64_t at) {
        layout.end = std::min(in.size(), at);
        layout.extent.end = layout.end;
        return layout;
    };
    const auto strayAt = [&](std::int64_t at) { return endAt(at + kStrayView); };
    if (in.next() != kMarker || in.next() != kSoi) {
        return strayAt(0); // libjpeg names what the file starts with
    }
    std::int64_t pixels = 0;
    int pending = -1; // a marker code the entropy-coded data ended with
    for (;;) {
        int marker = pending;
        pending = -1;
        if (marker < 0) {
            const std::int64_t at = in.position();
            const int c = in.next();
            if (c < 0) {
                return endAt(in.size());
            }
            if (c != kMarker) {
                return strayAt(at);
            }
            marker = in.next();
        }
        while (marker == kMarker) {
            marker = in.next(); // fill bytes before a marker
        }
        if (marker < 0) {
            return endAt(in.size());
        }
        if (marker == kEoi) {
            return endAt(in.position());
        }
        if (marker == kTem || isRestart(marker)) {
            continue; // markers without a segment
        }
        const std::int64_t at = in.position() - 2;
        if (marker == 0) {
            return strayAt(at); // a stuffed zero outside entropy-coded data
        }
        const int high = in.next();
        const int low = in.next();
        if (low < 0) {
            return endAt(in.size());
        }
        const std::int64_t length = (std::int64_t{high} << 8) | low;
        if (length < 2) {
            return strayAt(at); // libjpeg refuses the length
        }
        const std::int64_t segmentEnd = in.position() + length - 2;
        if (isStartOfFrame(marker) && length >= 7) {
            std::uint8_t frame[5];
            if (in.read(frame, sizeof frame) != sizeof frame) {
                return endAt(in.size());
            }
            pixels = ((std::int64_t{frame[1]} << 8) | frame[2]) * ((std::int64_t{frame[3]} << 8) | frame[4]);
        }
        if (!in.skip(segmentEnd - in.position())) {
            return endAt(in.size());
        }
        if (isMetadata(marker)) {
            noteMetadata(layout.extent, at, segmentEnd);
        }
        if (marker != kSos) {
            continue;
        }
        ++layout.scans;
        // The entropy-coded data: everything up to a marker other than a restart; 0xFF 0x00 is a
        // stuffed 0xFF.
        const std::int64_t most = pixels * kMaxEntropyBytesPerPixel + kEntropyAllowance;
        for (;;) {
            const std::span<const std::uint8_t> data = in.peek();
            if (data.empty()) {
                return endAt(in.size());
            }
            const auto* ff = static_cast<const std::uint8_t*>(std::memchr(data.data(), kMarker, data.size()));
            const std::size_t plain = ff == nullptr ? data.size() : static_cast<std::size_t>(ff - data.data());
            in.advance(plain);
            layout.entropyBytes += static_cast<std::int64_t>(plain);
            if (layout.entropyBytes > most) {
                return endAt(in.position());
            }
            if (ff == nullptr) {
                continue;
            }
            in.advance(1);
            const int next = in.next();
            if (next < 0) {
                return endAt(in.size());
            }
            if (next == 0 || isRestart(next)) {
                layout.entropyBytes += 2;
                continue;
            }
            pending = next;
            break;
        }
    }
}

struct ErrorManager {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

extern "C" void onJpegError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(err->jump, 1);
}

extern "C" void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code != JWRN_JFIF_MAJOR) {
        onJpegError(info); // a warning: data missing, damaged or not understood
    }
}

void initErrors(ErrorManager& err) {
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onJpegError;
    err.mgr.emit_message = onJpegMessage;
}

[[noreturn]] void fail(int code) {
    // A file that does not begin as a JPEG does is some other file under a JPEG's name: say so
    // rather than give a number.
    if (code == JERR_NO_SOI) {
        throw Error(std::string(kNotAJpegFile));
    }
    if (code == JERR_INPUT_EMPTY) {
        throw Error(std::string(kNotAJpegFile) + ": the file is empty");
    }
    throw Error("JPEG error #" + std::to_string(code));
}

// libjpeg's input: the view of the file that walkJpeg found, read kSourceChunk bytes at a time.
constexpr std::size_t kSourceChunk = std::size_t{64} << 10;

struct FileSource {
    jpeg_source_mgr mgr;
    ChunkReader* in = nullptr;
    std::int64_t end = 0;
    std::uint8_t* buffer = nullptr;
    bool started = false;      // a byte has been read
    std::exception_ptr thrown; // what reading the file threw, rethrown once libjpeg is left
};

extern "C" void initSource(j_decompress_ptr) {}
extern "C" void termSource(j_decompress_ptr) {}

extern "C" boolean fillInputBuffer(j_decompress_ptr info) {
    auto* src = reinterpret_cast<FileSource*>(info->src);
    std::size_t got = 0;
    try {
        const auto want = static_cast<std::size_t>(
            std::clamp<std::int64_t>(src->end - src->in->position(), 0, static_cast<std::int64_t>(kSourceChunk)));
        got = src->in->read(src->buffer, want);
    } catch (...) {
        src->thrown = std::current_exception();
        ERREXIT(info, JERR_FILE_READ);
    }
    if (got == 0) {
        // As libjpeg's own sources do: an error for an empty file; else a warning (a failure
        // here), then an end marker.
        if (!src->started) {
            ERREXIT(info, JERR_INPUT_EMPTY);
        }
        WARNMS(info, JWRN_JPEG_EOF);
        src->buffer[0] = kMarker;
        src->buffer[1] = kEoi;
        got = 2;
    }
    src->started = true;
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = got;
    return TRUE;
}

extern "C" void skipInputData(j_decompress_ptr info, long count) {
    auto* src = reinterpret_cast<FileSource*>(info->src);
    if (count <= 0) {
        return;
    }
    const auto n = static_cast<std::size_t>(count);
    if (n <= src->mgr.bytes_in_buffer) {
        src->mgr.next_input_byte += n;
        src->mgr.bytes_in_buffer -= n;
        return;
    }
    // Past the buffer: on from there without reading what lies between.
    const std::int64_t rest = static_cast<std::int64_t>(n - src->mgr.bytes_in_buffer);
    src->mgr.bytes_in_buffer = 0;
    src->in->skip(std::min(rest, src->end - src->in->position()));
}

struct Decoder {
    jpeg_decompress_struct info{};
    ErrorManager err{};
    FileSource source{};
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kSourceChunk);
    bool created = false;
    bool cmyk = false;

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

// Reads the header from the start of `in`, seeing only its first `end` bytes, and picks the
// output colour space. Returns 0 or libjpeg's message code.
int readHeader(Decoder& d, ChunkReader& in, std::int64_t end) {
    initErrors(d.err);
    d.info.err = &d.err.mgr;
    if (setjmp(d.err.jump)) {
        return d.err.mgr.msg_code;
    }
    jpeg_create_decompress(&d.info);
    d.created = true;
    d.info.mem->max_memory_to_use = kMaxPictureBytes;
    d.source.mgr.init_source = initSource;
    d.source.mgr.fill_input_buffer = fillInputBuffer;
    d.source.mgr.skip_input_data = skipInputData;
    d.source.mgr.resync_to_restart = jpeg_resync_to_restart;
    d.source.mgr.term_source = termSource;
    d.source.in = &in;
    d.source.end = end;
    d.source.buffer = d.buffer.data();
    d.info.src = &d.source.mgr;
    jpeg_read_header(&d.info, TRUE);
    d.cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = d.cmyk ? JCS_CMYK : JCS_EXT_RGBX;
    return 0;
}

int startDecoding(Decoder& d) {
    if (setjmp(d.err.jump)) {
        return d.err.mgr.msg_code;
    }
    jpeg_start_decompress(&d.info);
    return 0;
}

// A progressive file is read whole by jpeg_start_decompress. Its picture is complete only when
// every coefficient of every component has arrived at full precision; a file that ends between
// two scans (with an end marker, so without a warning) would otherwise load blurred.
bool progressionComplete(const Decoder& d) {
    if (!d.info.progressive_mode || d.info.coef_bits == nullptr) {
        return true;
    }
    for (int c = 0; c < d.info.num_components; ++c) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (d.info.coef_bits[c][k] != 0) {
                return false;
            }
        }
    }
    return true;
}

// Decodes every row into out: RGBX rows straight into the bitmap, CMYK rows through cmykRow.
int readPixels(Decoder& d, engine::Bitmap& out, std::uint8_t* cmykRow) {
    if (setjmp(d.err.jump)) {
        return d.err.mgr.msg_code;
    }
    const JDIMENSION width = d.info.output_width;
    // Adobe writes CMYK inverted (0 is full ink); others store it plain.
    const bool inverted = d.info.saw_Adobe_marker;
    while (d.info.output_scanline < d.info.output_height) {
        const JDIMENSION y = d.info.output_scanline;
        auto* dst = reinterpret_cast<std::uint8_t*>(out.row(static_cast<std::int32_t>(y)));
        JSAMPROW row = d.cmyk ? cmykRow : dst;
        jpeg_read_scanlines(&d.info, &row, 1);
        if (d.cmyk) {
            for (JDIMENSION x = 0; x < width; ++x) {
                const std::uint8_t* s = cmykRow + 4 * x;
                const unsigned k = inverted ? s[3] : 255u - s[3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned ink = inverted ? s[c] : 255u - s[c];
                    dst[4 * x + c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
                }
                dst[4 * x + 3] = 0;
            }
        } else {
            // libjpeg fills the fourth byte with 0xFF; a stored pixel has a zero high byte.
            for (JDIMENSION x = 0; x < width; ++x) {
                dst[4 * x + 3] = 0;
            }
        }
    }
    jpeg_finish_decompress(&d.info);
    return 0;
}

// Where the compressor's output goes: a buffer of kOutputChunk bytes handed to the sink whenever
// it fills, so no copy of the whole file is ever held.
constexpr std::size_t kOutputChunk = std::size_t{64} << 10;

struct SinkDestination {
    jpeg_destination_mgr mgr;
    const ByteSink* sink = nullptr;
    std::uint8_t* buffer = nullptr;
    bool refused = false;      // the sink refused a write
    std::exception_ptr thrown; // what the sink threw, rethrown once libjpeg is left
};

// Hands `count` bytes to the sink; on refusal or an exception ends compression through the error
// handler, so nothing escapes into libjpeg.
void deliver(j_compress_ptr info, std::size_t count) {
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    bool ok = false;
    try {
        ok = (*dest->sink)(std::span<const std::uint8_t>(dest->buffer, count));
    } catch (...) {
        dest->thrown = std::current_exception();
    }
    if (!ok) {
        dest->refused = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

extern "C" void initDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    dest->mgr.next_output_byte = dest->buffer;
    dest->mgr.free_in_buffer = kOutputChunk;
}

extern "C" boolean emptyOutputBuffer(j_compress_ptr info) {
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    deliver(info, kOutputChunk); // libjpeg calls this only when the whole buffer is full
    dest->mgr.next_output_byte = dest->buffer;
    dest->mgr.free_in_buffer = kOutputChunk;
    return TRUE;
}

extern "C" void termDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<SinkDestination*>(info->dest);
    const std::size_t used = kOutputChunk - dest->mgr.free_in_buffer;
    if (used > 0) {
        deliver(info, used);
    }
}

struct Encoder {
    jpeg_compress_struct info{};
    ErrorManager err{};
    SinkDestination dest{};
    bool created = false;

    explicit Encoder(const ByteSink& sink, std::uint8_t* buffer) {
        dest.mgr.init_destination = initDestination;
        dest.mgr.empty_output_buffer = emptyOutputBuffer;
        dest.mgr.term_destination = termDestination;
        dest.sink = &sink;
        dest.buffer = buffer;
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        if (created) {
            jpeg_destroy_compress(&info);
        }
    }
};

int compress(Encoder& e, const engine::Bitmap& bitmap) {
    initErrors(e.err);
    e.info.err = &e.err.mgr;
    if (setjmp(e.err.jump)) {
        return e.err.mgr.msg_code;
    }
    jpeg_create_compress(&e.info);
    e.created = true;
    e.info.dest = &e.dest.mgr;
    e.info.image_width = static_cast<JDIMENSION>(bitmap.width());
    e.info.image_height = static_cast<JDIMENSION>(bitmap.height());
    e.info.input_components = 4;
    e.info.in_color_space = JCS_EXT_RGBX; // the bitmap's own layout: no conversion pass
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, kJpegQuality, TRUE);
    for (int i = 0; i < e.info.num_components; ++i) {
        e.info.comp_info[i].h_samp_factor = 1; // full-resolution colour: see the header
        e.info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&e.info, TRUE);
    while (e.info.next_scanline < e.info.image_height) {
        // libjpeg only reads input rows; its API merely lacks the const.
        JSAMPROW row = const_cast<JSAMPROW>(
            reinterpret_cast<const JSAMPLE*>(bitmap.row(static_cast<std::int32_t>(e.info.next_scanline))));
        jpeg_write_scanlines(&e.info, &row, 1);
    }
    jpeg_finish_compress(&e.info);
    return 0;
}

} // namespace

namespace {

[[noreturn]] void failed(const Decoder& d, int code) {
    if (d.source.thrown) {
        std::rethrow_exception(d.source.thrown);
    }
    fail(code);
}

// Walks the file `in` holds and reads its header from the start.
void start(Decoder& d, ChunkReader& in, JpegLayout& layout) {
    layout = walkJpeg(in);
    in.seek(0);
    if (const int code = readHeader(d, in, layout.end)) {
        failed(d, code);
    }
}

// Decodes at scale 1 / denominator (1, 2, 4 or 8); libjpeg then computes only what that size needs.
engine::Bitmap decode(Decoder& d, const JpegLayout& layout, unsigned denominator, std::int64_t maxProgressivePixels) {
    const std::int64_t width = d.info.image_width;
    const std::int64_t height = d.info.image_height;
    checkPictureSize(width, height);
    const std::int64_t allowed =
        layout.entropyBytes * kMaxPixelsPerByte + (d.info.arith_code ? kMaxFlatArithmeticPixels : 0);
    if (width * height > allowed) {
        fail(JWRN_JPEG_EOF); // the data ends long before such a picture could
    }
    if (layout.scans > kMaxScans) {
        std::string message = "JPEG image has too many scans: ";
        message.append(std::to_string(layout.scans)).append(", and the most is ").append(std::to_string(kMaxScans));
        throw Error(message);
    }
    if (d.info.progressive_mode && width * height > maxProgressivePixels) {
        // Its coefficients are held whole, whatever the scale: more than the caller will spend.
        fail(JERR_OUT_OF_MEMORY);
    }
    d.info.scale_num = 1;
    d.info.scale_denom = denominator;
    if (const int code = startDecoding(d)) {
        failed(d, code);
    }
    if (!progressionComplete(d)) {
        fail(JWRN_JPEG_EOF);
    }
    // Every row is written in full (the fourth byte too) before the picture is handed out.
    auto out = engine::Bitmap::forOverwrite(static_cast<std::int32_t>(d.info.output_width),
                                            static_cast<std::int32_t>(d.info.output_height));
    std::vector<std::uint8_t> cmykRow(d.cmyk ? std::size_t{d.info.output_width} * 4 : 0);
    if (const int code = readPixels(d, out, cmykRow.data())) {
        failed(d, code);
    }
    return out;
}

} // namespace

engine::Bitmap decodeJpeg(ChunkReader& in, JpegExtent* extent) {
    Decoder d;
    JpegLayout layout;
    start(d, in, layout);
    engine::Bitmap out = decode(d, layout, 1, kMaxPicturePixels);
    if (extent != nullptr) {
        *extent = std::move(layout.extent);
    }
    return out;
}

std::int64_t jpegKeptBytesLimit(std::int64_t pixels) {
    return pixels + kJpegKeptAllowance;
}

std::shared_ptr<const std::vector<std::uint8_t>>
jpegBytesToKeep(const InputFile& file, const JpegExtent& extent, std::int64_t pixels) {
    const std::int64_t most = jpegKeptBytesLimit(pixels);
    if (extent.end <= most) {
        return std::make_shared<std::vector<std::uint8_t>>(readFileBytes(file, extent.end));
    }
    if (!extent.metadataListed || extent.end - extent.metadataBytes > most) {
        return nullptr;
    }
    auto bytes =
        std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(extent.end - extent.metadataBytes));
    std::size_t done = 0;
    const auto copy = [&](std::int64_t begin, std::int64_t end) {
        while (begin < end) {
            const std::size_t got = file.readAt(begin, bytes->data() + done, static_cast<std::size_t>(end - begin));
            if (got == 0) {
                throw Error("Cannot open file " + file.path()); // cut while being read
            }
            begin += static_cast<std::int64_t>(got);
            done += got;
        }
    };
    std::int64_t at = 0;
    for (const JpegExtent::Range& skipped : extent.metadata) {
        copy(at, skipped.begin);
        at = skipped.end;
    }
    copy(at, extent.end);
    return bytes;
}

engine::Bitmap decodeJpeg(std::span<const std::uint8_t> file) {
    ChunkReader in(file);
    return decodeJpeg(in);
}

engine::Bitmap decodeJpegReduced(ChunkReader& in, std::int32_t atLeast, std::int64_t maxPixels) {
    Decoder d;
    JpegLayout layout;
    start(d, in, layout);
    // The largest reduction that keeps both sides at least `atLeast` (or the smallest it has).
    unsigned denominator = 1;
    while (denominator < 8 && d.info.image_width / (denominator * 2) >= static_cast<unsigned>(atLeast) &&
           d.info.image_height / (denominator * 2) >= static_cast<unsigned>(atLeast)) {
        denominator *= 2;
    }
    return decode(d, layout, denominator, maxPixels);
}

engine::Bitmap decodeJpegReduced(std::span<const std::uint8_t> file, std::int32_t atLeast, std::int64_t maxPixels) {
    ChunkReader in(file);
    return decodeJpegReduced(in, atLeast, maxPixels);
}

bool encodeJpeg(const engine::Bitmap& bitmap, const ByteSink& sink) {
    std::vector<std::uint8_t> buffer(kOutputChunk);
    Encoder e(sink, buffer.data());
    const int code = compress(e, bitmap);
    if (e.dest.thrown) {
        std::rethrow_exception(e.dest.thrown);
    }
    if (e.dest.refused) {
        return false;
    }
    if (code != 0) {
        fail(code);
    }
    return true;
}

} // namespace tessellon::platform
