#pragma once

#include "platform/desktop/Clipboard.h"

namespace tessellon::platform {

// The clipboard of the running QGuiApplication (QGuiApplication::clipboard()), which must exist
// while this object is used. Pictures go on as image data, which Qt offers other programs as
// image/png, image/bmp and the other image types it can write; any image type Qt can read is
// taken back.
class QtClipboard final : public Clipboard {
  public:
    void put(const Picture& picture) override;
    bool hasBitmap() override;
    Picture take() override;
};

} // namespace tessellon::platform
