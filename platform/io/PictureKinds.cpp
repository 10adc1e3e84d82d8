#include "platform/io/PictureKinds.h"

#include "engine/Error.h"
#include "platform/io/BmpCodec.h"
#include "platform/io/BmpRows.h"
#include "platform/io/GreyLevels.h"
#include "platform/io/JpegCodec.h"
#include "platform/io/MetafileCodec.h"
#include "platform/io/Picture.h"
#include "platform/io/PictureLimits.h"
#include "platform/io/PngCodec.h"
#include "platform/io/PngRows.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tessellon::platform {

namespace {

// --- reading ---

// A bitmap is written from its pixels, so its file is read in chunks straight into them and not
// kept; a PNG is a bitmap once read.
DecodedFile decodeBmpFile(const InputFile& input) {
    ChunkReader in(input);
    return {decodeBmp(in), nullptr};
}

DecodedFile decodePngFile(const InputFile& input) {
    ChunkReader in(input);
    return {decodePng(in), nullptr};
}

// Decoded from the file in chunks; the bytes it keeps (jpegBytesToKeep) are read once the picture
// is whole.
DecodedFile decodeJpegFile(const InputFile& input) {
    ChunkReader in(input);
    JpegExtent extent;
    engine::Bitmap pixels = decodeJpeg(in, &extent);
    auto kept = jpegBytesToKeep(input, extent, std::int64_t{pixels.width()} * pixels.height());
    return {std::move(pixels), std::move(kept)};
}

// What Qt may allocate for an icon's picture: 16 M pixels of four bytes, far beyond the 256 x 256
// an icon holds, yet bounded whatever an entry's own header claims.
constexpr int kMaxIconMegabytes = 64;

engine::Bitmap decodeIcon(std::span<const std::uint8_t> file) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setAllocationLimit(kMaxIconMegabytes);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw Error("Icon image is not valid");
    }
    Picture picture = Picture::fromImage(image);
    return std::move(picture.bitmap());
}

// Icons and metafiles are read whole (their size checked first: PictureFileKind::read) and kept.
template <engine::Bitmap (*decodeBytes)(std::span<const std::uint8_t>)>
DecodedFile decodeWholeFile(const InputFile& input) {
    auto file = std::make_shared<std::vector<std::uint8_t>>(readFileBytes(input, input.size()));
    engine::Bitmap pixels = decodeBytes(*file);
    return {std::move(pixels), std::move(file)};
}

// Rows of grey levels read at a time from a PNG without interlacing.
constexpr std::int32_t kGreyRowsAtATime = 64;

// A 16-bit PNG keeps its 16 bits; any other is read as the colours of its bitmap. Without
// interlacing, the levels come a band of rows at a time, so neither the colours nor the 16-bit
// pixels are ever held whole; an interlaced file is read whole first.
engine::GreyImage pngGreyLevels(const InputFile& input) {
    ChunkReader in(input);
    PngReader reader(in);
    if (!reader.interlaced()) {
        PngRowReader rows(reader, PngRowReader::Rows::GreyLevels);
        engine::GreyImage grey;
        grey.width = rows.width();
        grey.height = rows.height();
        grey.bits = rows.greyBits();
        grey.levels.resize(static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height));
        for (std::int32_t y = 0; y < grey.height; y += kGreyRowsAtATime) {
            std::uint16_t* levels =
                grey.levels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(grey.width);
            grey.colour |= rows.readGreyLevels(levels, grey.width, std::min(kGreyRowsAtATime, rows.rowsLeft()));
        }
        return grey;
    }
    if (reader.sixteenBit()) {
        return greyLevelsOf(reader.readImage());
    }
    return engine::greyFromColors(reader.readBitmap());
}

// --- writing ---

bool encodeBmpFile(const engine::Bitmap& pixels, const ByteSink& sink, const SaveOptions&) {
    return encodeBmp(pixels, sink);
}

bool encodePngFile(const engine::Bitmap& pixels, const ByteSink& sink, const SaveOptions& options) {
    return encodePng(pixels, sink, options.png);
}

bool encodeJpegFile(const engine::Bitmap& pixels, const ByteSink& sink, const SaveOptions&) {
    return encodeJpeg(pixels, sink);
}

// --- the band pipeline's writers ---

std::unique_ptr<RowWriter> bmpRowsOut(std::int32_t width, std::int32_t height, const SaveOptions&) {
    return bmpRowWriter(width, height);
}

std::unique_ptr<RowWriter> pngRowsOut(std::int32_t width, std::int32_t height, const SaveOptions& options) {
    return pngRowWriter(width, height, options.png);
}

// --- previews ---

// The preview's reads: small, as it reads little.
constexpr std::size_t kPreviewChunk = std::size_t{64} << 10;

QImage imageOf(engine::Bitmap pixels) {
    return Picture::fromBitmap(std::move(pixels)).toImage();
}

// The nearest pixel of every step-th row and column of a row-by-row BMP.
QImage bmpRowsPreview(BmpReader& reader, int maxSide) {
    const std::int64_t w = reader.width();
    const std::int64_t h = reader.height();
    const std::int64_t step = std::max<std::int64_t>(1, (std::max(w, h) + maxSide - 1) / maxSide);
    // A row is read whole to sample it: no preview for rows of more than 64 K pixels.
    if (w > (std::int64_t{1} << 16)) {
        return {};
    }
    QImage image(
        static_cast<int>((w + step - 1) / step), static_cast<int>((h + step - 1) / step), QImage::Format_RGB32);
    std::vector<engine::TColor> row(static_cast<std::size_t>(w));
    for (std::int64_t r = 0; r < h;) {
        const std::int64_t y = reader.bottomUp() ? h - 1 - r : r;
        if (y % step != 0) {
            // On to the next row the preview shows.
            const std::int64_t next = reader.bottomUp() ? r + y % step : r + (step - y % step);
            if (next >= h) {
                break;
            }
            reader.skipRows(static_cast<std::int32_t>(next - r));
            r = next;
            continue;
        }
        reader.readRows(row.data(), 0, 1);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y / step)));
        for (std::int64_t x = 0; x < w; x += step) {
            const engine::TColor c = row[static_cast<std::size_t>(x)];
            dst[x / step] =
                qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c >> 16));
        }
        ++r;
    }
    return image;
}

// Of a row-by-row BMP only the rows and pixels the preview shows; an RLE one whole, if small.
QImage bmpPreview(const InputFile& input, int maxSide) {
    ChunkReader in(input, kPreviewChunk);
    BmpReader reader(in);
    if (reader.rowByRow()) {
        return bmpRowsPreview(reader, maxSide);
    }
    if (std::int64_t{reader.width()} * reader.height() <= Picture::kMaxPreviewPixels) {
        return imageOf(reader.readPicture());
    }
    return {};
}

// The pixel count a PNG file's header claims (its first chunk, IHDR, holds width and height), read
// without reading the rest; -1 when the file does not start as a PNG does. The preview walks and
// decodes only a file whose header claims a small picture.
std::int64_t pngPixels(const InputFile& input) {
    std::uint8_t head[24];
    if (input.readAt(0, head, sizeof head) != sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return -1;
    }
    const auto bigEndian = [&](int at) {
        return (std::int64_t{head[at]} << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    return bigEndian(16) * bigEndian(20);
}

QImage pngPreview(const InputFile& input, int /*maxSide*/) {
    const std::int64_t pixels = pngPixels(input);
    if (pixels <= 0 || pixels > Picture::kMaxPreviewPixels) {
        return {};
    }
    ChunkReader in(input, kPreviewChunk);
    PngReader reader(in); // walks the chunks' headers, then decodes to the last row
    return imageOf(reader.readBitmap());
}

QImage jpegPreview(const InputFile& input, int maxSide) {
    ChunkReader in(input, kPreviewChunk);
    return imageOf(decodeJpegReduced(in, maxSide, Picture::kMaxPreviewPixels));
}

QImage iconPreview(const InputFile& input, int /*maxSide*/) {
    if (input.size() > Picture::kMaxPreviewIconBytes) {
        return {};
    }
    return imageOf(decodeWholeFile<decodeIcon>(input).pixels);
}

// --- the table ---

constexpr std::string_view kBmpExtensions[] = {"bmp"};
constexpr std::string_view kPngExtensions[] = {"png"};
constexpr std::string_view kJpegExtensions[] = {"jpg", "jpeg"};
constexpr std::string_view kIconExtensions[] = {"ico"};
constexpr std::string_view kEmfExtensions[] = {"emf"};
constexpr std::string_view kWmfExtensions[] = {"wmf"};

using Format = PictureFormat;
using Kind = PictureKind;

// clang-format off
constexpr PictureFileKind kKinds[] = {
    // format                  name    dialogs' label        extensions       loads as                too large    largest file
    //     decode                       preview      grey levels    encode          rows in      rows out
    {Format::Bmp,              "BMP",  "Bitmaps",            kBmpExtensions,  Kind::Bitmap,           {},          0,
        decodeBmpFile,               bmpPreview,  nullptr,       encodeBmpFile,  openBmpRows, bmpRowsOut},
    {Format::Png,              "PNG",  "PNG pictures",       kPngExtensions,  Kind::Bitmap,           {},          0,
        decodePngFile,               pngPreview,  pngGreyLevels, encodePngFile,  openPngRows, pngRowsOut},
    {Format::Jpeg,             "JPEG", "JPEG Image File",    kJpegExtensions, Kind::Jpeg,             {},          0,
        decodeJpegFile,              jpegPreview, nullptr,       encodeJpegFile, nullptr,     nullptr},
    {Format::Icon,             "icon", "Icons",              kIconExtensions, Kind::Icon,             "Icon file", kMaxIconFileBytes,
        decodeWholeFile<decodeIcon>, iconPreview, nullptr,       nullptr,        nullptr,     nullptr},
    // Metafiles get no preview: their libraries cannot be bounded.
    {Format::EnhancedMetafile, "EMF",  "Enhanced Metafiles", kEmfExtensions,  Kind::EnhancedMetafile, "Metafile",  kMaxMetafileFileBytes,
        decodeWholeFile<decodeEmf>,  nullptr,     nullptr,       nullptr,        nullptr,     nullptr},
    {Format::Metafile,         "WMF",  "Metafiles",          kWmfExtensions,  Kind::Metafile,         "Metafile",  kMaxMetafileFileBytes,
        decodeWholeFile<decodeWmf>,  nullptr,     nullptr,       nullptr,        nullptr,     nullptr},
};
// clang-format on

static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(kKinds); ++i) {
            if (static_cast<std::size_t>(kKinds[i].format) != i) {
                return false;
            }
        }
        return true;
    }(),
    "one row per format, in the order of PictureFormat");

// Whether the extension as written is the listed one (lower case) without regard to case.
bool matches(std::string_view extension, std::string_view listed) {
    return extension.size() == listed.size() &&
           std::equal(extension.begin(), extension.end(), listed.begin(), [](char c, char l) {
               return std::tolower(static_cast<unsigned char>(c)) == static_cast<unsigned char>(l);
           });
}

// The row that lists the name's extension, and the extension as listed; none when no row does.
struct Listed {
    const PictureFileKind* kind = nullptr;
    std::string_view extension;
};

Listed findListed(std::string_view path) {
    const std::string_view extension = pictureFileExtension(path);
    for (const PictureFileKind& kind : kKinds) {
        for (const std::string_view listed : kind.extensions) {
            if (matches(extension, listed)) {
                return {&kind, listed};
            }
        }
    }
    return {};
}

} // namespace

DecodedFile PictureFileKind::read(const InputFile& file) const {
    if (maxFileBytes > 0) {
        checkFileSize(std::string(tooLargeName), file.size(), maxFileBytes);
    }
    return decode(file);
}

std::span<const PictureFileKind> pictureFileKinds() {
    return kKinds;
}

const PictureFileKind& pictureFileKind(PictureFormat format) {
    return kKinds[static_cast<std::size_t>(format)];
}

std::string_view pictureFileExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || dot < nameStart) {
        return {};
    }
    return path.substr(dot + 1);
}

std::string_view listedPictureExtension(std::string_view path) {
    return findListed(path).extension;
}

const PictureFileKind* pictureFileKindOf(std::string_view path) {
    return findListed(path).kind;
}

const PictureFileKind& pictureFileKindToRead(std::string_view path) {
    const PictureFileKind* kind = pictureFileKindOf(path);
    if (kind == nullptr) {
        std::string message = "Unknown picture file extension (.";
        message.append(pictureFileExtension(path)).append(")");
        throw Error(message);
    }
    return *kind;
}

bool isPictureFileName(std::string_view path, PictureFormat format) {
    const PictureFileKind* kind = pictureFileKindOf(path);
    return kind != nullptr && kind->format == format;
}

} // namespace tessellon::platform
