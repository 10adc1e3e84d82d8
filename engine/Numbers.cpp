#include "engine/Numbers.h"

#include "engine/Error.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tessellon::engine {

std::optional<std::int32_t> parseWholeNumber(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<double> parseReal(std::string_view text, char decimalSeparator) {
    // Validate the shape first, then let from_chars (always '.') do the exact conversion.
    std::string normal;
    normal.reserve(text.size());
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            normal.push_back('-');
        }
        ++i;
    }
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        normal.push_back(text[i++]);
        ++digits;
    }
    if (i < text.size() && text[i] == decimalSeparator) {
        normal.push_back('.');
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            normal.push_back(text[i++]);
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        normal.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            normal.push_back(text[i++]);
        }
        int expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            normal.push_back(text[i++]);
            ++expDigits;
        }
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large: the sign decides; too small: it is zero.
        const bool tiny = normal.find("e-") != std::string::npos;
        const bool negative = !normal.empty() && normal[0] == '-';
        if (tiny) {
            return negative ? -0.0 : 0.0;
        }
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (ec != std::errc{} || ptr != normal.data() + normal.size()) {
        return std::nullopt;
    }
    return value;
}

std::int32_t truncateToInt32(double value) {
    const double t = std::trunc(value);
    if (t >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (t <= -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(t);
}

namespace {

// Appended piece by piece: GCC 12 at -O3 takes the chain of operator+ for an overlapping copy
// (-Wrestrict) and stops the release build.
std::string quotedMessage(std::string_view text, std::string_view tail) {
    std::string message;
    message.reserve(text.size() + tail.size() + 2);
    message += '\'';
    message += text;
    message += '\'';
    message += tail;
    return message;
}

} // namespace

std::string notAnIntegerMessage(std::string_view text) {
    return quotedMessage(text, " is not a valid integer value");
}

std::string notAFloatMessage(std::string_view text) {
    return quotedMessage(text, " is not a valid floating point value");
}

std::int32_t wholeNumberOrThrow(std::string_view text) {
    if (auto v = parseWholeNumber(text)) {
        return *v;
    }
    throw Error(notAnIntegerMessage(text));
}

double realOrThrow(std::string_view text, char decimalSeparator) {
    if (auto v = parseReal(text, decimalSeparator)) {
        return *v;
    }
    throw Error(notAFloatMessage(text));
}

} // namespace tessellon::engine
