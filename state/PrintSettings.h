#pragma once

#include <optional>
#include <string>

namespace tessellon::state {

// "PrintSet.kvf": the four texts of the print settings dialog (X, Y, width ratio, height ratio)
// exactly as they stand, separated by single spaces, with no line end. Nothing is converted, so a
// ratio typed as 7.50 is kept as 7.50.

struct PrintSettingsTexts {
    std::string x = "5";
    std::string y = "5";
    std::string widthRatio = "7.5";
    std::string heightRatio = "7.5";
};

// What a file gave: a field the file had no word for is nullopt and keeps its text.
struct LoadedPrintSettings {
    std::optional<std::string> x;
    std::optional<std::string> y;
    std::optional<std::string> widthRatio;
    std::optional<std::string> heightRatio;
    friend bool operator==(const LoadedPrintSettings&, const LoadedPrintSettings&) = default;
};

// "%s %s %s %s" of the four texts.
std::string formatPrintSettings(const PrintSettingsTexts& texts);

// Writes the file at `path` through writeFileAtomically. Returns whether it was written.
bool WritePrintSettings(const std::string& path, const PrintSettingsTexts& texts);

// Reads up to four words (any white space between them; a 0x1A byte ends the file). Each word is
// read whole, however long, up to WordReader::kMaxWordLength; a longer word ends the reading and
// fills nothing. A file that cannot be opened fills nothing.
LoadedPrintSettings LoadPrintSettings(const std::string& path);

} // namespace tessellon::state
