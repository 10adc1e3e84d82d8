// The command line's option parser: the input is the arguments, separated by zero bytes. Whatever
// it is given, parseArguments answers, and options it accepts obey the combination rules it
// promises.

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
                        (options->previews() && !oneInput) || (options->output && !oneInput) ||
                        (options->savePattern && !oneInput) || (options->overwrite && !options->prefix) ||
                        (options->digits && (!options->prefix || *options->digits < 3 || *options->digits > 10));
    if (broken) {
        std::abort();
    }
    return 0;
}
