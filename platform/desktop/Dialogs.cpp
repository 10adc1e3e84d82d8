/*
 * Turns the '|' filter form into entries a file dialog can use, and shapes error messages for
 * display. The parser splits twice with one helper, first on '|' and then on ';', and copies each
 * piece into strings the entries own.
 */
#include "platform/desktop/Dialogs.h"

namespace tessellon::platform {

namespace {

// The parts are views into text, so they must not outlive it. Empty text gives one empty part, and
// a separator at the end gives a last empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

} // namespace

std::vector<FileFilter> parseFileFilter(std::string_view filter) {
    std::vector<FileFilter> entries;
    // Without this return, split's single empty part would become a nameless entry matching "*".
    if (filter.empty()) {
        return entries;
    }
    const std::vector<std::string_view> parts = split(filter, '|');
    // Steps by description and pattern pair: "A|*.a;;*.b|B" gives A with *.a and *.b, then B with
    // "*".
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        FileFilter entry;
        entry.description = std::string(parts[i]);
        if (i + 1 < parts.size()) {
            for (std::string_view pattern : split(parts[i + 1], ';')) {
                if (!pattern.empty()) {
                    entry.patterns.emplace_back(pattern);
                }
            }
        }
        if (entry.patterns.empty()) {
            entry.patterns.emplace_back("*");
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string errorBoxText(std::string_view message) {
    std::string text(message);
    if (text.empty() || text.back() != '.') {
        text.push_back('.');
    }
    return text;
}

std::string namingFile(std::string_view file, std::string_view message) {
    // A plain substring test; an empty file name is found in any message, which then returns
    // unchanged.
    if (message.find(file) != std::string_view::npos) {
        return std::string(message);
    }
    std::string text(file);
    text.append(": ").append(message);
    return text;
}

} // namespace tessellon::platform
