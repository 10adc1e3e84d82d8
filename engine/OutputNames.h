#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::engine {

// How a batch names its outputs. The Generate List window and tessellon-render share these
// rules, so the same list, prefix and start counter give the same file names in both.

// The longest prefix, and the longest list entry or output name, a batch accepts (in characters).
// Longer ones are refused with a message, never cut: a cut name would write somewhere else.
inline constexpr std::size_t kMaxPrefixLength = 999;
inline constexpr std::size_t kMaxBatchNameLength = 9999;

// The least number of counter digits for a batch of `count` pictures: 3 below 1000, 4 below
// 10000, 5 below 100000, else 6.
int counterWidth(std::int64_t count);

// A batch output name: prefix + the counter in decimal, zero-padded to counterWidth(count) with a
// minus sign counting toward the width ("%s%03d.bmp" for count < 1000) + ".bmp". The width is a
// minimum: a longer counter prints in full.
std::string batchOutputName(std::string_view prefix, std::int64_t counter, std::int64_t count);

// The folder of a prefix: everything before its last "/", or "/" when that "/" is the prefix's
// first character. nullopt when the prefix holds no "/" at all. A "\" is an ordinary character.
std::optional<std::string> prefixFolder(std::string_view prefix);

} // namespace tessellon::engine
