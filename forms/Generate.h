#pragma once

#include <QWidget>

namespace tessellon::forms {

// The Generate List window: a modeless window that renders a list of depth pictures into
// numbered bitmap files. Closing it only hides it.
class TGenerateListForm : public QWidget {
    Q_OBJECT
  public:
    explicit TGenerateListForm(QWidget* parent = nullptr);
};

} // namespace tessellon::forms
