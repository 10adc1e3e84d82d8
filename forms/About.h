#pragma once

#include <QDialog>

namespace tessellon::forms {

// The about box: modal, fixed size, a title picture, the version and the credits.
class TAboutForm : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutForm(QWidget* parent = nullptr);
};

} // namespace tessellon::forms
