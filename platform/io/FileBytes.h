#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tessellon::platform {

// The whole content of the file named by path.
// Throws Error("Cannot open file %s") when it cannot be opened or read (path as given).
std::vector<std::uint8_t> readFileBytes(const std::string& path);

// Receives a file's content piece by piece; returns false when a write failed.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

// Writes a file by letting produce() feed the sink, by the rules of state::writeFileAtomically:
// the file holds the whole new content or its old one, a file the user may not write is left
// alone, and a folder the user may not add files to has its existing file written in place.
// Throws Error("Cannot create file %s") when the new content could not be put in place (path as
// given). An exception thrown by produce() leaves path untouched and propagates.
void writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce);

} // namespace tessellon::platform
