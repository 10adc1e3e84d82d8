// The Options and Help menus, the bars and the mouse position.
#include "forms/Main.h"

#include "forms/MainPrivate.h"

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
    d->statusBar1->setText(3, mousePositionText(x, y));
    pasteCheck();
}

void TMainForm::Panel1MouseMove() {
    pasteCheck();
}

void TMainForm::ShowStatusBar1Click() {
    if (d->items().showStatusBar->isChecked()) {
        d->items().showStatusBar->setChecked(false);
        d->statusBar1->hide();
        return;
    }
    d->items().showStatusBar->setChecked(true);
    // Hiding and showing the path bar again keeps the status bar at the bottom edge.
    d->statusBar2->hide();
    d->statusBar1->show();
    if (d->items().showPathBar->isChecked()) {
        d->statusBar2->show();
    }
}

void TMainForm::ShowPathBar1Click() {
    d->items().showPathBar->setChecked(!d->items().showPathBar->isChecked());
    d->statusBar2->setVisible(d->items().showPathBar->isChecked());
}

void TMainForm::Showpattern1Click() {
    if (d->items().showPatternWindow->isChecked()) {
        d->items().showPatternWindow->setChecked(false);
        d->patternForm->hide();
    } else {
        d->items().showPatternWindow->setChecked(true);
        d->patternForm->show();
    }
}

void TMainForm::Settings1Click() {
    d->settingsForm->exec();
}

void TMainForm::SaveSettingsAs1Click() {
    if (!d->services.dialogs.execute(d->saveSettingsDialog)) {
        return;
    }
    // Done only when the new settings are in place: an older file of that name is no success.
    if (!state::WriteSettingsFile(d->saveSettingsDialog.fileName, d->services.settings)) {
        d->services.dialogs.showErrorWithNo("Error", state::kUnableToSaveMessage);
    }
}

void TMainForm::LoadSettings1Click() {
    if (!d->services.dialogs.execute(d->loadSettingsDialog)) {
        return;
    }
    state::LoadSettingsFile(d->loadSettingsDialog.fileName, d->services.settingsModel);
}

void TMainForm::GenerateList1Click() {
    d->generateListForm->show();
    d->generateListForm->raise();
    d->generateListForm->activateWindow();
}

void TMainForm::GenerateList2Click() {
    click(d->items().generateList);
}

THelpForm& TMainForm::helpWindow() {
    if (d->helpForm == nullptr) {
        d->helpForm = new THelpForm(this);
    }
    return *d->helpForm;
}

THelpForm* TMainForm::helpForm() {
    return d->helpForm;
}

void TMainForm::GettingStarted1Click() {
    helpWindow().showPage(THelpForm::Page::GettingStarted);
}

void TMainForm::HowToView1Click() {
    helpWindow().showPage(THelpForm::Page::HowToView);
}

void TMainForm::About2Click() {
    d->aboutForm->exec();
}

} // namespace tessellon::forms
