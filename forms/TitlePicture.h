#pragma once

#include "platform/io/Picture.h"

namespace tessellon::forms {

// The start-up picture (Image2) and the about box's title: a small stereogram that hides the
// program's name, rendered by the program's own render pass from a depth picture of the word.
// The same picture every time (a fixed pattern seed).
const platform::Picture& titlePicture();

} // namespace tessellon::forms
