#pragma once

#include <string>
#include <string_view>

namespace tessellon::state {

// The names of the state files kept in the program directory.
inline constexpr std::string_view kSettingsFileName = "Settings.kvf";
inline constexpr std::string_view kWindowAttributesFileName = "WinSett.kvf";
inline constexpr std::string_view kPrintSettingsFileName = "PrintSet.kvf";

// The path of a state file: the program directory, two slashes and the name ("%s//%s").
std::string stateFilePath(std::string_view programDirectory, std::string_view name);

// Replaces the file at `path` with exactly `bytes`, or leaves whatever was there untouched.
//
// The bytes go to a new file in the same folder, which is flushed to the disk and closed before
// it is renamed over `path`; so a reader sees either the old file or the whole new one, never a
// truncated or half-written one. An existing file's permission bits are kept; a new file gets the
// usual ones (0666 less the umask). A symbolic link is followed: the file it points to is
// replaced and the link stays.
//
// Returns true only when the new file is in place. Any failure (no such folder, no room, a
// folder in the way, no permission) returns false, removes the temporary file and leaves `path`
// as it was. Never throws for an I/O failure.
bool writeFileAtomically(const std::string& path, std::string_view bytes);

} // namespace tessellon::state
