/*
 * Forms the paths of the state files and tests whether one is there.
 */
#include "state/StateFiles.h"

#include <filesystem>
#include <system_error>

namespace tessellon::state {

std::string stateFilePath(std::string_view programDirectory, std::string_view name) {
    std::string path(programDirectory);
    path += "//";
    path += name;
    return path;
}

std::string StateFiles::path(std::string_view name) const {
    return stateFilePath(m_programDirectory, name);
}

bool StateFiles::exists(std::string_view name) const {
    // With an error_code, a lookup that fails gives false instead of throwing a filesystem error.
    std::error_code error;
    return std::filesystem::exists(path(name), error);
}

} // namespace tessellon::state
