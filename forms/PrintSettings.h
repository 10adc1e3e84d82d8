#pragma once

#include <QDialog>

#include <string>
#include <string_view>

class QLineEdit;
class QPushButton;

namespace tessellon::forms {

// The print settings dialog: where and how large Print puts the picture, as four texts.
class TPrintSettingsForm : public QDialog {
    Q_OBJECT
  public:
    explicit TPrintSettingsForm(QWidget* parent = nullptr);

    QLineEdit& xEdit() { return *m_xEdit; }
    QLineEdit& yEdit() { return *m_yEdit; }
    QLineEdit& wRatioEdit() { return *m_wRatioEdit; }
    QLineEdit& hRatioEdit() { return *m_hRatioEdit; }
    QPushButton& savePrintSettingsBtn() { return *m_savePrintSettingsBtn; }

    // The four texts as UTF-8, in the order X, Y, width ratio, height ratio.
    std::string text(int field) const;

  private:
    QLineEdit* m_xEdit = nullptr;
    QLineEdit* m_yEdit = nullptr;
    QLineEdit* m_wRatioEdit = nullptr;
    QLineEdit* m_hRatioEdit = nullptr;
    QPushButton* m_savePrintSettingsBtn = nullptr;
    QPushButton* m_bitBtn1 = nullptr;
};

} // namespace tessellon::forms
