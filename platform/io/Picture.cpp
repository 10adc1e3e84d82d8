#include "platform/io/Picture.h"

#include "engine/Error.h"
#include "platform/io/BmpCodec.h"
#include "platform/io/FileBytes.h"
#include "platform/io/JpegCodec.h"
#include "platform/io/MetafileCodec.h"
#include "platform/io/PictureLimits.h"
#include "platform/io/PngCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tessellon::platform {

namespace {

// The text after the last dot of the file name (not of a folder), as written.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) {
        return {};
    }
    return path.substr(dot + 1);
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Copies a 32-bit image whose memory holds B, G, R, x (Format_RGB32 and the ARGB32 forms) or
// R, G, B, x (the 8888 forms) into a bitmap, in one pass.
engine::Bitmap bitmapFrom32(const QImage& image, bool bgr) {
    engine::Bitmap out(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        engine::TColor* dst = out.row(y);
        if (bgr) {
            // 0xAARRGGBB as a number; TColor wants 0x00BBGGRR.
            for (int x = 0; x < image.width(); ++x) {
                const std::uint32_t p = src[x];
                dst[x] = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
            }
        } else {
            for (int x = 0; x < image.width(); ++x) {
                dst[x] = src[x] & 0x00FFFFFFu; // bytes R, G, B, x read as a little-endian number
            }
        }
    }
    return out;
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

} // namespace

Picture::Picture() = default;
Picture::~Picture() = default;
Picture::Picture(const Picture& other) = default;
Picture& Picture::operator=(const Picture& other) = default;
Picture::Picture(Picture&& other) noexcept = default;
Picture& Picture::operator=(Picture&& other) noexcept = default;

Picture Picture::fromBitmap(engine::Bitmap bitmap) {
    Picture p;
    p.m_kind = PictureKind::Bitmap;
    p.m_pixels = std::move(bitmap);
    return p;
}

Picture Picture::fromImage(const QImage& image) {
    if (image.isNull()) {
        return fromBitmap(engine::Bitmap());
    }
    checkPictureSize(image.width(), image.height());
    if (image.hasAlphaChannel()) {
        // Transparent parts show what lies beneath, and a fresh picture is white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        return fromBitmap(bitmapFrom32(flat, true));
    }
    switch (image.format()) {
    case QImage::Format_RGB32:
        return fromBitmap(bitmapFrom32(image, true));
    case QImage::Format_RGBX8888:
        return fromBitmap(bitmapFrom32(image, false));
    default:
        return fromBitmap(bitmapFrom32(image.convertToFormat(QImage::Format_RGB32), true));
    }
}

PictureKind Picture::kindForName(const std::string& path) {
    const std::string ext = lowered(extensionOf(path));
    if (isBmpName(path) || hasPngExtension(path)) {
        return PictureKind::Bitmap;
    }
    if (ext == "jpg" || ext == "jpeg") {
        return PictureKind::Jpeg;
    }
    if (ext == "ico") {
        return PictureKind::Icon;
    }
    if (ext == "emf") {
        return PictureKind::EnhancedMetafile;
    }
    if (ext == "wmf") {
        return PictureKind::Metafile;
    }
    return PictureKind::None;
}

bool Picture::isBmpName(const std::string& path) {
    return lowered(extensionOf(path)) == "bmp";
}

Picture Picture::load(const std::string& path) {
    const PictureKind kind = kindForName(path);
    if (kind == PictureKind::None) {
        throw Error("Unknown picture file extension (." + extensionOf(path) + ")");
    }
    const InputFile input(path);
    if (kind == PictureKind::Bitmap) {
        // A bitmap (and a PNG, a bitmap once read: saving writes its pixels) is written from its
        // pixels, so its file is read in chunks straight into them.
        ChunkReader in(input);
        return fromBitmap(hasPngExtension(path) ? decodePng(in) : decodeBmp(in));
    }

    Picture p;
    p.m_kind = kind;
    std::shared_ptr<std::vector<std::uint8_t>> file;
    switch (kind) {
    case PictureKind::Jpeg: {
        // Decoded from the file in chunks; the bytes it keeps are read once the picture is whole.
        ChunkReader in(input);
        std::int64_t length = 0;
        p.m_pixels = decodeJpeg(in, &length);
        file = std::make_shared<std::vector<std::uint8_t>>(readFileBytes(input, length));
        break;
    }
    case PictureKind::Icon:
        checkFileSize("Icon file", input.size(), kMaxIconFileBytes);
        file = std::make_shared<std::vector<std::uint8_t>>(readFileBytes(input, input.size()));
        p.m_pixels = decodeIcon(*file);
        break;
    case PictureKind::EnhancedMetafile:
    case PictureKind::Metafile:
        checkFileSize("Metafile", input.size(), kMaxMetafileFileBytes);
        file = std::make_shared<std::vector<std::uint8_t>>(readFileBytes(input, input.size()));
        p.m_pixels = kind == PictureKind::EnhancedMetafile ? decodeEmf(*file) : decodeWmf(*file);
        break;
    case PictureKind::Bitmap:
    case PictureKind::None:
        break;
    }
    p.m_file = std::move(file);
    return p;
}

namespace {

// The nearest pixel of every step-th row and column of a row-by-row BMP.
QImage bmpPreview(BmpReader& reader, int maxSide) {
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

// The preview's reads: small, as it reads little.
constexpr std::size_t kPreviewChunk = std::size_t{64} << 10;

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

} // namespace

QImage Picture::preview(const std::string& path, int maxSide) {
    try {
        QImage image;
        if (hasPngExtension(path)) {
            const InputFile input(path);
            const std::int64_t pixels = pngPixels(input);
            if (pixels > 0 && pixels <= kMaxPreviewPixels) {
                ChunkReader in(input, kPreviewChunk);
                PngReader reader(in); // walks the chunks' headers, then decodes to the last row
                image = fromBitmap(reader.readBitmap()).toImage();
            }
        } else {
            switch (kindForName(path)) {
            case PictureKind::Bitmap: {
                const InputFile input(path);
                ChunkReader in(input, kPreviewChunk);
                BmpReader reader(in);
                if (reader.rowByRow()) {
                    image = bmpPreview(reader, maxSide);
                } else if (std::int64_t{reader.width()} * reader.height() <= kMaxPreviewPixels) {
                    image = fromBitmap(reader.readPicture()).toImage();
                }
                break;
            }
            case PictureKind::Jpeg: {
                const InputFile input(path);
                ChunkReader in(input, kPreviewChunk);
                image = fromBitmap(decodeJpegReduced(in, maxSide, kMaxPreviewPixels)).toImage();
                break;
            }
            case PictureKind::Icon:
                if (InputFile(path).size() <= kMaxPreviewIconBytes) {
                    image = Picture::load(path).toImage();
                }
                break;
            default:
                break;
            }
        }
        if (image.width() > maxSide || image.height() > maxSide) {
            image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::FastTransformation);
        }
        return image;
    } catch (...) {
        return {};
    }
}

void Picture::save(const std::string& path) const {
    if (isEmpty()) {
        throw Error("Cannot save an empty picture");
    }
    const PictureKind nameKind = kindForName(path);
    const bool jpegName = nameKind == PictureKind::Jpeg;
    const bool pngName = hasPngExtension(path);
    // Kept bytes go out only under a name that does not ask for another format.
    const bool keptBytes =
        m_file != nullptr && nameKind != PictureKind::Bitmap && (!jpegName || m_kind == PictureKind::Jpeg);
    writeFileAtomically(path, [&](const ByteSink& sink) {
        if (keptBytes) {
            sink(*m_file);
        } else if (jpegName) {
            encodeJpeg(m_pixels, sink);
        } else if (pngName) {
            encodePng(m_pixels, sink);
        } else {
            encodeBmp(m_pixels, sink);
        }
    });
}

engine::Bitmap& Picture::bitmap() {
    if (m_kind == PictureKind::None) {
        m_kind = PictureKind::Bitmap;
    }
    if (m_kind != PictureKind::Bitmap) {
        throw Error("Can only modify an image if it contains a bitmap");
    }
    return m_pixels;
}

QImage Picture::toImage() const {
    if (m_kind == PictureKind::None || m_pixels.empty()) {
        return {};
    }
    // Qt expects the fourth byte of an RGBX pixel to be 0xFF; a stored TColor has 0 there, so the
    // copy sets it (some conversions would otherwise read it as transparency).
    QImage image(m_pixels.width(), m_pixels.height(), QImage::Format_RGBX8888);
    for (std::int32_t y = 0; y < m_pixels.height(); ++y) {
        const engine::TColor* src = m_pixels.row(y);
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (std::int32_t x = 0; x < m_pixels.width(); ++x) {
            dst[x] = src[x] | 0xFF000000u;
        }
    }
    return image;
}

QImage imageView(const engine::Bitmap& bitmap) {
    if (bitmap.empty()) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(bitmap.data()),
                  bitmap.width(),
                  bitmap.height(),
                  static_cast<qsizetype>(bitmap.width()) * 4,
                  QImage::Format_RGBX8888);
}

} // namespace tessellon::platform
