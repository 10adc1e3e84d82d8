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
// Before any pixel memory exists, the picture's size is held against the entropy-coded data the
// file really has (the bytes after each start-of-scan header up to the next marker; comments and
// other segments do not count): see kMaxPixelsPerByte.
#include "platform/io/JpegCodec.h"

#include "engine/Error.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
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

// The bytes of entropy-coded data in the file: after each start-of-scan segment, up to the next
// marker other than a restart. Segments (tables, comments, application data) and stray bytes
// between them do not count. Ends at the end-of-image marker or the end of the file.
std::int64_t entropyCodedBytes(std::span<const std::uint8_t> f) {
    const std::size_t n = f.size();
    if (n < 2 || f[0] != kMarker || f[1] != kSoi) {
        return 0;
    }
    std::int64_t total = 0;
    std::size_t i = 2;
    while (i + 1 < n) {
        if (f[i] != kMarker || f[i + 1] == kMarker) {
            ++i; // a stray byte, or a fill byte before a marker
            continue;
        }
        const int marker = f[i + 1];
        if (marker == kEoi) {
            break;
        }
        if (marker == kTem || isRestart(marker) || marker == 0) {
            i += 2; // markers without a segment
            continue;
        }
        if (i + 3 >= n) {
            break;
        }
        const std::size_t segmentEnd = i + 2 + ((std::size_t{f[i + 2]} << 8) | f[i + 3]);
        if (marker != kSos) {
            i = segmentEnd;
            continue;
        }
        std::size_t j = std::min(segmentEnd, n);
        const std::size_t dataStart = j;
        while (j < n) {
            if (f[j] == kMarker && j + 1 < n && f[j + 1] != 0 && !isRestart(f[j + 1])) {
                break;
            }
            ++j;
        }
        total += static_cast<std::int64_t>(j - dataStart);
        i = j;
    }
    return total;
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
    throw Error("JPEG error #" + std::to_string(code));
}

struct Decoder {
    jpeg_decompress_struct info{};
    ErrorManager err{};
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

// Reads the header and picks the output colour space. Returns 0 or libjpeg's message code.
int readHeader(Decoder& d, const std::uint8_t* data, std::size_t size) {
    initErrors(d.err);
    d.info.err = &d.err.mgr;
    if (setjmp(d.err.jump)) {
        return d.err.mgr.msg_code;
    }
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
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

// Decodes at scale 1 / denominator (1, 2, 4 or 8); libjpeg then computes only what that size needs.
engine::Bitmap decode(std::span<const std::uint8_t> file, unsigned denominator, std::int64_t maxProgressivePixels) {
    Decoder d;
    if (const int code = readHeader(d, file.data(), file.size())) {
        fail(code);
    }
    const std::int64_t pixels = std::int64_t{d.info.image_width} * std::int64_t{d.info.image_height};
    if (pixels > engine::Bitmap::kMaxPixels) {
        fail(JERR_IMAGE_TOO_BIG);
    }
    const std::int64_t allowed =
        entropyCodedBytes(file) * kMaxPixelsPerByte + (d.info.arith_code ? kMaxFlatArithmeticPixels : 0);
    if (pixels > allowed) {
        fail(JWRN_JPEG_EOF); // the data ends long before such a picture could
    }
    if (d.info.progressive_mode && pixels > maxProgressivePixels) {
        // Its coefficients are held whole, whatever the scale: more than the caller will spend.
        fail(JERR_OUT_OF_MEMORY);
    }
    d.info.scale_num = 1;
    d.info.scale_denom = denominator;
    if (const int code = startDecoding(d)) {
        fail(code);
    }
    if (!progressionComplete(d)) {
        fail(JWRN_JPEG_EOF);
    }
    // Every row is written in full (the fourth byte too) before the picture is handed out.
    auto out = engine::Bitmap::forOverwrite(static_cast<std::int32_t>(d.info.output_width),
                                            static_cast<std::int32_t>(d.info.output_height));
    std::vector<std::uint8_t> cmykRow(d.cmyk ? std::size_t{d.info.output_width} * 4 : 0);
    if (const int code = readPixels(d, out, cmykRow.data())) {
        fail(code);
    }
    return out;
}

} // namespace

engine::Bitmap decodeJpeg(std::span<const std::uint8_t> file) {
    return decode(file, 1, engine::Bitmap::kMaxPixels);
}

engine::Bitmap decodeJpegReduced(std::span<const std::uint8_t> file, std::int32_t atLeast, std::int64_t maxPixels) {
    Decoder d;
    if (const int code = readHeader(d, file.data(), file.size())) {
        fail(code);
    }
    // The largest reduction that keeps both sides at least `atLeast` (or the smallest it has).
    unsigned denominator = 1;
    while (denominator < 8 && d.info.image_width / (denominator * 2) >= static_cast<unsigned>(atLeast) &&
           d.info.image_height / (denominator * 2) >= static_cast<unsigned>(atLeast)) {
        denominator *= 2;
    }
    return decode(file, denominator, maxPixels);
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
