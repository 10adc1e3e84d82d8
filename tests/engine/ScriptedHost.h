/*
 * Gives tests a RunHost that lives in memory: the run reads and writes plain fields, and the
 * setters and event calls leave text entries in a log. A test prepares the fields, starts a run
 * and then inspects fields, log and counters; onEvents lets it act in the middle of the run, on
 * the same thread. Fields written directly bypass the log, while calls through the RunHost
 * interface that set something are recorded. Two helpers build small pictures and copy out rows
 * for comparison.
 */
#pragma once

#include "engine/Bitmap.h"
#include "engine/Error.h"
#include "engine/RunHost.h"

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::engine::testing {

inline const char* itemName(Item item) {
    // Indexed by the numeric value of Item, so the order must follow that enum. A new item needs a
    // name here and room in ScriptedHost::items, which has the same length of 10; neither lookup
    // checks its index.
    static constexpr std::array<const char*, 10> kNames{"Go2",
                                                        "Stop1",
                                                        "Pause1",
                                                        "Proceed1",
                                                        "SavePattern1",
                                                        "RndmPattern1",
                                                        "CurrentPattern1",
                                                        "CopyPattern1",
                                                        "TilePattern1",
                                                        "GenerateWidthDots1"};
    return kNames[static_cast<int>(item)];
}

// The defaults describe an ordinary usable item, so the ScriptedHost constructor sets only what
// differs.
struct ItemState {
    bool enabled = true;
    bool visible = true;
    bool checked = false;
};

// A run host made of plain fields. It starts as the program does: idle, Use Random Pattern
// checked, the pattern items disabled. Every call that changes something is logged, so tests can
// check the order of a run; `onEvents` runs inside every processEvents() and waitForEvents(), which
// is where a test stops, pauses or changes things at a chosen yield.
class ScriptedHost : public RunHost {
  public:
    // Runs draw into this bitmap in place. To repeat a run on the same input, assign the picture
    // again first.
    Bitmap picture;
    Bitmap pattern;
    // When false, pictureBitmap() throws, while pictureSize() still reports the size of the bitmap
    // field. The pattern's flag works alike, except that replacePattern() sets it back to true.
    bool pictureIsBitmap = true;
    bool patternIsBitmap = true;
    bool isInteractive = true;
    std::shared_ptr<const FullDepthMap> fullDepth; // what fullDepthMap() gives

    std::array<ItemState, 10> items{};
    // Indexed by status bar, then by panel 0 to 3.
    std::array<std::array<std::string, 4>, 2> status{};
    std::vector<std::string> log;
    // Turn off for big runs whose log is not examined. Counters and onEvents work regardless.
    bool logging = true;

    std::function<void()> onEvents;
    int processEventsCalls = 0;
    int waitCalls = 0;
    // A test whose pause is never lifted fails instead of hanging.
    int maxWaits = 10000;

    // Sets the fields directly instead of calling the setters, so the log is still empty when a
    // test begins.
    ScriptedHost() {
        item(Item::Stop1).enabled = false;
        item(Item::Pause1).enabled = false;
        item(Item::Proceed1).visible = false;
        item(Item::SavePattern1).enabled = false;
        item(Item::RndmPattern1).enabled = false;
        item(Item::RndmPattern1).checked = true;
        item(Item::CurrentPattern1).enabled = false;
        item(Item::CopyPattern1).enabled = false;
    }

    // Gives write access without a log entry, which suits set-up. Changes made by the run go
    // through the setters below and are logged.
    ItemState& item(Item i) { return items[static_cast<int>(i)]; }
    const std::string& text(StatusBar bar, int panel) const { return status[static_cast<int>(bar)][panel]; }

    // Go alone separates idle from the other two states. Neither the pattern items nor Proceed1's
    // enabled field count.
    bool idle() {
        return item(Item::Go2).enabled && !item(Item::Stop1).enabled && !item(Item::Pause1).enabled &&
               item(Item::Pause1).visible && !item(Item::Proceed1).visible;
    }
    bool running() {
        return !item(Item::Go2).enabled && item(Item::Stop1).enabled && item(Item::Pause1).enabled &&
               item(Item::Pause1).visible && !item(Item::Proceed1).visible;
    }
    // Differs from running() only in which of Pause1 and Proceed1 is visible. Pause1 stays enabled
    // while hidden.
    bool paused() {
        return !item(Item::Go2).enabled && item(Item::Stop1).enabled && item(Item::Pause1).enabled &&
               !item(Item::Pause1).visible && item(Item::Proceed1).visible;
    }

    // The log entries that start with `prefix`.
    std::vector<std::string> logged(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& entry : log) {
            if (entry.starts_with(prefix)) {
                out.push_back(entry);
            }
        }
        return out;
    }

    PictureSize pictureSize() override { return {picture.width(), picture.height()}; }
    PictureSize patternSize() override { return {pattern.width(), pattern.height()}; }

    Bitmap& pictureBitmap() override {
        if (!pictureIsBitmap) {
            throw Error("Can only modify an image if it contains a bitmap");
        }
        return picture;
    }
    Bitmap& patternBitmap() override {
        if (!patternIsBitmap) {
            throw Error("Can only modify an image if it contains a bitmap");
        }
        return pattern;
    }
    void replacePattern(std::int32_t width, std::int32_t height) override {
        record("replacePattern " + std::to_string(width) + "x" + std::to_string(height));
        // Resizes the same Bitmap object, so a reference obtained earlier from patternBitmap()
        // still refers to the pattern, now with its new size and contents.
        pattern.reset(width, height);
        patternIsBitmap = true;
    }

    bool isEnabled(Item i) override { return item(i).enabled; }
    void setEnabled(Item i, bool enabled) override {
        // Logs the call even if the value stays the same, as do the other setters. A run that was
        // never paused therefore still ends with "show Pause1" and "hide Proceed1".
        record(std::string(enabled ? "enable " : "disable ") + itemName(i));
        item(i).enabled = enabled;
    }
    bool isVisible(Item i) override { return item(i).visible; }
    void setVisible(Item i, bool visible) override {
        record(std::string(visible ? "show " : "hide ") + itemName(i));
        item(i).visible = visible;
    }
    bool isChecked(Item i) override { return item(i).checked; }
    void setChecked(Item i, bool checked) override {
        record(std::string(checked ? "check " : "uncheck ") + itemName(i));
        item(i).checked = checked;
    }

    void setStatusText(StatusBar bar, int panel, std::string_view t) override {
        // Tests match on this form, for example "main 1: Pattern Width: 30, Pattern Height: 2";
        // changing it breaks the filters and the expected sequences.
        record(std::string(bar == StatusBar::Main ? "main " : "pattern ") + std::to_string(panel) + ": " +
               std::string(t));
        status[static_cast<int>(bar)][panel] = std::string(t);
    }
    void repaintStatus(StatusBar bar) override { record(bar == StatusBar::Main ? "repaint main" : "repaint pattern"); }

    void processEvents() override {
        // Counts and logs before calling the handler, so during the first yield a handler reads 1
        // and finds this event at the end of the log.
        ++processEventsCalls;
        record("processEvents");
        // Calling an empty std::function throws, and many tests set no handler.
        if (onEvents) {
            onEvents();
        }
    }
    void waitForEvents() override {
        // With the default limit, waits 1 to 10000 go through and the next one throws before it is
        // logged or handled. Nothing blocks here, so a run that stays paused reaches the limit
        // quickly.
        if (++waitCalls > maxWaits) {
            throw std::runtime_error("the run stayed paused");
        }
        record("waitForEvents");
        if (onEvents) {
            onEvents();
        }
    }

    bool interactive() override { return isInteractive; }
    std::shared_ptr<const FullDepthMap> fullDepthMap() override { return fullDepth; }

  private:
    void record(std::string entry) {
        if (logging) {
            log.push_back(std::move(entry));
        }
    }
};

// A picture filled row by row from a list of colours.
inline Bitmap pictureOf(std::int32_t width, std::int32_t height, const std::vector<TColor>& pixels) {
    Bitmap b(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Needs at least width * height colours, since the index is not checked. In a picture
            // 3 wide, pixel (1, 2) takes entry 2 * 3 + 1 = 7.
            b.setPixel(x, y, pixels[static_cast<std::size_t>(y * width + x)]);
        }
    }
    return b;
}

// Returns a copy that later drawing does not change. The row must exist; y is not checked here.
inline std::vector<TColor> rowOf(const Bitmap& b, std::int32_t y) {
    return std::vector<TColor>(b.row(y), b.row(y) + b.width());
}

} // namespace tessellon::engine::testing
