#pragma once

#include "engine/GenerationSettings.h"
#include "engine/SettingsModel.h"

#include <string>
#include <string_view>

namespace tessellon::state {

// The header word of the settings files this program writes.
inline constexpr std::string_view kSettingsHeader = "Format1.0";

// The settings file ("Settings.kvf" and the user's ".oxl" files) as text: the header and the 58
// values in file order, with CR LF after each of the first seven lines and nothing after the
// last. Every numeric value is read by the spin value rule, so a box holding no whole number is
// written as its minimum and its text becomes that minimum (with the reactions that follow).
std::string formatSettingsFile(engine::GenerationSettings& settings);

// Writes formatSettingsFile(settings) to `path`, replacing any file there only when the whole new
// file has been written (see writeFileAtomically). Returns whether it was. Never throws for an
// I/O failure; the caller shows "Unable to save settings to file." on false.
bool WriteSettingsFile(const std::string& path, engine::GenerationSettings& settings);

// The message for a save that failed.
inline constexpr std::string_view kUnableToSaveMessage = "Unable to save settings to file.";

struct SettingsLoadResult {
    enum class Status {
        Applied,        // the header was accepted and the values applied
        HeaderRejected, // the header word sorts after "Format1.0": nothing applied
        CannotOpen,     // the file could not be opened: nothing applied
        NoWord,         // the file holds no word at all: nothing applied
    };
    Status status = Status::CannotOpen;
    int valuesRead = 0; // how many of the 58 values were whole numbers before the reading stopped
};

// Reads the settings file at `path` and, when its header is accepted, applies it to the model's
// settings through their setters, so that the model's reactions run as the values arrive.
//
// The header word is compared with "Format1.0" byte by byte as unsigned values; a word that sorts
// after it (Format1.1, format1.0, Format1.0a) is rejected, any other (Format0.9, Format1, A, a
// number) accepted. The header may be of any length. Then up to 58 words are read; the first word
// that is not an optional sign and decimal digits fitting a signed 32-bit integer ends the reading
// (4.5 does, and gives nothing). Values are applied in the apply order, ChangeAllEdit before the
// sixteen depths; bounded boxes clamp them; the two list indices are program writes. Fields after
// the stopping point keep their values, except DotPosition 0, DotColorIndex 14, DotWidth 8,
// DotHeight 8 and SaveWindowAttributes on, which are preset and applied like read values. Last,
// the custom dot colour becomes available exactly when the applied DotColorIndex is 16.
//
// Throws nothing of its own; a listener of the settings may throw.
SettingsLoadResult LoadSettingsFile(const std::string& path, engine::SettingsModel& model);

// Save Changes: writes "Settings.kvf" in the program directory and, when that worked, marks the
// settings as saved (disables "&Save Changes"). Returns whether the file was written.
bool saveSettingsChanges(engine::SettingsModel& model, std::string_view programDirectory);

} // namespace tessellon::state
