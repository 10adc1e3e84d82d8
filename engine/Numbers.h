#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::engine {

// The texts the user types are kept as typed and converted when they are read.

// An optional "+" or "-" followed by one or more decimal digits, nothing else, whose value fits
// a signed 32-bit integer.
std::optional<std::int32_t> parseWholeNumber(std::string_view text);

// A decimal number: optional sign, digits with an optional fraction after the decimal separator
// (at least one digit in all), and an optional exponent ("e" or "E", optional sign, digits).
// The separator is the user's locale's; '.' is accepted as well, so a text written in another
// locale still reads. A number beyond a double's range reads as infinity (with its sign) when it
// is 1 or more and as zero when it is below 1, whatever its spelling.
std::optional<double> parseReal(std::string_view text, char decimalSeparator = '.');

// Cuts a real toward zero into a signed 32-bit integer; values beyond the range saturate.
std::int32_t truncateToInt32(double value);

// The platform's conversion messages.
std::string notAnIntegerMessage(std::string_view text); // "'%s' is not a valid integer value"
std::string notAFloatMessage(std::string_view text);    // "'%s' is not a valid floating point value"

// Reads by the whole number rule; throws Error with notAnIntegerMessage.
std::int32_t wholeNumberOrThrow(std::string_view text);
// Parses a real; throws Error with notAFloatMessage.
double realOrThrow(std::string_view text, char decimalSeparator = '.');

} // namespace tessellon::engine
