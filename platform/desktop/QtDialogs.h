#pragma once

#include "platform/desktop/Dialogs.h"

#include <QStringList>

class QWidget;

namespace tessellon::platform {

class QtPrinter;

// The filter entries of a FileDialog in QFileDialog's form, one "Description (patterns)" each.
// The dialog hides the part in brackets, so the list shows each description as written. "*.*"
// becomes "*", which also matches names without an extension.
QStringList qtNameFilters(std::string_view filter);

// Dialogs with Qt's widgets. The file dialogs are Qt's own (not the desktop's native ones), so
// they behave alike everywhere and can carry a preview.
class QtDialogs final : public Dialogs {
  public:
    // printer: the printer the print dialogs choose; it must outlive this object.
    // parent: the window the dialogs are modal to (may be null, and changed later).
    explicit QtDialogs(QtPrinter& printer, QWidget* parent = nullptr);

    void setParentWidget(QWidget* parent) { m_parent = parent; }

    using Dialogs::execute;
    using Dialogs::showError;
    using Dialogs::showMessage;
    bool execute(FileDialog& dialog, QWidget* owner) override;
    bool print() override;
    bool printerSetup() override;
    void showError(std::string_view message, QWidget* owner) override;
    void showErrorWithNo(std::string_view title, std::string_view text) override;
    void showMessage(std::string_view text, QWidget* owner) override;

  private:
    // The window a box is modal to: its owner, or the parent given.
    QWidget* parentFor(QWidget* owner) const { return owner != nullptr ? owner : m_parent; }

    QtPrinter& m_printer;
    QWidget* m_parent;
};

} // namespace tessellon::platform
