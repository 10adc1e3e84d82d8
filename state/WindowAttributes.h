#pragma once

#include "engine/SettingsModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::state {

// "WinSett.kvf": the layout of the two windows and five menu checks, one line of fifteen decimal
// integers separated by single spaces, with no line end:
//   main state, width, height, left, top, path bar, status bar, pattern window, tile pattern,
//   width dots, pattern window state, width, height, left, top.
// A window state is 0 normal, 1 minimised, 2 maximised; a menu check is 1 or 0.

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

// The state a stored value stands for: its low byte, where 1 and 2 are minimised and maximised
// and anything but 0, 1 or 2 counts as normal.
WindowState windowStateFromValue(std::int32_t value);

struct WindowGeometry {
    std::int32_t state = 0; // as stored; see windowStateFromValue
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

struct WindowAttributes {
    WindowGeometry main;
    bool showPathBar = true;
    bool showStatusBar = true;
    bool showPattern = true;
    bool tilePattern = true;
    bool generateWidthDots = false;
    WindowGeometry pattern;
    friend bool operator==(const WindowAttributes&, const WindowAttributes&) = default;
};

// The file's text: "%d %d ... %d", the flags as 1 or 0.
std::string formatWindowAttributes(const WindowAttributes& attributes);

// Writes the file at `path` through writeFileAtomically. Returns whether it was written; the exit
// sequence ignores a failure.
bool WriteWindowAttributes(const std::string& path, const WindowAttributes& attributes);

// Reads fifteen whole numbers separated by any white space (a 0x1A byte ends the file; anything
// after the fifteenth is ignored). A file that cannot be opened or gives fewer than fifteen whole
// numbers (a word that is not one stops the reading) gives nullopt, and the caller applies
// nothing; start-up still enables "&Reset Attributes" so that the user can remove the file.
// A flag is on when its value is not 0.
std::optional<WindowAttributes> LoadWindowAttributes(const std::string& path);

// Reset Attributes: deletes "WinSett.kvf" in the program directory; when a file was there and is
// gone, disables "&Reset Attributes". Without a file nothing happens and the button stays as it
// is. Returns whether a file was deleted.
bool resetAttributes(engine::SettingsModel& model, std::string_view programDirectory);

} // namespace tessellon::state
