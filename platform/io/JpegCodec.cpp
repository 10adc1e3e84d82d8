// JPEG through libjpeg's classic API.
//
// libjpeg reports a fatal error by calling error_exit, whose default ends the process; ours jumps
// back with longjmp to the function that called libjpeg, which returns the message code. Jumping
// over C++ objects with destructors is undefined, so the functions that call setjmp (startDecoding,
// readPixels, compress) hold none: they work on plain structures their callers own.
//
// Warnings are ignored (many JPEGs in use carry stray bytes that libjpeg repairs), except a
// premature end of the file: libjpeg would paint the missing rows grey and succeed, but a load
// must give the whole picture or fail.

#include "platform/io/JpegCodec.h"

#include "engine/Error.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace tessellon::platform {

namespace {

// A sequential Huffman-coded JPEG spends at least one bit on every 8 x 8 block of its largest
// component, so a byte holds at most 512 pixels; a header claiming more than twice that for the
// file's size cannot be complete. Arithmetic coding has no such floor and is held only to
// engine::Bitmap::kMaxPixels.
constexpr std::int64_t kMaxPixelsPerByte = 1024;

struct ErrorManager {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

extern "C" void onJpegError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(err->jump, 1);
}

extern "C" void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        onJpegError(info);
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

struct Encoder {
    jpeg_compress_struct info{};
    ErrorManager err{};
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;

    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        if (created) {
            jpeg_destroy_compress(&info);
        }
        std::free(buffer); // jpeg_mem_dest allocates with malloc and leaves the buffer to us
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
    jpeg_mem_dest(&e.info, &e.buffer, &e.length);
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

engine::Bitmap decodeJpeg(std::span<const std::uint8_t> file) {
    Decoder d;
    if (const int code = readHeader(d, file.data(), file.size())) {
        fail(code);
    }
    const std::int64_t pixels = std::int64_t{d.info.image_width} * std::int64_t{d.info.image_height};
    if (pixels > engine::Bitmap::kMaxPixels) {
        fail(JERR_IMAGE_TOO_BIG);
    }
    if (!d.info.arith_code && pixels > static_cast<std::int64_t>(file.size()) * kMaxPixelsPerByte) {
        fail(JWRN_JPEG_EOF);
    }
    if (const int code = startDecoding(d)) {
        fail(code);
    }
    engine::Bitmap out(static_cast<std::int32_t>(d.info.output_width), static_cast<std::int32_t>(d.info.output_height));
    std::vector<std::uint8_t> cmykRow(d.cmyk ? std::size_t{d.info.output_width} * 4 : 0);
    if (const int code = readPixels(d, out, cmykRow.data())) {
        fail(code);
    }
    return out;
}

bool encodeJpeg(const engine::Bitmap& bitmap, const ByteSink& sink) {
    Encoder e;
    if (const int code = compress(e, bitmap)) {
        fail(code);
    }
    return sink(std::span<const std::uint8_t>(e.buffer, e.length));
}

} // namespace tessellon::platform
