#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The four fields, in the order Done and Save check them.
enum class PrintField { X, Y, WidthRatio, HeightRatio };

// The check Done and Save make of one field: the text that replaces it when its number is out of
// range ("0" for an X or Y below 0, "1" for a ratio of 0 or below), nullopt when it passes and keeps
// its text exactly. Throws Error("'<text>' is not a valid floating point value") for a text that is
// not a number.
std::optional<std::string> printFieldCorrection(PrintField field, std::string_view text, char decimalSeparator);

// "%s %s %s %s" of the four texts.
std::string formatPrintSettings(const PrintSettingsTexts& texts);

// Writes the file at `path` through writeFileAtomically. Returns whether it was written.
bool WritePrintSettings(const std::string& path, const PrintSettingsTexts& texts);

// Reads up to four words (any white space between them; a 0x1A byte ends the file). Each word is
// read whole, however long, within the first WordReader::kMaxFileLength bytes of the file; a word
// that limit cuts ends the reading and fills nothing. A file that cannot be opened, or is no
// regular file, fills nothing.
LoadedPrintSettings LoadPrintSettings(const std::string& path);

} // namespace tessellon::state
