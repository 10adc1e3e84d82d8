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

// Writes a file by letting produce() feed the sink, into a temporary file beside path that is
// renamed over path only when everything was written. A failure leaves path as it was.
// Throws Error("Cannot create file %s") when the file cannot be created, written or renamed
// (path as given). An Error thrown by produce() leaves path untouched and propagates.
void writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce);

} // namespace tessellon::platform
