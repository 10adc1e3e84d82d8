// PNG files, decoded and encoded by Qt's PNG support.
//
// Layout, all numbers big-endian:
//   signature       8 bytes: 89 50 4E 47 0D 0A 1A 0A
//   chunks          each u32 length (at most 2^31 - 1), 4 type letters, the data, u32 CRC; the
//                   first is IHDR, the last IEND
//   IHDR, 13 bytes  u32 width, u32 height (both 1 .. 2^31 - 1), u8 bit depth, u8 colour type,
//                   u8 compression (0), u8 filter method (0), u8 interlace (0 none, 1 Adam7)
//                   colour types and their depths: 0 grey 1/2/4/8/16, 2 RGB 8/16, 3 palette
//                   1/2/4/8, 4 grey + alpha 8/16, 6 RGB + alpha 8/16
//   IDAT            one zlib stream spread over one or more chunks: the filtered rows
//
// Before Qt decodes anything, the chunks are walked to IEND and the header is checked here:
// that keeps the work of a damaged or hostile file small and its message specific. Limits:
//   - width x height at most engine::Bitmap::kMaxPixels;
//   - the IDAT chunks together must be large enough to hold the picture: deflate turns at most
//     kMaxInflateRatio bytes out of one, so a header claiming more pixel bytes than that many
//     times the image data is a file whose data ends early. A small file can therefore not make
//     the reader allocate more than its data could describe.
// The pixel memory is then allocated here, for exactly the size and format Qt will decode into,
// so Qt's own allocation limit (a fixed number of megabytes, shared by the whole process) never
// refuses a picture that the limits above allow.
//
// Qt reads the stored values: it applies no gamma (gAMA) and no colour profile (iCCP, sRGB), and
// neither do we. The writer gets an image without colour space and without text, so it writes no
// iCCP, sRGB, gAMA or text chunk: a viewer shows the colours that were saved. Its pHYs chunk says
// 96 dpi whatever screen there is or is not, so the same pixels give the same file wherever they
// are written.

#include "platform/io/PngCodec.h"

#include "engine/Error.h"
#include "platform/io/Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

namespace tessellon::platform {

namespace {

// The resolution every file written says: 96 dots an inch.
constexpr int kDotsPerMeter = 3780;

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kChunkOverhead = 12; // length, type, CRC
constexpr std::uint32_t kIhdrLength = 13;
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFu;
constexpr std::uint32_t kMaxDimension = 0x7FFFFFFFu;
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

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
};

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

// Walks the chunks and checks the header, as described at the top.
Header checkStructure(std::span<const std::uint8_t> file) {
    if (file.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
        invalid();
    }
    Header h;
    std::int64_t idatBytes = 0;
    bool first = true;
    std::size_t at = kSignature.size();
    for (;;) {
        if (file.size() - at < kChunkOverhead) {
            endsEarly();
        }
        const std::uint32_t length = be32(file.data() + at);
        const std::uint8_t* type = file.data() + at + 4;
        if (length > kMaxChunkLength) {
            invalid();
        }
        if (file.size() - at - kChunkOverhead < length) {
            endsEarly();
        }
        const std::uint8_t* data = type + 4;
        if (first != (std::memcmp(type, "IHDR", 4) == 0)) {
            invalid(); // IHDR comes first, and only there
        }
        if (first) {
            if (length != kIhdrLength) {
                invalid();
            }
            h.width = be32(data);
            h.height = be32(data + 4);
            h.bitDepth = data[8];
            h.colourType = data[9];
            const bool methodsKnown = data[10] == 0 && data[11] == 0 && data[12] <= 1;
            if (h.width == 0 || h.height == 0 || h.width > kMaxDimension || h.height > kMaxDimension ||
                !allowedDepth(h.colourType, h.bitDepth) || !methodsKnown) {
                invalid();
            }
            first = false;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            idatBytes += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += kChunkOverhead + length;
    }
    if (idatBytes == 0) {
        invalid();
    }
    const std::int64_t pixels = std::int64_t{h.width} * std::int64_t{h.height};
    if (pixels > engine::Bitmap::kMaxPixels) {
        throw Error("PNG image is too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) +
                    " pixels)");
    }
    // The pixel bits alone, without the filter byte of each row: a lower bound of what the
    // stream must inflate to.
    const std::int64_t pixelBytes = pixels * channelsOf(h.colourType) * h.bitDepth / 8;
    if (pixelBytes > idatBytes * kMaxInflateRatio) {
        endsEarly();
    }
    return h;
}

} // namespace

bool hasPngExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view ext = name.substr(dot + 1);
    return ext.size() == 3 && std::tolower(static_cast<unsigned char>(ext[0])) == 'p' &&
           std::tolower(static_cast<unsigned char>(ext[1])) == 'n' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'g';
}

QImage decodePngImage(std::span<const std::uint8_t> file) {
    const Header header = checkStructure(file);

    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size(static_cast<int>(header.width), static_cast<int>(header.height));
    const QImage::Format format = reader.imageFormat();
    if (reader.size() != size || format == QImage::Format_Invalid) {
        invalid();
    }
    // Allocated here, within the limits checked above; Qt decodes into it without allocating again.
    QImage image(size, format);
    if (image.isNull()) {
        throw Error("Not enough memory for a picture of " + std::to_string(header.width) + " x " +
                    std::to_string(header.height) + " pixels");
    }
    // read() reports failure only by its result: a stream that breaks off leaves a half-filled image.
    if (!reader.read(&image) || image.size() != size) {
        invalid();
    }
    return image;
}

engine::Bitmap decodePng(std::span<const std::uint8_t> file) {
    Picture picture = Picture::fromImage(decodePngImage(file));
    return std::move(picture.bitmap());
}

bool encodePng(const engine::Bitmap& bitmap, const ByteSink& sink) {
    // The bitmap's own memory is R, G, B, x: the writer drops the fourth byte and writes RGB.
    QImage view = imageView(bitmap);
    // A new image takes the resolution of the screen, or 100 dpi where there is none, and the
    // writer puts it in a pHYs chunk (it writes one whatever the resolution): the window and the
    // command line would write different bytes for the same pixels. Every file says 96 dpi, what
    // a usual screen shows.
    view.setDotsPerMeterX(kDotsPerMeter);
    view.setDotsPerMeterY(kDotsPerMeter);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (view.isNull() || !writer.write(view)) {
        invalid();
    }
    return sink(std::span(reinterpret_cast<const std::uint8_t*>(encoded.constData()),
                          static_cast<std::size_t>(encoded.size())));
}

} // namespace tessellon::platform
