#pragma once

#include "engine/SpinRule.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::engine {

// How a batch names its outputs. The Generate List window and tessellon-render share these
// rules, so the same list, prefix and start counter give the same file names in both.
//
// The counter of the list's entry i is start + i. The start is a signed 32-bit number (the
// window's counter box, --start); the counters after it are 64-bit, so a long list may take them
// past 2147483647, and such a counter is written in full like any other.

// The start counter's box (Generate List's CountEdit): any signed 32-bit number, step 1; a text
// that is no whole number reads as 0 and becomes "0".
inline constexpr SpinRule kStartCounterRule{1, 0, 0};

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

// The widths a batch may fix instead (tessellon-render --digits): from the least counterWidth
// gives to the length of the largest 32-bit counter. A list split into parts, each rendered as a
// batch of its own from its own start, names its outputs as the whole list would when every part
// is padded to the whole list's counterWidth.
inline constexpr int kMinCounterDigits = 3;
inline constexpr int kMaxCounterDigits = 10;

// As batchOutputName, padded to `digits` whatever the batch's length (a width outside
// kMinCounterDigits .. kMaxCounterDigits is taken as the nearer end):
// batchOutputName(p, c, n) == paddedOutputName(p, c, counterWidth(n)).
std::string paddedOutputName(std::string_view prefix, std::int64_t counter, int digits);

// The folder of a prefix: everything before its last "/", or "/" when that "/" is the prefix's
// first character. nullopt when the prefix holds no "/" at all. A "\" is an ordinary character.
std::optional<std::string> prefixFolder(std::string_view prefix);

} // namespace tessellon::engine
