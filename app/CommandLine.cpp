/*
 * Turns the program's arguments into a CommandLine value and builds the help and version texts,
 * without printing or keeping state between calls. parseCommandLine() first runs textRequest()
 * over the list, so a plea for help or the version is answered before any argument is judged, even
 * beside an unknown option. Otherwise it walks the arguments once, gathering the folder and the
 * picture, and ends at the first mistake with an Error. The help text takes picture extensions and
 * state file names from their own tables, so it follows changes there.
 */
#include "app/CommandLine.h"

#include "platform/io/PictureKinds.h"
#include "state/StateFiles.h"

#include <string_view>
#include <vector>

namespace tessellon::app {

namespace {

bool isHelp(const std::string& arg) {
    return arg == "-h" || arg == "--help";
}

bool isVersion(const std::string& arg) {
    return arg == "-v" || arg == "--version";
}

// Starts from a new CommandLine, so a picture or folder read before the mistake is not handed on.
CommandLine error(std::string message) {
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.message = std::move(message);
    return line;
}

} // namespace

CommandLine::Action textRequest(const std::vector<std::string>& args) {
    CommandLine::Action action = CommandLine::Action::Run;
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        if (isHelp(arg)) {
            return CommandLine::Action::Help;
        }
        if (isVersion(arg)) {
            // Kept rather than returned, because a later help option still wins: "-v -h" gives
            // Help, but "-v -- -h" gives Version.
            action = CommandLine::Action::Version;
        }
    }
    return action;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    line.action = textRequest(args);
    if (line.action != CommandLine::Action::Run) {
        return line;
    }
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the first "--" is swallowed; a second one is taken as a picture's name.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--directory") {
                if (i + 1 == args.size()) {
                    return error("--directory needs a folder");
                }
                // Stepping i over the value keeps the next round from reading it as a picture.
                line.directory = args[++i];
            } else if (arg.starts_with("--directory=")) {
                line.directory = arg.substr(std::string("--directory=").size());
            } else {
                return error("unknown option '" + arg + "'");
            }
            // Both spellings meet here, so "--directory=" and an empty separate value are refused
            // alike.
            if (line.directory->empty()) {
                return error("--directory needs a folder");
            }
            continue;
        }
        // Tested before emptiness, so a second argument that is empty is reported as a second
        // picture.
        if (line.picture) {
            return error("one picture at a time: '" + *line.picture + "' and '" + arg + "'");
        }
        if (arg.empty()) {
            return error("an empty picture name");
        }
        line.picture = arg;
    }
    return line;
}

std::string usageText() {
    std::string text = "Usage: tessellon [--directory DIR] [PICTURE]\n"
                       "       tessellon --help | --version\n"
                       "\n"
                       "Turns colour-coded depth pictures into random-dot stereograms. Opens the main window,\n"
                       "and PICTURE in it as File > Open does. PICTURE is a picture file of one of the kinds\n"
                       "File > Open reads: ";
    // Every extension of the table of picture kinds, in its order.
    std::vector<std::string_view> extensions;
    for (const platform::PictureFileKind& kind : platform::pictureFileKinds()) {
        extensions.insert(extensions.end(), kind.extensions.begin(), kind.extensions.end());
    }
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        // The separator depends on the place: three extensions a, b and c read ".a, .b or .c", and
        // a single one gets just its dot.
        text.append(i == 0 ? "." : i + 1 == extensions.size() ? " or ." : ", .").append(extensions[i]);
    }
    text.append(".\n"
                "\n"
                "Options:\n"
                "  --directory DIR  start in folder DIR, creating it when missing: the program keeps\n"
                "                   ");
    // The state files, by their names.
    text.append(state::kSettingsFileName)
        .append(", ")
        .append(state::kWindowAttributesFileName)
        .append(", ")
        .append(state::kPrintSettingsFileName)
        .append(" and ")
        .append(state::kDepthMapChoicesFileName);
    text.append(" in the\n"
                "                   folder it starts in (the installed command starts in\n"
                "                   ~/.config/tessellon)\n"
                "  -h, --help       show this text\n"
                "  -v, --version    show the version\n"
                "The toolkit's own options, such as -platform NAME, -display DISPLAY and -style STYLE,\n"
                "are accepted as well.\n"
                "\n"
                "Exit status: 0 when the window was closed, 1 when the program could not start (no\n"
                "display, or DIR cannot be made), 2 on bad usage.\n");
    return text;
}

std::string versionText() {
    return "tessellon " TESSELLON_VERSION "\n";
}

} // namespace tessellon::app
