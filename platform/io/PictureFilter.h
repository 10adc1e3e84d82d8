#pragma once

// The picture kinds a file dialog offers, as its filter: every entry's text comes from the table of
// picture kinds (PictureKinds.h), each kind's label and extensions, so a dialog says only which
// kinds it lists and in what order. Entries are numbered from 1, as the dialogs number them.

#include "platform/io/PictureKinds.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::platform {

class PictureFilter {
  public:
    // One part of a filter: a kind, which gives an entry of its own to each of its extensions
    // ("JPEG Image File (*.jpg)|*.jpg", "JPEG Image File (*.jpeg)|*.jpeg"), or one entry that
    // lists several kinds at once under a label of its own, their extensions in the order given
    // ("All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp").
    struct Part {
        std::string_view label;             // empty for a kind's own entries
        std::vector<PictureFormat> formats; // one for a kind's own entries
    };
    static Part kind(PictureFormat format) { return {{}, {format}}; }
    static Part several(std::string_view label, std::initializer_list<PictureFormat> formats) {
        return {label, formats};
    }

    explicit PictureFilter(std::initializer_list<Part> parts);

    // The filter in the '|' form of platform::FileDialog::filter.
    const std::string& text() const { return m_text; }
    int entryCount() const { return static_cast<int>(m_entries.size()); }

    // The entry that lists the file's extension alone (case ignored); for any other name the first
    // entry of several kinds ("All"), or 0 when there is none.
    int entryOf(std::string_view fileName) const;
    // The first entry of the kind's own; 0 when the filter has none.
    int entryOf(PictureFormat format) const;
    // The kind an entry lists alone; nullptr for an entry of several kinds or a number outside 1 ..
    // entryCount().
    const PictureFileKind* kindOf(int entry) const;

  private:
    struct Entry {
        const PictureFileKind* kind; // nullptr: several kinds
        std::string_view extension;  // a kind's entry: the one extension it lists
    };
    std::vector<Entry> m_entries;
    std::string m_text;
};

} // namespace tessellon::platform
