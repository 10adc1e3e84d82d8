#pragma once

#include "forms/Services.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;

namespace tessellon::forms {

// The settings dialog, a view over the program's one GenerationSettings and the SettingsModel
// that holds the dialog's own state. It follows every change of either, whoever made it, and
// writes what the user does into them.
class TSettingsForm : public QDialog {
    Q_OBJECT
  public:
    explicit TSettingsForm(const Services& services, QWidget* parent = nullptr);
    ~TSettingsForm() override;

    // Where "Settings.kvf" and "WinSett.kvf" live: the program directory, read at each use.
    void setProgramDirectory(std::function<std::string()> programDirectory);

    QPushButton& saveBtn() { return *m_saveBtn; }
    QPushButton& resetAttribBtn() { return *m_resetAttribBtn; }

    void SaveBtnClick();
    void ResetAttribBtnClick();

  private:
    void showSettings();
    void showModel();

    Services m_services;
    std::function<std::string()> m_programDirectory;
    int m_settingsSubscription = 0;
    int m_modelSubscription = 0;

    QTabWidget* m_pageControl1 = nullptr;
    QComboBox* m_dotPosCBox = nullptr;
    QComboBox* m_dotColorCBox = nullptr;
    QCheckBox* m_savWinChkBox = nullptr;
    QPushButton* m_resetAttribBtn = nullptr;
    QPushButton* m_allDefaultsBtn = nullptr;
    QPushButton* m_bitBtn1 = nullptr;
    QPushButton* m_saveBtn = nullptr;
};

} // namespace tessellon::forms
