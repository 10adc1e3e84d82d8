#pragma once

#include "engine/Bitmap.h"
#include "engine/Error.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace tessellon::engine {

struct FullDepthMap;
class PictureStream;

// The menu items whose states hold the run state and the pattern options.
enum class Item : int {
    Go2,                // "&Go": enabled <=> a new run may start
    Stop1,              // "S&top": enabled <=> a run is active
    Pause1,             // "&Pause"
    Proceed1,           // "&Proceed": visible <=> paused
    SavePattern1,       // enabled by every run
    RndmPattern1,       // "Use &Random Pattern"; checked: a run makes a new random pattern
    CurrentPattern1,    // "Use &Current Pattern"
    CopyPattern1,       // enabled by every run
    TilePattern1,       // checked: a short pattern repeats downwards
    GenerateWidthDots1, // checked: a finished run draws the width dots
};

enum class StatusBar : int {
    Main,    // the main window's StatusBar1 (panels 0 to 3)
    Pattern, // the pattern window's StatusBar1 (panel 0)
};

struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Everything a run needs of its surroundings. The main window implements it with its menu
// actions, status bars and images; tests and the command-line renderer with plain fields.
//
// A run calls the host only from the thread that started it. Whatever a host call does inside
// processEvents()/waitForEvents() (replace a picture, change a setting, stop the run), the run
// re-reads sizes, pictures and settings after the call returns.
class RunHost {
  public:
    virtual ~RunHost() = default;

    // The sizes of Image1's and PatternImage's pictures, whatever their kind (no pixel access).
    virtual PictureSize pictureSize() = 0;
    virtual PictureSize patternSize() = 0;

    // Pixel access. Each throws Error("Can only modify an image if it contains a bitmap") when the
    // picture is not a bitmap. An image without a picture gives an empty bitmap.
    // The reference stays valid until the next processEvents()/waitForEvents() call.
    virtual Bitmap& pictureBitmap() = 0;
    virtual Bitmap& patternBitmap() = 0;

    // Clears PatternImage and gives it a new white bitmap of width x height (negative counts as 0).
    virtual void replacePattern(std::int32_t width, std::int32_t height) = 0;

    // Menu item states.
    virtual bool isEnabled(Item item) = 0;
    virtual void setEnabled(Item item, bool enabled) = 0;
    virtual bool isVisible(Item item) = 0;
    virtual void setVisible(Item item, bool visible) = 0;
    virtual bool isChecked(Item item) = 0;
    virtual void setChecked(Item item, bool checked) = 0;

    // Sets a status panel's text. Setting the text it already shows may be a no-op.
    virtual void setStatusText(StatusBar bar, int panel, std::string_view text) = 0;
    // Repaints a status bar at once, so a text set between two yields is seen.
    virtual void repaintStatus(StatusBar bar) = 0;

    // Processes all pending interface events once.
    virtual void processEvents() = 0;
    // Processes events, waiting until at least one arrives (used while paused).
    virtual void waitForEvents() = 0;

    // The greyscale depth map that Image1's picture stands for when it is to be rendered in full
    // depth (FullDepth.h), or nullptr: the picture is a depth picture in the depth colours. A run
    // asks once, when it starts, and keeps the map it got.
    virtual std::shared_ptr<const FullDepthMap> fullDepthMap() { return nullptr; }

    // A picture that is never held whole, or nullptr: its rows pass through the stream
    // (PictureStream, RowPass.h), which the render pass hands them to instead of rendering
    // pictureBitmap() in place. pictureSize() still gives its size. A host that streams its
    // picture is not interactive, draws no width dots and is never asked for pictureBitmap().
    virtual PictureStream* pictureStream() { return nullptr; }

    // False where nothing can happen at a yield (no user, no events): the command-line renderer.
    // A run then skips its yield points, which changes nothing it produces, and may spread rows
    // over several threads.
    virtual bool interactive() { return true; }
};

// The pattern's bitmap for a pass that hands rows to threads, or nullptr when the pattern has no
// pixel access (the serial pass then fails at its first pattern read, as it should).
inline const Bitmap* patternBitmapIfAny(RunHost& host) {
    try {
        return &host.patternBitmap();
    } catch (const Error&) {
        return nullptr;
    }
}

} // namespace tessellon::engine
