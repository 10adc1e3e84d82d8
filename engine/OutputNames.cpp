/*
 * Builds batch file names from a prefix and a zero-padded counter, and cuts a prefix at its last
 * slash to find its folder.
 */
#include "engine/OutputNames.h"

#include <algorithm>
#include <cstdio>

namespace tessellon::engine {

int counterWidth(std::int64_t count) {
    if (count >= 100000) {
        return 6;
    }
    if (count >= 10000) {
        return 5;
    }
    if (count >= 1000) {
        return 4;
    }
    return 3;
}

std::string batchOutputName(std::string_view prefix, std::int64_t counter, std::int64_t count) {
    return paddedOutputName(prefix, counter, counterWidth(count));
}

std::string paddedOutputName(std::string_view prefix, std::int64_t counter, int digits) {
    // Room for any 64-bit counter with its sign, padded to at most kMaxCounterDigits.
    char text[32];
    // The `*` takes the clamped width as an argument: at width 3, counter 7 prints "007" and -7
    // prints "-07".
    std::snprintf(text,
                  sizeof text,
                  "%0*lld",
                  std::clamp(digits, kMinCounterDigits, kMaxCounterDigits),
                  static_cast<long long>(counter));
    std::string name(prefix);
    name += text;
    name += ".bmp";
    return name;
}

std::optional<std::string> prefixFolder(std::string_view prefix) {
    const auto slash = prefix.find_last_of('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    // A slash at index 0 is kept, since cutting before it would leave "/a" with an empty folder;
    // "out/a" gives "out".
    return std::string(slash == 0 ? prefix.substr(0, 1) : prefix.substr(0, slash));
}

} // namespace tessellon::engine
