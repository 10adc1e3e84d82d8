#include "engine/Numbers.h"

#include "engine/Error.h"

#include <algorithm>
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

namespace {

// The decimal exponent of the first significant digit of a number written as digits, an optional
// '.' and digits, and an optional exponent ("e", sign, digits): 2 for 123.4, -3 for 0.00123e0, 0
// for 1e0. Saturates far beyond any double's range, so a huge exponent cannot overflow. Only for
// numbers with a digit other than 0.
long long leadingExponent(std::string_view normal) {
    constexpr long long kFar = 1'000'000'000;
    const std::size_t e = normal.find('e');
    const std::string_view mantissa = normal.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t i = e + 1;
        const bool negative = i < normal.size() && normal[i] == '-';
        if (i < normal.size() && (normal[i] == '-' || normal[i] == '+')) {
            ++i;
        }
        for (; i < normal.size(); ++i) {
            exponent = std::min(kFar, exponent * 10 + (normal[i] - '0'));
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    const long long position =
        first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point);
    return position + exponent;
}

} // namespace

std::optional<double> parseReal(std::string_view text, char decimalSeparator) {
    // Validate the shape first, then let from_chars (always '.') do the exact conversion.
    std::string normal;
    normal.reserve(text.size());
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        normal.push_back(text[i++]);
        ++digits;
    }
    // The locale's separator, and '.' as well: a file written in another locale still reads.
    if (i < text.size() && (text[i] == decimalSeparator || text[i] == '.')) {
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
        // Beyond a double either way: a number of 1 or more is too large, and keeps its sign;
        // one below 1 is too small, and is zero.
        const double magnitude = leadingExponent(normal) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (ec != std::errc{} || ptr != normal.data() + normal.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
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
