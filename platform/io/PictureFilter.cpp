/*
 * Builds a dialog's filter text together with a list of entries that ties the dialog's entry
 * numbers to picture kinds. The constructor adds one element to m_entries for each label and
 * pattern pair it appends to m_text, so index i is entry i + 1. The lookups only read that list,
 * and 0 stands for no entry.
 */
#include "platform/io/PictureFilter.h"

namespace tessellon::platform {

namespace {

void appendEntry(std::string& text, std::string_view label, const std::vector<std::string_view>& extensions) {
    std::string patterns;
    for (const std::string_view extension : extensions) {
        if (!patterns.empty()) {
            patterns += ';';
        }
        patterns.append("*.").append(extension);
    }
    // The separator goes before each entry but the first, so the text never ends in a stray '|'.
    if (!text.empty()) {
        text += '|';
    }
    text.append(label).append(" (").append(patterns).append(")|").append(patterns);
}

} // namespace

PictureFilter::PictureFilter(std::initializer_list<Part> parts) {
    for (const Part& part : parts) {
        if (part.label.empty()) {
            // An unlabelled part must hold at least one format; any after the first are ignored.
            const PictureFileKind& kind = pictureFileKind(part.formats.front());
            for (const std::string_view extension : kind.extensions) {
                // The pointer and the view refer to the static table of kinds, so they outlive the
                // filter.
                m_entries.push_back({&kind, extension});
                appendEntry(m_text, kind.filterLabel, {extension});
            }
            continue;
        }
        std::vector<std::string_view> extensions;
        for (const PictureFormat format : part.formats) {
            const PictureFileKind& kind = pictureFileKind(format);
            extensions.insert(extensions.end(), kind.extensions.begin(), kind.extensions.end());
        }
        m_entries.push_back({nullptr, {}});
        appendEntry(m_text, part.label, extensions);
    }
}

int PictureFilter::entryOf(std::string_view fileName) const {
    // The extension as the table spells it; empty for a name it does not list.
    const std::string_view extension = listedPictureExtension(fileName);
    // Remembered rather than returned at once, so that a later exact entry wins: with All, jpg,
    // jpeg, "a.JPEG" gives 3 and "a.png" gives 1.
    int several = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.kind != nullptr && !extension.empty() && entry.extension == extension) {
            return static_cast<int>(i) + 1;
        }
        if (entry.kind == nullptr && several == 0) {
            several = static_cast<int>(i) + 1;
        }
    }
    return several;
}

int PictureFilter::entryOf(PictureFormat format) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].kind != nullptr && m_entries[i].kind->format == format) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

const PictureFileKind* PictureFilter::kindOf(int entry) const {
    // Checked before the cast below, where entry 0 would wrap to a huge index.
    if (entry < 1 || entry > entryCount()) {
        return nullptr;
    }
    return m_entries[static_cast<std::size_t>(entry) - 1].kind;
}

} // namespace tessellon::platform
