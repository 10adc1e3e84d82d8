/*
 * Batch names pad each counter to a width taken from the batch's size, not from the counter's own
 * value.
 */
#include "cli/OutputNames.h"

#include <cstdio>

namespace tessellon::cli {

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

std::string batchOutputName(const std::string& prefix, std::int64_t counter, std::int64_t count) {
    char digits[32];
    // A signed 64-bit number needs at most 20 characters, so the buffer fits it; counter -5 in a
    // batch of 12 gives "-05".
    std::snprintf(digits, sizeof digits, "%0*lld", counterWidth(count), static_cast<long long>(counter));
    return prefix + digits + ".bmp";
}

std::string prefixFolder(const std::string& prefix) {
    const auto slash = prefix.find_last_of('/');
    return slash == std::string::npos ? std::string() : prefix.substr(0, slash);
}

} // namespace tessellon::cli
