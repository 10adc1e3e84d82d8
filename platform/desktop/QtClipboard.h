#pragma once

#include "platform/desktop/Clipboard.h"

#include <QMetaObject>

namespace tessellon::platform {

// The clipboard of the running QGuiApplication (QGuiApplication::clipboard()), which must exist
// while this object is used. Pictures go on as image data, which Qt offers other programs as
// image/png, image/bmp and the other image types it can write; any image type Qt can read is
// taken back.
//
// Changes are those QClipboard::dataChanged tells of: on X11 also those of other programs, as
// soon as they take the clipboard.
class QtClipboard final : public Clipboard {
  public:
    QtClipboard() = default;
    ~QtClipboard() override;
    QtClipboard(const QtClipboard&) = delete;
    QtClipboard& operator=(const QtClipboard&) = delete;

    void put(const Picture& picture) override;
    bool hasBitmap() override;
    Picture take() override;
    void setChangeListener(std::function<void()> changed) override;

  private:
    QMetaObject::Connection m_changed;
};

} // namespace tessellon::platform
