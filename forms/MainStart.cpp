// Start-up and shut-down: the main window's creation, the sequence of its first activation, the
// paste check of every activation, and the exit sequence.
#include "forms/Main.h"

#include "forms/MainPrivate.h"

#include "forms/HintPause.h"
#include "forms/OuterBounds.h"
#include "forms/Pattern.h"
#include "forms/PrintSettings.h"
#include "forms/StatusPanels.h"
#include "state/DepthMapChoices.h"
#include "state/SettingsFile.h"
#include "state/StateFiles.h"
#include "state/WindowAttributes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>

namespace tessellon::forms {

namespace {

// A locale's decimal separator as the read rules take it: one character, '.' where the locale's
// is more than one byte.
char localeDecimalSeparator(const QLocale& locale) {
    const QString separator = locale.decimalPoint();
    return separator.size() == 1 && separator[0].unicode() < 0x80 ? static_cast<char>(separator[0].unicode()) : '.';
}

} // namespace

void TMainForm::FormCreate() {
    // Qt has no application-wide hint pause: a filter on the application shows every hint itself,
    // for that long. It goes with this window.
    qApp->installEventFilter(new HintPause(kHintHidePauseMs, this));
    d->services.settings.setDecimalSeparator(localeDecimalSeparator(QLocale::system()));
}

void TMainForm::FormActivate() {
    if (d->onceOnly == 0) {
        try {
            startUp();
        } catch (...) {
            // An error ends the sequence where it stood (the guard shows it); it has run all the
            // same.
            announceStartedUp();
            throw;
        }
        announceStartedUp();
    }
    pasteCheck();
}

void TMainForm::startUp() {
    // 1. First: an activation of the main window while the sequence runs does not run it again.
    d->onceOnly = 1;

    // 2. The program directory: the current directory now, wherever it moves later.
    state::StateFiles& files = d->services.stateFiles;
    files.setProgramDirectory(QDir::currentPath().toStdString());
    d->dirLabel->setText(QString::fromStdString(files.programDirectory()));

    // 3. The width dots' position and colour when no settings file gives others: Top, White.
    d->services.settings.presetDotChoices();

    // 4. The window attributes: both windows' places and five menu checks. A file that is there
    // but cannot be read applies nothing; Reset Attributes can still remove it.
    if (files.exists(state::kWindowAttributesFileName)) {
        if (const std::optional<state::WindowAttributes> attributes =
                state::LoadWindowAttributes(files.path(state::kWindowAttributesFileName))) {
            applyStoredGeometry(*this, attributes->main);
            d->items().showPathBar->setChecked(attributes->showPathBar);
            d->items().showStatusBar->setChecked(attributes->showStatusBar);
            d->items().showPatternWindow->setChecked(attributes->showPattern);
            d->items().tilePattern->setChecked(attributes->tilePattern);
            d->items().generateWidthDots->setChecked(attributes->generateWidthDots);
            applyStoredGeometry(*d->patternForm, attributes->pattern);
        }
        d->services.settingsModel.setResetAttribEnabled(true);
    }

    // 5. The settings, through the model, so that the settings dialog's reactions run as the
    // values arrive; and the choices of Import Depth Map, kept beside them.
    if (files.exists(state::kSettingsFileName)) {
        state::LoadSettingsFile(files.path(state::kSettingsFileName), d->services.settingsModel);
    }
    if (const std::optional<state::DepthMapChoices> choices =
            state::LoadDepthMapChoices(files.path(state::kDepthMapChoicesFileName))) {
        d->importChoices = *choices;
    }

    // 6. The print settings, into the print settings dialog's fields.
    if (files.exists(state::kPrintSettingsFileName)) {
        d->printSettingsForm->loadPrintSettings(files.path(state::kPrintSettingsFileName));
    }

    // 7. The pattern window as Show Pattern Window says; its first showing places it at the lower
    // right of the screen unless the window attributes placed it (TPatternForm::FormActivate).
    if (d->items().showPatternWindow->isChecked()) {
        d->patternForm->show();
    }
    // 8. The bars, visible until now, as their menu checks say.
    if (!d->items().showPathBar->isChecked()) {
        d->statusBar2->hide();
    }
    if (!d->items().showStatusBar->isChecked()) {
        d->statusBar1->hide();
    }

    // 9. Whatever the loading did, the settings count as saved.
    d->services.settingsModel.setSaveEnabled(false);

    // 10. Panel1 leaves its alignment with the first picture (showInImage1), not here: until then
    // it fills the scroll box whatever size the window manager gives the window.

    // 11. The keyboard focus.
    activateWindow();
    setFocus();
}

void TMainForm::announceStartedUp() {
    d->hasStartedUp = true;
    emit startedUp();
}

void TMainForm::pasteCheck() {
    const bool bitmap = d->services.clipboard.hasBitmap();
    setItemEnabled(d->items().paste, bitmap);
    setItemEnabled(d->items().pasteToPattern, bitmap);
}

void TMainForm::Exit1Click() {
    if (d->exiting) {
        return;
    }
    d->exiting = true;
    click(d->items().stop);
    if (d->services.settings.flag(engine::Flag::SaveWindowAttributes)) {
        writeWindowAttributes();
    }
    d->terminated = true;
    // Ends the event loop once the current event is handled; a run stopped above returns first.
    if (d->terminate) {
        d->terminate();
    } else {
        QCoreApplication::exit(0);
    }
}

void TMainForm::writeWindowAttributes() {
    state::WindowAttributes attributes;
    attributes.main = storedGeometry(*this);
    attributes.showPathBar = d->items().showPathBar->isChecked();
    attributes.showStatusBar = d->items().showStatusBar->isChecked();
    attributes.showPattern = d->items().showPatternWindow->isChecked();
    attributes.tilePattern = d->items().tilePattern->isChecked();
    attributes.generateWidthDots = d->items().generateWidthDots->isChecked();
    attributes.pattern = storedGeometry(*d->patternForm);
    // A failure is not reported: the program ends all the same.
    state::WriteWindowAttributes(d->services.stateFiles.path(state::kWindowAttributesFileName), attributes);
}

void TMainForm::FormClose() {
    click(d->items().exit);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

} // namespace tessellon::forms
