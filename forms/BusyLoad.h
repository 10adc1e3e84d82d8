#pragma once

#include "engine/GreyDepth.h"
#include "platform/io/Picture.h"

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace tessellon::forms {

// Loads a picture (or a depth map) without freezing the windows. `load` runs on a thread of its own; if it has not
// ended within kQuietTime (the usual picture has), every window of the program is disabled, so no
// command can run, and shows the busy cursor until it ends, while the event loop goes on: the
// windows keep drawing themselves and answer the window manager. A window closed meanwhile stays
// open. Then everything is as it was, and the picture is returned, or what `load` threw is thrown
// again. `load` must not touch a widget.
inline constexpr std::chrono::milliseconds kQuietTime{150};

// The waiting part of it: returns once `ended` says so, checked every few milliseconds, with the
// windows disabled and the busy cursor shown meanwhile.
void waitWithoutFreezing(const std::function<bool()>& ended);

template <typename Result> Result loadWithoutFreezing(const std::function<Result()>& load) {
    std::future<Result> result = std::async(std::launch::async, load);
    if (result.wait_for(kQuietTime) != std::future_status::ready) {
        waitWithoutFreezing(
            [&result] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    }
    return result.get();
}

// loadWithoutFreezing(Picture::load(path)). An Error it throws names the file: "file: message"
// (platform::namingFile; a message that names the file already stays as it is).
platform::Picture loadPictureFile(const std::string& path);
// loadWithoutFreezing(loadGreyLevels(path)): a depth map for Import Depth Map and the batch. Its
// errors name the file as loadPictureFile's do.
engine::GreyImage loadGreyLevelsFile(const std::string& path);

} // namespace tessellon::forms
