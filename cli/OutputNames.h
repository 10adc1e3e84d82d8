#pragma once

#include <cstdint>
#include <string>

namespace tessellon::cli {

// The least number of counter digits for a batch of `count` pictures: 3 below 1000, 4 below
// 10000, 5 below 100000, else 6.
int counterWidth(std::int64_t count);

// A batch output name: prefix + the counter in decimal, zero-padded to counterWidth(count) with a
// minus sign counting toward the width ("%s%03d.bmp" for count < 1000) + ".bmp". The width is a
// minimum: a longer counter prints in full.
std::string batchOutputName(const std::string& prefix, std::int64_t counter, std::int64_t count);

// The folder of a prefix or an output name: everything before its last "/", or "" when it has
// none.
std::string prefixFolder(const std::string& prefix);

} // namespace tessellon::cli
