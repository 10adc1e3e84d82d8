// The command line's option parser: the input is the arguments, separated by zero bytes. Whatever
// it is given, parseArguments answers, and options it accepts obey the combination rules it
// promises (an animation's included).

#include "cli/Options.h"

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessellon::cli;
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    const ParseResult result = parseArguments(args);
    if (const auto* error = std::get_if<UsageError>(&result)) {
        if (error->message.empty()) {
            std::abort();
        }
        return 0;
    }
    const auto* options = std::get_if<Options>(&result);
    if (options == nullptr) {
        return 0; // --help
    }
    const bool oneInput = options->inputs.size() == 1;
    if (options->reveal) {
        // The stereogram is --reveal's value: no depth pictures, no batch.
        if (!options->inputs.empty() || options->prefix || options->savePattern) {
            std::abort();
        }
        return 0;
    }
    // A preview of one depth map is an output of its own: -o may be left out then.
    const bool outputsGiven = options->output || options->prefix || options->previews();
    const bool broken = (options->inputs.empty() && !options->writeSettings) ||
                        (!options->inputs.empty() && (!outputsGiven || (options->output && options->prefix))) ||
                        (options->previews() && !oneInput) || (options->output && !oneInput && !options->animate) ||
                        (options->savePattern && !oneInput) || (options->overwrite && !options->prefix) ||
                        (options->digits && (!options->prefix || *options->digits < 3 || *options->digits > 10));
    // An animation's frames go into one video (named as one) or numbered frames, and nowhere else.
    const bool brokenAnimation = options->animate
                                     ? (options->previews() || options->savePattern ||
                                        (options->output && !tessellon::platform::videoFormatOf(*options->output)) ||
                                        (options->lastFrame && *options->lastFrame < options->firstFrame))
                                     : (options->fps || options->freshDots || options->videoQuality ||
                                        options->segment != 0 || options->firstFrame != 0 || options->lastFrame);
    if (broken || brokenAnimation) {
        std::abort();
    }
    return 0;
}
