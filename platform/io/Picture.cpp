#include "platform/io/Picture.h"

#include "engine/Error.h"
#include "platform/io/FileBytes.h"
#include "platform/io/PictureLimits.h"

#include <QPainter>

namespace tessellon::platform {

namespace {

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

Picture Picture::load(const std::string& path) {
    const PictureFileKind& fileKind = pictureFileKindToRead(path);
    const InputFile input(path);
    DecodedFile decoded = fileKind.read(input);
    Picture p;
    p.m_kind = fileKind.kind;
    p.m_pixels = std::move(decoded.pixels);
    p.m_file = std::move(decoded.bytes);
    return p;
}

QImage Picture::preview(const std::string& path, int maxSide) {
    try {
        const PictureFileKind* fileKind = pictureFileKindOf(path);
        if (fileKind == nullptr || fileKind->preview == nullptr) {
            return {};
        }
        QImage image = fileKind->preview(InputFile(path), maxSide);
        if (image.width() > maxSide || image.height() > maxSide) {
            image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::FastTransformation);
        }
        return image;
    } catch (...) {
        return {};
    }
}

void Picture::save(const std::string& path, const SaveOptions& options) const {
    if (isEmpty()) {
        throw Error("Cannot save an empty picture");
    }
    // A name of a kind written from pixels gets that format, unless the picture is of that kind
    // and keeps its file's bytes (a JPEG saved as JPEG); any other name gets the picture's own
    // format: its kept bytes, a JPEG that keeps none encoded afresh, or a BMP for a bitmap.
    const PictureFileKind* nameKind = pictureFileKindOf(path);
    const bool fromPixels = nameKind != nullptr && nameKind->encode != nullptr;
    const bool keptBytes = m_file != nullptr && (!fromPixels || nameKind->kind == m_kind);
    const PictureFormat ownFormat = m_kind == PictureKind::Jpeg ? PictureFormat::Jpeg : PictureFormat::Bmp;
    const auto encode = fromPixels ? nameKind->encode : pictureFileKind(ownFormat).encode;
    writeFileAtomically(path, [&](const ByteSink& sink) {
        if (keptBytes) {
            sink(*m_file);
        } else {
            encode(m_pixels, sink, options);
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
