#pragma once

#include <QLabel>

namespace tessellon::forms {

// A label for a control, named `name`: the access key of its caption (Alt and the character after
// an "&") moves the focus to `buddy`. A caption with several marked characters, such as
// "&Ma&roon depth:", shows them all underlined and takes the last one as its key, the way the
// program's captions were written; Qt's own labels would take the first.
QLabel* createLabel(const char* name, const QString& caption, QWidget* buddy, QWidget* parent);

} // namespace tessellon::forms
