#pragma once

#include "platform/io/Picture.h"

#include <functional>
#include <string_view>

namespace tessellon::platform {

// What a paste reports when the clipboard holds nothing it can read as a picture.
inline constexpr std::string_view kUnsupportedClipboardFormat = "Unsupported clipboard format";

// The system clipboard, as far as pictures go.
class Clipboard {
  public:
    virtual ~Clipboard() = default;

    // Replaces the clipboard's contents with the picture's pixels as a bitmap image, whatever the
    // picture's kind. An empty picture empties the clipboard. Throws Error when the clipboard
    // cannot take it.
    virtual void put(const Picture& picture) = 0;

    // Whether the clipboard offers a bitmap image now. Never throws.
    virtual bool hasBitmap() = 0;

    // The offered picture, always of kind Bitmap. Throws Error(kUnsupportedClipboardFormat) when
    // nothing readable is offered, or Error from Picture::fromImage for a picture too large; the
    // caller assigns the result only after this returns, so a failed paste changes nothing.
    virtual Picture take() = 0;

    // Calls `changed` after every change of the clipboard's contents, whoever made it (this
    // program or another), on the user-interface thread, until it is replaced; an empty function
    // ends the calls. The owner of `changed` must replace it before it goes away.
    virtual void setChangeListener(std::function<void()> changed) = 0;
};

} // namespace tessellon::platform
