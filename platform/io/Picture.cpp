#include "platform/io/Picture.h"

#include "engine/Error.h"

namespace tessellon::platform {

Picture::Picture() = default;
Picture::~Picture() = default;
Picture::Picture(const Picture& other) = default;
Picture& Picture::operator=(const Picture& other) = default;
Picture::Picture(Picture&& other) noexcept = default;
Picture& Picture::operator=(Picture&& other) noexcept = default;

Picture Picture::fromBitmap(engine::Bitmap bitmap) {
    Picture p;
    p.m_kind = PictureKind::Bitmap;
    p.m_bitmap = std::move(bitmap);
    return p;
}

Picture Picture::fromImage(const QImage&) {
    return fromBitmap(engine::Bitmap());
}

Picture Picture::load(const std::string& path) {
    throw Error("Cannot open file " + path);
}

void Picture::save(const std::string& path) const {
    throw Error("Cannot create file " + path);
}

bool Picture::isEmpty() const {
    return width() == 0 || height() == 0;
}
std::int32_t Picture::width() const {
    return m_kind == PictureKind::Bitmap ? m_bitmap.width() : m_image.width();
}
std::int32_t Picture::height() const {
    return m_kind == PictureKind::Bitmap ? m_bitmap.height() : m_image.height();
}

engine::Bitmap& Picture::bitmap() {
    if (m_kind == PictureKind::None) {
        m_kind = PictureKind::Bitmap;
    }
    if (m_kind != PictureKind::Bitmap) {
        throw Error("Can only modify an image if it contains a bitmap");
    }
    return m_bitmap;
}

const engine::Bitmap* Picture::bitmapIfAny() const {
    return m_kind == PictureKind::Bitmap ? &m_bitmap : nullptr;
}

QImage Picture::toImage() const {
    return m_image;
}

QImage imageView(const engine::Bitmap& bitmap) {
    return QImage(reinterpret_cast<const uchar*>(bitmap.data()),
                  bitmap.width(),
                  bitmap.height(),
                  static_cast<qsizetype>(bitmap.width()) * 4,
                  QImage::Format_RGBX8888);
}

} // namespace tessellon::platform
