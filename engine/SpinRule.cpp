/*
 * Converts between box text and numbers without keeping any state: leaving a box is a read
 * followed by a bounds check, and a value set by the program passes through the same clamp.
 */
#include "engine/SpinRule.h"

#include "engine/Numbers.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tessellon::engine {

SpinRule::Read SpinRule::read(std::string_view text) const {
    if (const std::optional<std::int32_t> value = parseWholeNumber(text)) {
        return {*value, std::nullopt};
    }
    return {min, std::to_string(min)};
}

std::int32_t SpinRule::clamp(std::int32_t value) const {
    return bounded() ? std::clamp(value, min, max) : value;
}

std::string SpinRule::text(std::int32_t value) const {
    return std::to_string(clamp(value));
}

std::int32_t SpinRule::stepped(std::int32_t value, int steps) const {
    // Computed in 64 bits, where the product and sum of 32-bit operands cannot overflow:
    // 2147483647 plus one step of 1 is 2147483648, held at 2147483647 below.
    const std::int64_t next = std::int64_t{value} + std::int64_t{steps} * step;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        next, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::string> SpinRule::normalized(std::string_view text) const {
    Read value = read(text);
    if (value.replacement) {
        // The minimum lies within the bounds, so nothing more is clamped.
        return std::move(value.replacement);
    }
    // With bounds 1 to 10, "12" is left as "10", while "7" stays untouched.
    if (clamp(value.value) != value.value) {
        return this->text(value.value);
    }
    return std::nullopt;
}

} // namespace tessellon::engine
