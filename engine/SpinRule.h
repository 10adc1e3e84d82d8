#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::engine {

// The rule of a numeric box: its step and bounds, and what reading, writing, stepping and leaving
// the box do with the text it holds. The box keeps any text; the rule says what a text reads as
// and which text replaces it. The settings (GenerationSettings, for the settings dialog's boxes),
// the program's spin box widget (forms/SpinEdit) and Generate List's start counter all follow it.
//
// A box is bounded when min and max differ (min below max); min == max (both 0 in every unbounded
// box) means no bounds, and min is still the value a text that is no whole number reads as.
struct SpinRule {
    std::int32_t step = 1;
    std::int32_t min = 0;
    std::int32_t max = 0;

    constexpr bool bounded() const { return min != max; }

    // The spin value rule: a text that is a whole number (parseWholeNumber: optional sign,
    // decimal digits, within the signed 32-bit range) reads as its value; any other text reads as
    // the minimum and is to be replaced by the minimum's text, given in `replacement`. A read
    // never clamps.
    struct Read {
        std::int32_t value = 0;
        std::optional<std::string> replacement;
    };
    Read read(std::string_view text) const;

    // Set-value: the value clamped into the bounds of a bounded box, in decimal.
    std::int32_t clamp(std::int32_t value) const;
    std::string text(std::int32_t value) const;

    // Up and down: the value plus `steps` steps, held at the ends of the 32-bit range instead of
    // wrapping; set-value then clamps it into the bounds.
    std::int32_t stepped(std::int32_t value, int steps) const;

    // Leaving the box: the text it is left with, or nullopt when its text stays as it is. A text
    // that is no whole number becomes the minimum; a bounded box's value outside its bounds
    // becomes the nearest bound.
    std::optional<std::string> normalized(std::string_view text) const;
};

} // namespace tessellon::engine
