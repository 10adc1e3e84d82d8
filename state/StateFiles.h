#pragma once

#include <string>
#include <string_view>

namespace tessellon::state {

// The state files: what the program keeps between starts, each a small text file in the program
// directory. Their formats are in SettingsFile.h, WindowAttributes.h, PrintSettings.h and
// DepthMapChoices.h.
inline constexpr std::string_view kSettingsFileName = "Settings.kvf";
inline constexpr std::string_view kWindowAttributesFileName = "WinSett.kvf";
inline constexpr std::string_view kPrintSettingsFileName = "PrintSet.kvf";
// The choices of Import Depth Map.
inline constexpr std::string_view kDepthMapChoicesFileName = "DepthMap.kvf";

// The path of a state file: the program directory, two slashes and the name ("%s//%s").
std::string stateFilePath(std::string_view programDirectory, std::string_view name);

// Where the state files live: the program directory, fixed once by the start-up sequence (the
// current directory of that moment, made absolute) and kept while the current directory moves.
// Empty before start-up. One object serves the whole program; every window reaches it through
// its Services, and reads, writes and tests for every state file by the paths it forms.
class StateFiles {
  public:
    void setProgramDirectory(std::string directory) { m_programDirectory = std::move(directory); }
    const std::string& programDirectory() const { return m_programDirectory; }

    // The state file `name` in the program directory: stateFilePath(programDirectory(), name).
    std::string path(std::string_view name) const;
    // Whether something of that name (a file, or anything else) is there.
    bool exists(std::string_view name) const;

  private:
    std::string m_programDirectory;
};

} // namespace tessellon::state
