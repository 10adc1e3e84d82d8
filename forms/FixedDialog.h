#pragma once

#include <QDialog>
#include <QFont>

namespace tessellon::forms {

// A dialog box of one fixed size with a single border and a title bar holding the system menu, a
// minimise box and a close box (no maximise box), opened centred on the screen every time it is
// shown: its outer bounds, frame included, are centred, so showing it again puts it exactly where
// it was the first time.
//
// Give it the main window as parent: closing it then hands the focus back to the main window.
// Its font is dialogFont().
class FixedDialog : public QDialog {
    Q_OBJECT
  public:
    void setVisible(bool visible) override;

  protected:
    explicit FixedDialog(QWidget* parent);

  private:
    void centreOnScreen();
};

// The font of the fixed-size dialogs: DejaVu Sans (in every Debian desktop) at a size in pixels,
// not points, so that the captions keep fitting the fixed client areas whatever the desktop's
// font resolution.
QFont dialogFont();

} // namespace tessellon::forms
