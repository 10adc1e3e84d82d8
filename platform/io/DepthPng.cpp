/*
 * Saves a revealed depth as a 16-bit grey and alpha PNG through libpng and reads such files back.
 * On the way out, saveDepthPng runs inside the atomic writer, and an Encoder carries the sink and
 * any failure through libpng's C callbacks, whose errors jump back into writeLevels. On the way
 * in, readDepthPngInfo walks the chunks itself to find the text, and loadDepthPng calls it first,
 * then decodes the pixels with a second reader from the start of the file. Both directions share
 * the same two text keys, so they must change together.
 */
#include "platform/io/DepthPng.h"

#include "engine/Error.h"
#include "platform/io/FileBytes.h"
#include "platform/io/PngCodec.h"

#include <png.h>

#include <array>
#include <cstring>
#include <exception>

namespace tessellon::platform {

namespace {

// The state of one write, which the callbacks reach through libpng's io pointer. It owns png and
// info but only points at the sink, which must outlive it.
struct Encoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const ByteSink* sink = nullptr;
    bool refused = false;
    // What the sink threw, kept here because an exception must not unwind through libpng's C
    // frames.
    std::exception_ptr thrown;

    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    // Runs after success and after a throw alike. libpng accepts null pointers here, so a
    // half-made pair can be destroyed too.
    ~Encoder() { png_destroy_write_struct(&png, &info); }
};

// libpng requires that its error function does not return, so this one jumps to the setjmp in
// writeLevels.
extern "C" void depthPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

extern "C" void depthPngWarning(png_structp, png_const_charp) {}

extern "C" void depthPngWrite(png_structp png, png_bytep data, std::size_t length) {
    auto* e = static_cast<Encoder*>(png_get_io_ptr(png));
    bool ok = false;
    try {
        ok = (*e->sink)(std::span<const std::uint8_t>(data, length));
    } catch (...) {
        e->thrown = std::current_exception();
    }
    // Stands after the catch block, so that the handler has ended before png_error jumps away. A
    // throw leaves ok false and therefore sets refused as well.
    if (!ok) {
        e->refused = true;
        png_error(png, "write");
    }
}

// Does nothing, but must be given: with a null flush function libpng would use its own, which
// treats the io pointer as a FILE.
extern "C" void depthPngFlush(png_structp) {}

bool writeLevels(Encoder& e, const engine::DepthLevels& levels, const std::string& range, bool crossEyed) {
    if (setjmp(png_jmpbuf(e.png))) {
        return false;
    }
    png_set_write_fn(e.png, &e, depthPngWrite, depthPngFlush);
    // A depth map is smooth and its alpha mostly one value: the fastest compression with the
    // filter that predicts from the left packs it nearly as small as the slowest, in a fraction
    // of the time.
    png_set_compression_level(e.png, 1);
    png_set_filter(e.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    // libpng passes compressed data on when this buffer is full, so 256 KiB keeps the calls to the
    // sink few.
    png_set_compression_buffer_size(e.png, std::size_t{256} << 10);
    png_set_IHDR(e.png,
                 e.info,
                 static_cast<png_uint_32>(levels.width),
                 static_cast<png_uint_32>(levels.height),
                 16,
                 PNG_COLOR_TYPE_GRAY_ALPHA,
                 PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // libpng keeps the pointers until the info is written; the strings outlive that.
    std::array<png_text, 2> text{};
    std::string key = std::string(engine::kSeparationsKey);
    std::string viewingKey = kViewingKey;
    std::string viewing = kCrossEyedViewing;
    text[0].compression = PNG_TEXT_COMPRESSION_NONE;
    text[0].key = key.data();
    text[0].text = const_cast<char*>(range.c_str());
    text[0].text_length = range.size();
    text[1].compression = PNG_TEXT_COMPRESSION_NONE;
    text[1].key = viewingKey.data();
    text[1].text = viewing.data();
    text[1].text_length = viewing.size();
    // Without crossEyed only the first entry is written; readDepthPngInfo takes the missing key as
    // false.
    png_set_text(e.png, e.info, text.data(), crossEyed ? 2 : 1);
    png_write_info(e.png, e.info);
    std::vector<png_byte> row(static_cast<std::size_t>(levels.width) * 4);
    for (std::int32_t y = 0; y < levels.height; ++y) {
        // Widened before multiplying: 50000 rows of 50000 pixels would overflow 32-bit arithmetic.
        const std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(levels.width);
        for (std::int32_t x = 0; x < levels.width; ++x) {
            const std::uint16_t g = levels.grey[first + static_cast<std::size_t>(x)];
            const std::uint16_t a = levels.alpha[first + static_cast<std::size_t>(x)];
            png_byte* p = row.data() + static_cast<std::size_t>(x) * 4;
            // PNG stores 16-bit samples high byte first, whatever the machine's own order: grey
            // 0x1234 with alpha 0xFFFF becomes 12 34 FF FF.
            p[0] = static_cast<png_byte>(g >> 8);
            p[1] = static_cast<png_byte>(g & 0xFF);
            p[2] = static_cast<png_byte>(a >> 8);
            p[3] = static_cast<png_byte>(a & 0xFF);
        }
        png_write_row(e.png, row.data());
    }
    // Writes out what the compressor still holds, so the sink can still fail here.
    png_write_end(e.png, nullptr);
    return true;
}

// Each shifted byte is made unsigned first, as 0x80 or more moved up 24 bits would not fit an int.
// The bytes 00 00 01 02 give 258.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

} // namespace

// Both planes of levels must hold width * height values, row after row from the top.
void saveDepthPng(const std::string& path, const engine::DepthLevels& levels, bool crossEyed) {
    if (levels.width <= 0 || levels.height <= 0) {
        throw Error("PNG image is not valid");
    }
    const std::string range = engine::separationsText(levels.range);
    writeFileAtomically(path, [&](const ByteSink& sink) {
        Encoder e;
        e.sink = &sink;
        e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, depthPngError, depthPngWarning);
        e.info = e.png == nullptr ? nullptr : png_create_info_struct(e.png);
        // One test covers both failures, since info stays null when png could not be created.
        if (e.info == nullptr) {
            throw std::bad_alloc();
        }
        const bool written = writeLevels(e, levels, range, crossEyed);
        // Must come before the next test: a throwing sink also sets refused, and its own exception
        // would be replaced by the general error.
        if (e.thrown) {
            std::rethrow_exception(e.thrown);
        }
        if (!written || e.refused) {
            throw Error("Cannot create file " + path);
        }
    });
}

std::optional<DepthPngInfo> readDepthPngInfo(const std::string& path) {
    const InputFile file(path);
    ChunkReader in(file);
    static constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::array<std::uint8_t, 8> header{};
    if (in.read(header.data(), 8) != 8 || header != kSignature) {
        return std::nullopt;
    }
    std::optional<engine::SeparationRange> range;
    bool crossEyed = false;
    std::vector<std::uint8_t> data;
    // Each turn reads a chunk's length and type, four bytes each. The data and a four-byte
    // checksum follow, which is passed over without being compared.
    while (in.read(header.data(), 8) == 8) {
        const std::uint32_t length = bigEndian32(header.data());
        // PNG limits a chunk's length to 31 bits, so a larger one means the structure can't be
        // followed further. What was found before it still counts.
        if (length > 0x7FFFFFFFu) {
            break;
        }
        if (std::memcmp(header.data() + 4, "IEND", 4) == 0) {
            break;
        }
        if (std::memcmp(header.data() + 4, "tEXt", 4) == 0 && length <= kMaxTextChunk) {
            data.resize(length);
            if (in.read(data.data(), length) != length || !in.skip(4)) {
                break;
            }
            const auto* text = reinterpret_cast<const char*>(data.data());
            const std::string_view chunk(text, data.size());
            const std::size_t nul = chunk.find('\0');
            if (nul != std::string_view::npos) {
                const std::string_view key = chunk.substr(0, nul);
                const std::string_view value = chunk.substr(nul + 1);
                if (key == engine::kSeparationsKey) {
                    // A repeated key replaces the earlier value, so the last such chunk decides.
                    range = engine::parseSeparations(value);
                } else if (key == kViewingKey) {
                    crossEyed = value == kCrossEyedViewing;
                }
            }
            continue;
        }
        if (!in.skip(std::int64_t{length} + 4)) {
            break;
        }
    }
    if (!range) {
        return std::nullopt;
    }
    return DepthPngInfo{*range, crossEyed};
}

DepthPng loadDepthPng(const std::string& path) {
    // Done before decoding, so a file without the chunk is refused at the cost of a walk through
    // its headers.
    const std::optional<DepthPngInfo> info = readDepthPngInfo(path);
    if (!info) {
        throw Error(path + " holds no \"Separations\" text chunk");
    }
    const InputFile file(path);
    ChunkReader in(file);
    const QImage image = decodePngImage(in);
    DepthPng out;
    out.crossEyed = info->crossEyed;
    engine::DepthLevels& levels = out.levels;
    levels.width = image.width();
    levels.height = image.height();
    levels.range = info->range;
    const std::size_t n = static_cast<std::size_t>(levels.width) * static_cast<std::size_t>(levels.height);
    levels.grey.resize(n);
    levels.alpha.resize(n);
    const QImage wide = image.convertToFormat(QImage::Format_RGBA64);
    for (std::int32_t y = 0; y < levels.height; ++y) {
        const auto* row = reinterpret_cast<const QRgba64*>(wide.constScanLine(y));
        for (std::int32_t x = 0; x < levels.width; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(levels.width) + static_cast<std::size_t>(x);
            // A grey picture has equal red, green and blue after the conversion, so red alone
            // gives the grey level.
            levels.grey[i] = row[x].red();
            levels.alpha[i] = row[x].alpha();
        }
    }
    return out;
}

} // namespace tessellon::platform
