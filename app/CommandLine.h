#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessellon::app {

// What the desktop program's command line asks for. The toolkit's own options (-platform,
// -display, -style, ...) are taken out by QApplication before parseCommandLine() sees the rest.
struct CommandLine {
    enum class Action {
        Run,     // open the window, with `picture` opened when one is named
        Help,    // print usageText() and end
        Version, // print versionText() and end
        Error,   // print `message` and a hint, end with kExitUsage
    };
    Action action = Action::Run;
    std::optional<std::string> picture;   // a depth picture to open as Open does
    std::optional<std::string> directory; // --directory: the folder to start in (the last one given)
    std::string message;                  // Error: what is wrong
};

// The exit statuses of the desktop program.
inline constexpr int kExitOk = 0;      // the window was closed (or help or version was printed)
inline constexpr int kExitNoStart = 1; // no display to open, or the start folder cannot be made
inline constexpr int kExitUsage = 2;   // the command line cannot be obeyed

// Whether the arguments (after the program name) ask for help or the version anywhere before a
// "--". Answered before the toolkit starts, so both work without a display. Help wins when both
// are asked for; Run means neither.
CommandLine::Action textRequest(const std::vector<std::string>& args);

// Parses the arguments after the program name, once the toolkit has taken out its own options:
// -h/--help, -v/--version, --directory DIR (or --directory=DIR) and at most one picture. "--" ends
// the options; "-" alone is a picture's name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The texts --help and --version print (each ends with a newline).
std::string usageText();
std::string versionText();

} // namespace tessellon::app
