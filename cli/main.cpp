// tessellon-render: renders depth pictures into stereograms from the command line, with the
// engine and settings files of the desktop program.

#include "cli/Options.h"
#include "cli/Render.h"
#include "platform/io/LibraryMessages.h"

#include <exception>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace tessellon::cli;
    tessellon::platform::keepLibraryMessagesOffTheTerminal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseArguments(args);
    if (std::holds_alternative<HelpRequest>(parsed)) {
        std::cout << usageText();
        return 0;
    }
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        std::cerr << "tessellon-render: " << usage->message << "\n"
                  << "Try 'tessellon-render --help' for more information.\n";
        return 2;
    }
    // Help and usage errors have already returned. The reference points into parsed, which
    // outlives the run.
    const Options& options = std::get<Options>(parsed);
    // Failures that runCli reports itself come back as its status; a standard exception that
    // escapes it ends here with status 1.
    try {
        // The bar is drawn on standard error, so that stream decides: redirecting only standard
        // output keeps the bar, redirecting standard error to a file drops it.
        const bool progress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
        return runCli(options, std::cout, std::cerr, progress);
    } catch (const std::exception& e) {
        std::cerr << "tessellon-render: " << e.what() << "\n";
        return 1;
    }
}
