// PNG files, decoded with libpng row by row, and encoded.
//
// Layout, all numbers big-endian:
//   signature       8 bytes: 89 50 4E 47 0D 0A 1A 0A
//   chunks          each u32 length (at most 2^31 - 1), 4 type letters (A-Z, a-z), the data, u32
//                   CRC; the first is IHDR, the last IEND
//   IHDR, 13 bytes  u32 width, u32 height (both 1 .. 2^31 - 1), u8 bit depth, u8 colour type,
//                   u8 compression (0), u8 filter method (0), u8 interlace (0 none, 1 Adam7)
//                   colour types and their depths: 0 grey 1/2/4/8/16, 2 RGB 8/16, 3 palette
//                   1/2/4/8, 4 grey + alpha 8/16, 6 RGB + alpha 8/16
//   IDAT            one zlib stream spread over one or more chunks: the filtered rows
//
// Before libpng sees the file, its chunks are walked to IEND (only their headers are read; the data
// is skipped over) and the header is checked here: that keeps the work of a damaged or hostile file
// small and its message specific. Limits:
//   - the largest picture (PictureLimits.h), and rows of at most PngReader::kMaxWidth pixels;
//   - the IDAT chunks together must be large enough to hold the picture: deflate turns at most
//     kMaxInflateRatio bytes out of one, so a header claiming more pixel bytes than that many
//     times the image data is a file whose data ends early. A small file can therefore not make
//     the reader allocate more than its data could describe.
// Then libpng decodes from the start of the file, reading it in chunks: its transformations turn
// every kind of pixel into the bitmap's own R, G, B, x (or 16-bit values for grey levels), written
// straight into the picture's rows; an interlaced file's passes are combined in the picture itself.
// Decoding stops at the last row of the last pass: libpng counts the rows it decodes, and its first
// read after the last one ends it. Image data after it is ignored, never inflated (so a small
// picture whose stream inflates to gigabytes costs what its picture does), and so is the rest of
// the file: the chunks up to IEND and the checksum of the chunk that holds the last row. Ancillary chunks other than
// tRNS are skipped unread: gamma, colour profiles and text change no value we show, and compressed ones (zTXt, iCCP)
// would cost their inflation.
//
// libpng reports errors through our handler, which jumps back to the function that called it; the
// functions that call setjmp (readHeader, readRows) and the callbacks hold no C++ objects with
// destructors. Its warnings are dropped: a warning never stops a picture, and the terminal shows
// only our own messages.
//
// Files are written by PngWriter (PngWriter.cpp), on every core.

#include "platform/io/PngCodec.h"

#include "engine/Error.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/PictureLimits.h"
#include "platform/io/PngInflater.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace tessellon::platform {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kIhdrLength = 13;
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFu;
constexpr std::uint32_t kMaxDimension = 0x7FFFFFFFu;
constexpr std::int64_t kCrcBytes = 4;
// Deflate's best case: a 258-byte match coded in two bits.
constexpr std::int64_t kMaxInflateRatio = 1032;

[[noreturn]] void invalid() {
    throw Error("PNG image is not valid");
}
[[noreturn]] void endsEarly() {
    throw Error("Stream read error");
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

int channelsOf(int colourType) {
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 4:
        return 2;
    case 2:
        return 3;
    case 6:
        return 4;
    default:
        return 0;
    }
}

bool allowedDepth(int colourType, int bitDepth) {
    switch (colourType) {
    case 0:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6:
        return bitDepth == 8 || bitDepth == 16;
    default:
        return false;
    }
}

bool isChunkType(const std::uint8_t* type) {
    return std::all_of(type, type + 4, [](std::uint8_t c) { return std::isalpha(c) != 0 && c < 0x80; });
}

// The chunks libpng knows but we do not need: skipped unread, like unknown ones.
constexpr png_byte kIgnoredChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
                                      "sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kIgnoredChunkCount = static_cast<int>(sizeof kIgnoredChunks / 5);

// What a decode shares with libpng's callbacks: plain data only (see the top).
struct Decoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ChunkReader* in = nullptr;
    PngInflater* inflater = nullptr; // instead of `in`: the image data inflated ahead
    std::uint64_t rowsLeft = 0;      // rows libpng has yet to decode, over all passes
    bool complete = false;           // the last of them is decoded: nothing more is read
    bool endedEarly = false;         // the file ended while libpng read it (it was cut after the walk)
    std::exception_ptr thrown;       // what reading the file threw, rethrown once libpng is left

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() { png_destroy_read_struct(&png, &info, nullptr); }
};

extern "C" void onPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

extern "C" void onPngWarning(png_structp, png_const_charp) {}

extern "C" void readFromInput(png_structp png, png_bytep data, std::size_t length) {
    auto* d = static_cast<Decoder*>(png_get_io_ptr(png));
    if (d->complete) {
        // libpng goes on after the last row to inflate what is left of the stream: stop it here.
        png_error(png, "complete");
    }
    bool complete = false;
    try {
        if (d->inflater != nullptr) {
            complete = d->inflater->read(data, length) == length;
            if (!complete) {
                d->thrown = d->inflater->failure(); // why inflating stopped (null: the end)
            }
        } else {
            complete = d->in->read(data, length) == length;
            d->endedEarly = !complete;
        }
    } catch (...) {
        d->thrown = std::current_exception();
    }
    if (!complete) {
        png_error(png, "read");
    }
}

// Called by libpng for every row it decodes, after its other transformations and before the row
// goes into the picture: counts the rows, so that the read after the last one can stop it.
extern "C" void countRow(png_structp png, png_row_infop, png_bytep) {
    auto* d = static_cast<Decoder*>(png_get_io_ptr(png));
    d->complete = --d->rowsLeft == 0;
}

// The rows of every pass of the file, as libpng decodes them: passes without pixels hold no rows.
std::uint64_t rowsToDecode(std::uint32_t width, std::uint32_t height, bool interlaced) {
    if (!interlaced) {
        return height;
    }
    std::uint64_t rows = 0;
    for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
        if (PNG_PASS_COLS(width, pass) > 0) {
            rows += PNG_PASS_ROWS(height, pass);
        }
    }
    return rows;
}

// Reads the header chunks up to the image data and sets the transformations: 16-bit output keeps
// the file's depth (little-endian, as QImage holds it), 8-bit output gives R, G, B and a fourth
// byte that is the alpha, or 0 for a file without transparency; with `greysAsTheyAre`, an opaque
// grey file of up to 8 bits gives its greys, a byte a pixel. Returns false on an error.
bool readHeader(Decoder& d, bool sixteen, bool greysAsTheyAre = false) {
    if (setjmp(png_jmpbuf(d.png))) {
        return false;
    }
    png_set_read_fn(d.png, &d, readFromInput);
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
    png_set_user_limits(d.png, PngReader::kMaxWidth, kMaxDimension);
#ifdef TESSELLON_FUZZING
    // Mutated inputs would almost never pass the checksums, and libpng, not being instrumented,
    // cannot lead the fuzzer to them: the fuzz build ignores both kinds so its inputs reach the
    // decoder.
    png_set_crc_action(d.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(d.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(d.png, d.info);
    const int colourType = png_get_color_type(d.png, d.info);
    const bool transparency = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(d.png, d.info, PNG_INFO_tRNS);
    const bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
    png_set_expand(d.png); // palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel
    if (sixteen) {
        if (!grey || transparency) {
            png_set_gray_to_rgb(d.png);
            if (!transparency) {
                png_set_filler(d.png, 0xFFFF, PNG_FILLER_AFTER);
            }
        }
        png_set_swap(d.png);
    } else if (!(greysAsTheyAre && grey && !transparency && png_get_bit_depth(d.png, d.info) <= 8)) {
        png_set_scale_16(d.png);
        png_set_gray_to_rgb(d.png);
        if (!transparency) {
            png_set_filler(d.png, 0, PNG_FILLER_AFTER);
        }
    }
    png_set_interlace_handling(d.png);
    png_set_read_user_transform_fn(d.png, countRow);
    png_read_update_info(d.png, d.info);
    d.rowsLeft = rowsToDecode(png_get_image_width(d.png, d.info),
                              png_get_image_height(d.png, d.info),
                              png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE);
    return true;
}

// Decodes every row of every pass into rows of `stride` bytes from `first`; for a file without
// interlacing, each row is handed to finishRow as soon as it is complete. Returns false on an error.
bool readRows(Decoder& d, std::uint8_t* first, std::size_t stride, void (*finishRow)(std::uint8_t*, std::uint32_t)) {
    if (setjmp(png_jmpbuf(d.png))) {
        // Stopped after the last row (it is in the picture by then), or a failure.
        if (!d.complete) {
            return false;
        }
        if (finishRow != nullptr && png_get_interlace_type(d.png, d.info) == PNG_INTERLACE_NONE) {
            const std::uint32_t height = png_get_image_height(d.png, d.info);
            finishRow(first + std::size_t{height - 1} * stride, png_get_image_width(d.png, d.info));
        }
        return true;
    }
    const std::uint32_t width = png_get_image_width(d.png, d.info);
    const std::uint32_t height = png_get_image_height(d.png, d.info);
    const bool interlaced = png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE;
    const int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* row = first + std::size_t{y} * stride;
            // Rows outside this pass return at once; the others get this pass's pixels only.
            png_read_row(d.png, row, nullptr);
            if (!interlaced && finishRow != nullptr) {
                finishRow(row, width);
            }
        }
    }
    return true;
}

// R, G, B, alpha over white, as a stored pixel (fourth byte 0).
void overWhite(std::uint8_t* row, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = row + 4 * std::size_t{x};
        const unsigned a = p[3];
        if (a != 255) {
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<std::uint8_t>((p[c] * a + 255u * (255u - a) + 127u) / 255u);
            }
        }
        p[3] = 0;
    }
}

// Creates libpng's structures for a decode of `in` from its start, or of what `inflater` gives.
void startDecoder(Decoder& d, ChunkReader& in, PngInflater* inflater = nullptr) {
    if (inflater != nullptr) {
        d.inflater = inflater;
    } else {
        in.seek(0);
        d.in = &in;
    }
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    d.info = d.png == nullptr ? nullptr : png_create_info_struct(d.png);
    if (d.info == nullptr) {
        throw std::bad_alloc();
    }
}

[[noreturn]] void failed(const Decoder& d) {
    if (d.thrown) {
        std::rethrow_exception(d.thrown);
    }
    if (d.endedEarly) {
        endsEarly();
    }
    invalid();
}

// Decodes the next `count` rows of a file without interlacing into rows `strideBytes` apart from
// `first`, nothing done to them after libpng. Returns false on an error; a stop after the last
// row of the picture is no error (its rows are all there by then).
bool readSomeRows(Decoder& d, std::uint8_t* first, std::ptrdiff_t strideBytes, std::int32_t count) {
    if (setjmp(png_jmpbuf(d.png))) {
        return d.complete;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        png_read_row(d.png, first + i * strideBytes, nullptr);
    }
    return true;
}

} // namespace

PngReader::PngReader(ChunkReader& in) : m_in(in) {
    std::array<std::uint8_t, 13> head{};
    if (in.read(head.data(), kSignature.size()) != kSignature.size() ||
        !std::equal(kSignature.begin(), kSignature.end(), head.begin())) {
        invalid();
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colourType = 0;
    std::int64_t idatBytes = 0;
    for (bool first = true;; first = false) {
        if (in.read(head.data(), 8) != 8) {
            endsEarly();
        }
        const std::uint32_t length = be32(head.data());
        const std::array<std::uint8_t, 4> type{head[4], head[5], head[6], head[7]};
        if (length > kMaxChunkLength) {
            invalid();
        }
        if (in.remaining() < std::int64_t{length} + kCrcBytes) {
            endsEarly();
        }
        if (!isChunkType(type.data())) {
            invalid(); // zeros where a chunk belongs (a sparse file) end here
        }
        const bool isHeader = std::memcmp(type.data(), "IHDR", 4) == 0;
        if (first != isHeader) {
            invalid(); // IHDR comes first, and only there
        }
        if (isHeader) {
            if (length != kIhdrLength || in.read(head.data(), kIhdrLength) != kIhdrLength) {
                invalid();
            }
            width = be32(head.data());
            height = be32(head.data() + 4);
            m_bitDepth = head[8];
            colourType = head[9];
            m_colourType = colourType;
            m_interlaced = head[12] == 1;
            const bool methodsKnown = head[10] == 0 && head[11] == 0 && head[12] <= 1;
            if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension ||
                !allowedDepth(colourType, m_bitDepth) || !methodsKnown) {
                invalid();
            }
            in.skip(kCrcBytes);
            continue;
        }
        const bool isImageData = std::memcmp(type.data(), "IDAT", 4) == 0;
        if (isImageData && m_imageDataAt == 0) {
            m_imageDataAt = in.position();
            m_imageDataLength = length;
        }
        in.skip(std::int64_t{length} + kCrcBytes);
        if (isImageData) {
            idatBytes += length;
        } else if (std::memcmp(type.data(), "IEND", 4) == 0) {
            break;
        }
    }
    if (idatBytes == 0) {
        invalid();
    }
    checkPictureSize(width, height);
    if (width > kMaxWidth) {
        std::string message = "PNG image is too wide: ";
        message.append(std::to_string(width)).append(" pixels, and the widest is ").append(std::to_string(kMaxWidth));
        throw Error(message);
    }
    // The pixel bits alone, without the filter byte of each row: a lower bound of what the
    // stream must inflate to.
    const std::int64_t pixelBytes = std::int64_t{width} * height * channelsOf(colourType) * m_bitDepth / 8;
    if (pixelBytes > idatBytes * kMaxInflateRatio) {
        endsEarly();
    }
    m_width = static_cast<std::int32_t>(width);
    m_height = static_cast<std::int32_t>(height);
}

engine::Bitmap PngReader::readBitmap() {
    Decoder d;
    startDecoder(d, m_in);
    if (!readHeader(d, false)) {
        failed(d);
    }
    if (png_get_rowbytes(d.png, d.info) != std::size_t{4} * static_cast<std::size_t>(m_width)) {
        invalid(); // not the four bytes a pixel asked for
    }
    const bool transparency =
        png_get_channels(d.png, d.info) == 4 && (png_get_color_type(d.png, d.info) & PNG_COLOR_MASK_ALPHA) != 0;
    const bool interlaced = png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE;
    // Every pixel is written by exactly one pass before the picture is handed out.
    auto out = engine::Bitmap::forOverwrite(m_width, m_height);
    auto* first = reinterpret_cast<std::uint8_t*>(out.data());
    const std::size_t stride = std::size_t{4} * static_cast<std::size_t>(m_width);
    if (!readRows(d, first, stride, transparency ? overWhite : nullptr)) {
        failed(d);
    }
    if (transparency && interlaced) {
        for (std::int32_t y = 0; y < m_height; ++y) {
            overWhite(first + static_cast<std::size_t>(y) * stride, static_cast<std::uint32_t>(m_width));
        }
    }
    return out;
}

QImage PngReader::readImage() {
    if (!sixteenBit()) {
        const engine::Bitmap colours = readBitmap();
        // The bitmap's bytes are R, G, B, 0: as RGBX8888 the fourth byte must read as opaque.
        QImage image(m_width, m_height, QImage::Format_RGBX8888);
        if (image.isNull()) {
            throw std::bad_alloc();
        }
        for (std::int32_t y = 0; y < m_height; ++y) {
            const engine::TColor* src = colours.row(y);
            auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (std::int32_t x = 0; x < m_width; ++x) {
                dst[x] = src[x] | 0xFF000000u;
            }
        }
        return image;
    }
    Decoder d;
    startDecoder(d, m_in);
    if (!readHeader(d, true)) {
        failed(d);
    }
    const std::size_t rowBytes = png_get_rowbytes(d.png, d.info);
    const int channels = png_get_channels(d.png, d.info);
    const std::size_t width = static_cast<std::size_t>(m_width);
    QImage::Format format = QImage::Format_Invalid;
    if (channels == 1 && rowBytes == 2 * width) {
        format = QImage::Format_Grayscale16;
    } else if (channels == 4 && rowBytes == 8 * width) {
        const bool alpha = (png_get_color_type(d.png, d.info) & PNG_COLOR_MASK_ALPHA) != 0;
        format = alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    } else {
        invalid();
    }
    checkPictureSize(m_width, m_height, channels * 2);
    QImage image(m_width, m_height, format);
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    if (!readRows(d, image.bits(), static_cast<std::size_t>(image.bytesPerLine()), nullptr)) {
        failed(d);
    }
    return image;
}

QImage decodePngImage(ChunkReader& in) {
    PngReader reader(in);
    return reader.readImage();
}

QImage decodePngImage(std::span<const std::uint8_t> file) {
    ChunkReader in(file);
    return decodePngImage(in);
}

engine::Bitmap decodePng(ChunkReader& in) {
    PngReader reader(in);
    return reader.readBitmap();
}

engine::Bitmap decodePng(std::span<const std::uint8_t> file) {
    ChunkReader in(file);
    return decodePng(in);
}

struct PngRowReader::State {
    std::unique_ptr<PngInflater> inflater; // with inflateAhead; outlives the decoder that reads it
    Decoder d;
    bool transparency = false; // colours: the decoded rows' fourth byte is an alpha
    bool greyBytes = false;    // 8-bit grey levels of an opaque grey file: the decoded rows are the greys
    QImage::Format format = QImage::Format_Invalid; // 16-bit grey levels: the decoded rows' form
    std::vector<std::uint8_t> decoded;              // grey levels: the band's rows as libpng gives them
    std::vector<engine::TColor> colours;            // 8-bit grey levels: one row's colours
    bool broken = false;                            // a read failed: the decoder is lost
};

PngRowReader::PngRowReader(PngReader& header, Rows rows, bool inflateAhead)
    : m_state(std::make_unique<State>()), m_width(header.width()), m_height(header.height()), m_rows(rows) {
    if (header.interlaced()) {
        throw std::logic_error("an interlaced PNG is read whole");
    }
    State& s = *m_state;
    const bool sixteen = rows == Rows::GreyLevels && header.sixteenBit();
    m_greyBits = sixteen ? 16 : 8;
    if (inflateAhead) {
        PngLayout layout;
        const std::int64_t rowBytes =
            (std::int64_t{m_width} * channelsOf(header.m_colourType) * header.m_bitDepth + 7) / 8;
        layout.rawBytes = std::int64_t{m_height} * (rowBytes + 1);
        layout.headEnd = header.m_imageDataAt - 8;
        layout.imageDataAt = header.m_imageDataAt;
        layout.imageDataLength = header.m_imageDataLength;
        // The bound some libpng versions put on an IDAT chunk's length ("chunk data is too
        // large"): the rows' bytes at 8 or 16 bits a sample, with zlib's overhead. Inflating
        // ahead refuses longer chunks whichever libpng decodes, so that it refuses no less.
        const std::uint64_t rowFactor = std::uint64_t{static_cast<std::uint32_t>(m_width)} *
                                            channelsOf(header.m_colourType) * (header.m_bitDepth > 8 ? 2 : 1) +
                                        1;
        std::uint64_t limit = std::uint64_t{static_cast<std::uint32_t>(m_height)} > 0xFFFFFFFFu / rowFactor
                                  ? kMaxChunkLength
                                  : std::uint64_t{static_cast<std::uint32_t>(m_height)} * rowFactor;
        limit += 6 + 5 * (limit / 32566 + 1);
        layout.imageChunkLimit = std::min<std::uint64_t>(limit, kMaxChunkLength);
        s.inflater = std::make_unique<PngInflater>(header.m_in, std::move(layout));
    }
    startDecoder(s.d, header.m_in, s.inflater.get());
    // An opaque grey map's levels are its greys (the luminance of a grey is the grey itself), so
    // they are decoded as they are, without going through colours.
    if (!readHeader(s.d, sixteen, rows == Rows::GreyLevels)) {
        failed(s.d);
    }
    const std::size_t rowBytes = png_get_rowbytes(s.d.png, s.d.info);
    const int channels = png_get_channels(s.d.png, s.d.info);
    const std::size_t width = static_cast<std::size_t>(m_width);
    const bool alpha = (png_get_color_type(s.d.png, s.d.info) & PNG_COLOR_MASK_ALPHA) != 0;
    if (!sixteen && rows == Rows::GreyLevels && channels == 1 && rowBytes == width) {
        s.greyBytes = true;
    } else if (!sixteen) {
        if (rowBytes != 4 * width) {
            invalid(); // not the four bytes a pixel asked for
        }
        s.transparency = channels == 4 && alpha;
        if (rows == Rows::GreyLevels) {
            s.colours.resize(width);
        }
    } else if (channels == 1 && rowBytes == 2 * width) {
        s.format = QImage::Format_Grayscale16;
    } else if (channels == 4 && rowBytes == 8 * width) {
        s.format = alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    } else {
        invalid();
    }
}

PngRowReader::~PngRowReader() = default;

void PngRowReader::decodeRows(std::uint8_t* first, std::ptrdiff_t strideBytes, std::int32_t count) {
    State& s = *m_state;
    if (count < 0 || count > rowsLeft()) {
        throw std::logic_error("more PNG rows than the picture has");
    }
    if (s.broken) {
        invalid();
    }
    s.broken = true; // until the rows are in
    if (count > 0 && !readSomeRows(s.d, first, strideBytes, count)) {
        failed(s.d);
    }
    s.broken = false;
    m_rowsRead += count;
}

void PngRowReader::readColours(engine::TColor* first, std::ptrdiff_t stride, std::int32_t count) {
    if (m_rows != Rows::Colours) {
        throw std::logic_error("a PNG row reader made for grey levels");
    }
    decodeRows(
        reinterpret_cast<std::uint8_t*>(first), stride * static_cast<std::ptrdiff_t>(sizeof(engine::TColor)), count);
    for (std::int32_t i = 0; i < count; ++i) {
        auto* row = reinterpret_cast<std::uint8_t*>(first + i * stride);
        if (m_state->transparency) {
            overWhite(row, static_cast<std::uint32_t>(m_width));
        }
    }
}

bool PngRowReader::readGreyLevels(std::uint16_t* first, std::ptrdiff_t stride, std::int32_t count) {
    State& s = *m_state;
    if (m_rows != Rows::GreyLevels) {
        throw std::logic_error("a PNG row reader made for colours");
    }
    const std::size_t width = static_cast<std::size_t>(m_width);
    const std::size_t rowBytes =
        m_greyBits == 16 ? (s.format == QImage::Format_Grayscale16 ? 2 : 8) * width : (s.greyBytes ? 1 : 4) * width;
    s.decoded.resize(rowBytes * static_cast<std::size_t>(std::max(count, 0)));
    decodeRows(s.decoded.data(), static_cast<std::ptrdiff_t>(rowBytes), count);
    bool colour = false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t* row = s.decoded.data() + static_cast<std::size_t>(i) * rowBytes;
        std::uint16_t* levels = first + i * stride;
        if (m_greyBits == 16) {
            colour |= greyRow16(s.format, row, m_width, levels);
            continue;
        }
        if (s.greyBytes) {
            std::copy(row, row + width, levels);
            continue;
        }
        if (s.transparency) {
            overWhite(row, static_cast<std::uint32_t>(m_width));
        }
        std::memcpy(s.colours.data(), row, rowBytes);
        colour |= engine::greyRowFromColors(s.colours.data(), m_width, levels);
    }
    return colour;
}

bool encodePng(const engine::Bitmap& bitmap, const ByteSink& sink, const PngWriteOptions& options) {
    return PngWriter::writeBitmap(bitmap, sink, options);
}

} // namespace tessellon::platform
