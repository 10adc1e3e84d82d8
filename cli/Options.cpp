#include "cli/Options.h"

#include "engine/Numbers.h"

#include <charconv>
#include <functional>
#include <map>

namespace tessellon::cli {

namespace {

std::optional<std::uint32_t> parseSeed(const std::string& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The --grey-depth choices into `out`; returns the reason they cannot be used, if any.
std::optional<std::string> readGreyDepth(bool greyDepth,
                                         const std::optional<std::string>& levelsText,
                                         const std::optional<std::string>& nearText,
                                         const std::optional<std::string>& farText,
                                         bool whiteFar,
                                         std::optional<engine::GreyDepthOptions>& out) {
    if (!greyDepth) {
        if (levelsText || nearText || farText || whiteFar) {
            return "--levels, --near, --far and --white-far go with --grey-depth";
        }
        return std::nullopt;
    }
    engine::GreyDepthOptions options;
    options.whiteNear = !whiteFar;
    if (levelsText) {
        const auto levels = engine::parseWholeNumber(*levelsText);
        if (!levels || *levels < engine::kMinGreyLevels || *levels > engine::kMaxGreyLevels) {
            return "--levels needs a whole number from 2 to 16, not '" + *levelsText + "'";
        }
        options.levels = *levels;
    }
    const std::pair<const std::optional<std::string>*, std::int32_t*> depths[] = {
        {&nearText, &options.nearDepth},
        {&farText, &options.farDepth},
    };
    for (const auto& [textSlot, depth] : depths) {
        if (*textSlot) {
            const auto value = engine::parseWholeNumber(**textSlot);
            if (!value) {
                return std::string(textSlot == &nearText ? "--near" : "--far") +
                       " needs a whole number of pixels, not '" + **textSlot + "'";
            }
            *depth = *value;
        }
    }
    out = options;
    return std::nullopt;
}

} // namespace

std::string usageText() {
    return "Usage: tessellon-render [options] DEPTH.bmp -o OUT.bmp\n"
           "       tessellon-render [options] DEPTH.bmp... --prefix PREFIX [--start N] [--overwrite]\n"
           "       tessellon-render --write-settings FILE [--settings FILE]\n"
           "\n"
           "Turns colour-coded depth pictures into random-dot stereograms.\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE     write the stereogram of the one input to FILE\n"
           "  --prefix PREFIX       name the outputs PREFIX + counter + .bmp, the counter padded\n"
           "                        to 3 to 6 digits by the number of inputs\n"
           "  --start N             the first counter (default 0)\n"
           "  --overwrite           replace outputs that exist (default: skip them)\n"
           "  --settings FILE       use the settings in FILE (Settings.kvf or a .oxl file)\n"
           "  --pattern FILE        use this picture as the pattern instead of random dots\n"
           "  --tile, --no-tile     repeat a short pattern downwards (default: tile)\n"
           "  --width-dots          draw the two width dots\n"
           "  --seed N              seed the random pattern with N (0 to 4294967295) instead of\n"
           "                        the clock; with several inputs every pattern uses N\n"
           "  --save-pattern FILE   write the pattern used (one input only)\n"
           "  --write-settings FILE write the settings in force as a settings file\n"
           "  --quiet               no progress bar and no notes, only errors\n"
           "\n"
           "Greyscale depth maps (white near, black far, in any picture kind, PNG included):\n"
           "  --grey-depth          the inputs are greyscale depth maps: each is cut into evenly\n"
           "                        spaced grey levels, one depth colour per level, and the\n"
           "                        levels' depths replace those colours' depths\n"
           "  --levels N            the number of levels, 2 to 16 (default 11)\n"
           "  --near D              the depth of the nearest level in pixels (default 10)\n"
           "  --far D               the depth of the farthest level in pixels (default 0)\n"
           "  --white-far           black is near and white far\n"
           "  --help                show this text\n"
           "\n"
           "Outputs whose names end in .png are written as PNG, .jpg and .jpeg as JPEG, any\n"
           "other as BMP.\n"
           "\n"
           "Exit status: 0 when everything was written, 1 when any file failed, 2 on bad usage.\n";
}

ParseResult parseArguments(const std::vector<std::string>& args) {
    Options o;
    std::optional<std::string> startText;
    std::optional<std::string> levelsText;
    std::optional<std::string> nearText;
    std::optional<std::string> farText;
    bool greyDepth = false;
    bool whiteFar = false;

    using Setter = std::function<std::optional<std::string>(const std::string&)>;
    auto text = [](std::optional<std::string>& slot) -> Setter {
        return [&slot](const std::string& v) -> std::optional<std::string> {
            slot = v;
            return std::nullopt;
        };
    };
    const std::map<std::string, Setter> valued{
        {"-o", text(o.output)},
        {"--output", text(o.output)},
        {"--prefix", text(o.prefix)},
        {"--settings", text(o.settingsFile)},
        {"--pattern", text(o.patternFile)},
        {"--save-pattern", text(o.savePattern)},
        {"--write-settings", text(o.writeSettings)},
        {"--start", text(startText)},
        {"--levels", text(levelsText)},
        {"--near", text(nearText)},
        {"--far", text(farText)},
        {"--seed",
         [&o](const std::string& v) -> std::optional<std::string> {
             o.seed = parseSeed(v);
             if (!o.seed) {
                 return "--seed needs a whole number from 0 to 4294967295, not '" + v + "'";
             }
             return std::nullopt;
         }},
    };
    const std::map<std::string, bool*> flags{
        {"--tile", &o.tile},
        {"--width-dots", &o.widthDots},
        {"--overwrite", &o.overwrite},
        {"--quiet", &o.quiet},
        {"--grey-depth", &greyDepth},
        {"--white-far", &whiteFar},
    };

    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            o.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            return HelpRequest{};
        }
        if (arg == "--no-tile") {
            o.tile = false;
            continue;
        }
        if (auto f = flags.find(arg); f != flags.end()) {
            *f->second = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const auto v = valued.find(name);
        if (v == valued.end()) {
            return UsageError{"unknown option '" + arg + "'"};
        }
        if (!value) {
            if (i + 1 == args.size()) {
                return UsageError{name + " needs a value"};
            }
            value = args[++i];
        }
        if (auto error = v->second(*value)) {
            return UsageError{*error};
        }
    }

    if (startText) {
        const auto start = engine::parseWholeNumber(*startText);
        if (!start) {
            return UsageError{"--start needs a whole number, not '" + *startText + "'"};
        }
        o.start = *start;
    }
    if (o.inputs.empty()) {
        if (!o.writeSettings) {
            return UsageError{"no depth picture given"};
        }
        if (o.output || o.prefix || o.savePattern) {
            return UsageError{"an output needs a depth picture to render"};
        }
    } else if (o.output && o.prefix) {
        return UsageError{"give either -o or --prefix, not both"};
    } else if (!o.output && !o.prefix) {
        return UsageError{o.inputs.size() == 1 ? "no output given: use -o FILE"
                                               : "several depth pictures need --prefix PREFIX"};
    } else if (o.output && o.inputs.size() > 1) {
        return UsageError{"-o takes one depth picture; use --prefix for several"};
    }
    if ((startText || o.overwrite) && !o.prefix) {
        return UsageError{"--start and --overwrite go with --prefix"};
    }
    if (o.savePattern && o.inputs.size() > 1) {
        return UsageError{"--save-pattern takes one depth picture"};
    }
    if (auto error = readGreyDepth(greyDepth, levelsText, nearText, farText, whiteFar, o.greyDepth)) {
        return UsageError{*error};
    }
    return o;
}

} // namespace tessellon::cli
