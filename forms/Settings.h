#pragma once

#include "engine/GenerationSettings.h"
#include "forms/FixedDialog.h"
#include "forms/Services.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tessellon::forms {

class SpinEdit;

// The settings dialog, a view over the program's one GenerationSettings and the SettingsModel
// that holds the dialog's own state and reactions.
//
// What the user does goes into the settings: a box's text as it changes, a check mark as it is
// clicked, a list item as it is picked. The dialog then follows every change of the settings and
// of the model, whoever made it (the user, a tool, start-up, Load Settings, a read that reset a
// bad text during a run), so each change runs the model's reaction exactly once.
//
// The handlers below let tessellon::Error through to their caller; the buttons run them inside
// the error guard.
class TSettingsForm : public FixedDialog {
    Q_OBJECT
  public:
    // The client area's fixed size.
    static constexpr int kClientWidth = 487;
    static constexpr int kClientHeight = 374;

    explicit TSettingsForm(const Services& services, QWidget* parent = nullptr);
    ~TSettingsForm() override;

    // Shows or hides the note on the depth page that the sixteen depth boxes do not apply to the
    // picture in the main window, which is in full depth (its greys give the depths).
    void showFullDepthNote(bool inFullDepth);

    QPushButton& saveBtn() { return *m_saveBtn; }
    QPushButton& resetAttribBtn() { return *m_resetAttribBtn; }

    // --- handlers ---
    void InvertBtnClick();
    void AddBitBtnClick();
    void StairStepBtnClick();
    void SelectAllBtnClick();
    void DepthDefaultBtnClick();
    void MiscDefaultBtnClick();
    void AllDefaultsBtnClick();
    // Writes "Settings.kvf"; on failure shows the "Error" box with "Unable to save settings to
    // file." and a single "&No", and "&Save Changes" stays enabled.
    void SaveBtnClick();
    void ResetAttribBtnClick();

  private:
    QWidget* createDepthColorsTab();
    QWidget* createMiscTab();
    SpinEdit* createBox(engine::Box box, QWidget* parent);
    QCheckBox* createCheck(engine::Flag flag, const QString& caption, QWidget* parent);
    QPushButton*
    createButton(const char* name, const QString& caption, void (TSettingsForm::*handler)(), QWidget* parent);

    void showText(engine::Box box);
    void showFlag(engine::Flag flag);
    void showChoice(engine::Choice choice);
    void showModelChange(const engine::ModelChange& change);
    void showAll();

    Services m_services;
    int m_settingsSubscription = 0;
    int m_modelSubscription = 0;

    std::array<SpinEdit*, engine::kBoxCount> m_boxes{};
    std::array<QCheckBox*, engine::kFlagCount> m_checks{};
    std::array<QComboBox*, engine::kChoiceCount> m_choices{};
    QTabWidget* m_pageControl1 = nullptr;
    QPushButton* m_selectAllBtn = nullptr;
    QLabel* m_customLbl = nullptr;
    QPushButton* m_resetAttribBtn = nullptr;
    QPushButton* m_saveBtn = nullptr;
    QLabel* m_fullDepthNoteLbl = nullptr;
};

} // namespace tessellon::forms
