#pragma once

#include "forms/FixedDialog.h"
#include "forms/Services.h"

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tessellon::forms {

// The print settings dialog: where and how large Print puts the picture, as four texts (X, Y,
// width ratio, height ratio) that accept anything typed and are read as numbers only when used.
//
// "&Done" closes the dialog with the OK result and then checks the fields; "&Save" checks them
// the same way and writes "PrintSet.kvf". Any change of a field's text, typed or written by the
// program, enables "&Save"; a save that wrote the file disables it. The close box checks nothing.
class TPrintSettingsForm : public FixedDialog {
    Q_OBJECT
  public:
    explicit TPrintSettingsForm(const Services& services, QWidget* parent = nullptr);

    QLineEdit& xEdit() { return *m_xEdit; }
    QLineEdit& yEdit() { return *m_yEdit; }
    QLineEdit& wRatioEdit() { return *m_wRatioEdit; }
    QLineEdit& hRatioEdit() { return *m_hRatioEdit; }
    QPushButton& savePrintSettingsBtn() { return *m_savePrintSettingsBtn; }
    QCheckBox& trueSizeChkBox() { return *m_trueSizeChkBox; }
    QSpinBox& trueSizeDpiEdit() { return *m_trueSizeDpiEdit; }

    // "Print at true size": Print then makes each picture pixel 1/dpi of an inch on the page
    // (platform::trueSizePageRect), the ratios aside (disabled while it is ticked), so that a
    // stereogram sized for printing at that resolution prints with the repeats it was planned
    // with. Not kept in "PrintSet.kvf", whose four words stay as they are.
    bool printAtTrueSize() const;
    int trueSizeDpi() const;
    // What Import Depth Map sized a stereogram for: the resolution the true size prints at.
    void setTrueSizeDpi(double dpi);

    // The four texts as UTF-8, in the order X, Y, width ratio, height ratio.
    std::string text(int field) const;

    // Start-up: the four words of "PrintSet.kvf" at `path` (state::LoadPrintSettings) into the
    // fields, as they are, without a check; each text that changes enables "&Save". A word the
    // file lacks leaves its field as it is.
    void loadPrintSettings(const std::string& path);

    // --- handlers; they let tessellon::Error through to the caller ---
    // The OK result is set before the checks, so the dialog closes even when a check fails.
    void BitBtn1Click();
    // Checks the fields, writes the file, disables "&Save". A field that is not a number ends
    // the click with its error, corrections made before it staying; a file that cannot be
    // written ends it with "Cannot create file <path>", "&Save" staying enabled.
    void SavePrintSettingsBtnClick();

  private:
    // Done's and Save's checks, in field order: an out-of-range value is replaced by its
    // correction; a text that is not a number throws and stops the checks there.
    void checkFields();

    Services m_services;

    QLineEdit* m_xEdit = nullptr;
    QLineEdit* m_yEdit = nullptr;
    QLineEdit* m_wRatioEdit = nullptr;
    QLineEdit* m_hRatioEdit = nullptr;
    QPushButton* m_bitBtn1 = nullptr;
    QPushButton* m_savePrintSettingsBtn = nullptr;
    QCheckBox* m_trueSizeChkBox = nullptr;
    QSpinBox* m_trueSizeDpiEdit = nullptr;
};

} // namespace tessellon::forms
