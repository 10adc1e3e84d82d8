// The Options and Help menus, the bars and the mouse position.
#include "forms/Main.h"

#include "forms/About.h"
#include "forms/Generate.h"
#include "forms/Help.h"
#include "forms/Pattern.h"
#include "forms/Settings.h"
#include "forms/StatusPanels.h"
#include "state/SettingsFile.h"

#include <QAction>

namespace tessellon::forms {

void TMainForm::Image1MouseMove(int x, int y) {
    m_statusBar1->setText(3, mousePositionText(x, y));
    pasteCheck();
}

void TMainForm::Panel1MouseMove() {
    pasteCheck();
}

void TMainForm::ShowStatusBar1Click() {
    if (m_showStatusBarItem->isChecked()) {
        m_showStatusBarItem->setChecked(false);
        m_statusBar1->hide();
        return;
    }
    m_showStatusBarItem->setChecked(true);
    // Hiding and showing the path bar again keeps the status bar at the bottom edge.
    m_statusBar2->hide();
    m_statusBar1->show();
    if (m_showPathBarItem->isChecked()) {
        m_statusBar2->show();
    }
}

void TMainForm::ShowPathBar1Click() {
    m_showPathBarItem->setChecked(!m_showPathBarItem->isChecked());
    m_statusBar2->setVisible(m_showPathBarItem->isChecked());
}

void TMainForm::Showpattern1Click() {
    if (m_showPatternWindowItem->isChecked()) {
        m_showPatternWindowItem->setChecked(false);
        m_patternForm->hide();
    } else {
        m_showPatternWindowItem->setChecked(true);
        m_patternForm->show();
    }
}

void TMainForm::Settings1Click() {
    m_settingsForm->exec();
}

void TMainForm::SaveSettingsAs1Click() {
    if (!m_services.dialogs.execute(m_saveSettingsDialog)) {
        return;
    }
    // Done only when the new settings are in place: an older file of that name is no success.
    if (!state::WriteSettingsFile(m_saveSettingsDialog.fileName, m_services.settings)) {
        m_services.dialogs.showErrorWithNo("Error", state::kUnableToSaveMessage);
    }
}

void TMainForm::LoadSettings1Click() {
    if (!m_services.dialogs.execute(m_loadSettingsDialog)) {
        return;
    }
    state::LoadSettingsFile(m_loadSettingsDialog.fileName, m_services.settingsModel);
}

void TMainForm::GenerateList1Click() {
    m_generateListForm->show();
    m_generateListForm->raise();
    m_generateListForm->activateWindow();
}

void TMainForm::GenerateList2Click() {
    click(m_generateListItem);
}

THelpForm& TMainForm::helpWindow() {
    if (m_helpForm == nullptr) {
        m_helpForm = new THelpForm(this);
    }
    return *m_helpForm;
}

void TMainForm::GettingStarted1Click() {
    helpWindow().showPage(THelpForm::Page::GettingStarted);
}

void TMainForm::HowToView1Click() {
    helpWindow().showPage(THelpForm::Page::HowToView);
}

void TMainForm::About2Click() {
    m_aboutForm->exec();
}

} // namespace tessellon::forms
