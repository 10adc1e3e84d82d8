/*
 * Resolves the /proc/self/exe link of the running process and cuts the result after its last
 * slash; a failed or empty read gives "".
 */
#include "platform/io/ProgramFolder.h"

#include <array>
#include <climits>

#include <unistd.h>

namespace tessellon::platform {

std::string programFolder() {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

} // namespace tessellon::platform
