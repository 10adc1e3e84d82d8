#pragma once

#include "platform/io/PictureFilter.h"

namespace tessellon::forms {

// The picture filters of the program's file dialogs. Each names only the kinds it lists and their
// order; the entries' texts come from the table of picture kinds.

// Open and Load Pattern (OpenDialog1, OpenDialog2): Bitmaps, the two JPEG entries, All (every
// kind, PNG last), Icons, the two metafile kinds, then PNG pictures, which came after the seven
// older entries so that those keep their numbers.
const platform::PictureFilter& pictureOpenFilter();
// Save As and Save Pattern (SaveDialog1): the kinds written from pixels.
const platform::PictureFilter& pictureSaveFilter();
// Generate List's Add File(s): bitmaps first, as it always has; PNG depth pictures after.
const platform::PictureFilter& batchAddFilter();
// Generate List's File Prefix: the kind of the batch's outputs.
const platform::PictureFilter& batchPrefixFilter();
// Import Depth Map: PNG pictures, the usual kind of depth map, then all kinds at once.
const platform::PictureFilter& importFilter();

// Entries of the picture open dialogs' filter, numbered from 1.
inline const int kBitmapsFilterIndex = pictureOpenFilter().entryOf(platform::PictureFormat::Bmp);
inline const int kPngFilterIndex = pictureOpenFilter().entryOf(platform::PictureFormat::Png);

// Open and Reopen Last enable Save As for a picture opened under the entry of a kind that loads as
// a bitmap (the bitmap and the PNG entries): the kinds Save As writes back as they were.
bool filterEnablesSaveAs(int filterIndex);

} // namespace tessellon::forms
