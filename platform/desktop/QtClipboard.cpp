#include "platform/desktop/QtClipboard.h"

#include "engine/Error.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tessellon::platform {

QtClipboard::~QtClipboard() {
    QObject::disconnect(m_changed);
}

void QtClipboard::setChangeListener(std::function<void()> changed) {
    QObject::disconnect(m_changed);
    if (changed) {
        m_changed = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, std::move(changed));
    }
}

void QtClipboard::put(const Picture& picture) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage image = picture.toImage();
    if (image.isNull()) {
        clipboard->clear();
        return;
    }
    // RGB32 is what every reader of image/bmp and image/png on the other side expects to meet.
    clipboard->setImage(image.convertToFormat(QImage::Format_RGB32));
}

bool QtClipboard::hasBitmap() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasImage();
}

Picture QtClipboard::take() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasImage()) {
        throw Error(std::string(kUnsupportedClipboardFormat));
    }
    // An offer whose bytes do not decode (or exceed Qt's allocation limit) gives a null image.
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) {
        throw Error(std::string(kUnsupportedClipboardFormat));
    }
    return Picture::fromImage(image);
}

} // namespace tessellon::platform
