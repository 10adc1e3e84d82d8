#pragma once

// tessellon-render run as a user runs it, from a shell, for the end-to-end tests.

#include "tests/state/TempDir.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace tessellon::testsupport {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// The program with its arguments, quoted for the shell.
inline std::string commandLine(const std::vector<std::string>& args) {
    std::string command = "'" TESSELLON_RENDER_PATH "'";
    for (const auto& a : args) {
        command += " '" + a + "'";
    }
    return command;
}

// Runs the program to its end: its exit status and what it wrote on its two outputs.
inline Result render(const std::vector<std::string>& args) {
    TempDir logs;
    const std::string command =
        commandLine(args) + " >'" + logs.file("out") + "' 2>'" + logs.file("err") + "' </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, logs.read("out"), logs.read("err")};
}

} // namespace tessellon::testsupport
