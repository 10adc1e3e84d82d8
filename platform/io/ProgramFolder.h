#pragma once

#include <string>

namespace tessellon::platform {

// The folder of the running program (/proc/self/exe), where its private helpers are looked for
// first; "" when it cannot be told.
std::string programFolder();

} // namespace tessellon::platform
