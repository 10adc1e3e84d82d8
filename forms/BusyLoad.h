#pragma once

#include "platform/io/Picture.h"

#include <chrono>
#include <functional>

namespace tessellon::forms {

// Loads a picture without freezing the windows. `load` runs on a thread of its own; if it has not
// ended within kQuietTime (the usual picture has), every window of the program is disabled, so no
// command can run, and shows the busy cursor until it ends, while the event loop goes on: the
// windows keep drawing themselves and answer the window manager. A window closed meanwhile stays
// open. Then everything is as it was, and the picture is returned, or what `load` threw is thrown
// again. `load` must not touch a widget.
inline constexpr std::chrono::milliseconds kQuietTime{150};
platform::Picture loadWithoutFreezing(const std::function<platform::Picture()>& load);

// loadWithoutFreezing(Picture::load(path)).
platform::Picture loadPictureFile(const std::string& path);

} // namespace tessellon::forms
