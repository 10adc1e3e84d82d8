#pragma once

namespace tessellon::forms {

// Entries of the picture open dialogs' filter, numbered from 1. The PNG entry comes after the
// seven older ones, so those keep their numbers.
inline constexpr int kBitmapsFilterIndex = 1;
inline constexpr int kPngFilterIndex = 8;

// Open and Reopen Last enable Save As for a picture opened under the bitmap or the PNG entry: the
// kinds Save As writes back as they were.
constexpr bool filterEnablesSaveAs(int filterIndex) {
    return filterIndex == kBitmapsFilterIndex || filterIndex == kPngFilterIndex;
}

} // namespace tessellon::forms
