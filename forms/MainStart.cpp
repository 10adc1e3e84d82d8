// Start-up and shut-down: the main window's creation, the sequence of its first activation, the
// paste check of every activation, and the exit sequence.
#include "forms/Main.h"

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
    m_services.settings.setDecimalSeparator(localeDecimalSeparator(QLocale::system()));
}

void TMainForm::FormActivate() {
    if (m_onceOnly == 0) {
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
    m_onceOnly = 1;

    // 2. The program directory: the current directory now, wherever it moves later.
    state::StateFiles& files = m_services.stateFiles;
    files.setProgramDirectory(QDir::currentPath().toStdString());
    m_dirLabel->setText(QString::fromStdString(files.programDirectory()));

    // 3. The width dots' position and colour when no settings file gives others: Top, White.
    m_services.settings.presetDotChoices();

    // 4. The window attributes: both windows' places and five menu checks. A file that is there
    // but cannot be read applies nothing; Reset Attributes can still remove it.
    if (files.exists(state::kWindowAttributesFileName)) {
        if (const std::optional<state::WindowAttributes> attributes =
                state::LoadWindowAttributes(files.path(state::kWindowAttributesFileName))) {
            applyStoredGeometry(*this, attributes->main);
            m_showPathBarItem->setChecked(attributes->showPathBar);
            m_showStatusBarItem->setChecked(attributes->showStatusBar);
            m_showPatternWindowItem->setChecked(attributes->showPattern);
            m_tilePatternItem->setChecked(attributes->tilePattern);
            m_generateWidthDotsItem->setChecked(attributes->generateWidthDots);
            applyStoredGeometry(*m_patternForm, attributes->pattern);
        }
        m_services.settingsModel.setResetAttribEnabled(true);
    }

    // 5. The settings, through the model, so that the settings dialog's reactions run as the
    // values arrive; and the choices of Import Depth Map, kept beside them.
    if (files.exists(state::kSettingsFileName)) {
        state::LoadSettingsFile(files.path(state::kSettingsFileName), m_services.settingsModel);
    }
    if (const std::optional<state::DepthMapChoices> choices =
            state::LoadDepthMapChoices(files.path(state::kDepthMapChoicesFileName))) {
        m_importChoices = *choices;
    }

    // 6. The print settings, into the print settings dialog's fields.
    if (files.exists(state::kPrintSettingsFileName)) {
        m_printSettingsForm->loadPrintSettings(files.path(state::kPrintSettingsFileName));
    }

    // 7. The pattern window as Show Pattern Window says; its first showing places it at the lower
    // right of the screen unless the window attributes placed it (TPatternForm::FormActivate).
    if (m_showPatternWindowItem->isChecked()) {
        m_patternForm->show();
    }
    // 8. The bars, visible until now, as their menu checks say.
    if (!m_showPathBarItem->isChecked()) {
        m_statusBar2->hide();
    }
    if (!m_showStatusBarItem->isChecked()) {
        m_statusBar1->hide();
    }

    // 9. Whatever the loading did, the settings count as saved.
    m_services.settingsModel.setSaveEnabled(false);

    // 10. Panel1 leaves its alignment with the first picture (showInImage1), not here: until then
    // it fills the scroll box whatever size the window manager gives the window.

    // 11. The keyboard focus.
    activateWindow();
    setFocus();
}

void TMainForm::announceStartedUp() {
    m_hasStartedUp = true;
    emit startedUp();
}

void TMainForm::pasteCheck() {
    const bool bitmap = m_services.clipboard.hasBitmap();
    setItemEnabled(m_pasteItem, bitmap);
    setItemEnabled(m_pasteToPatternItem, bitmap);
}

void TMainForm::Exit1Click() {
    if (m_exiting) {
        return;
    }
    m_exiting = true;
    click(m_stopItem);
    if (m_services.settings.flag(engine::Flag::SaveWindowAttributes)) {
        writeWindowAttributes();
    }
    m_terminated = true;
    // Ends the event loop once the current event is handled; a run stopped above returns first.
    if (m_terminate) {
        m_terminate();
    } else {
        QCoreApplication::exit(0);
    }
}

void TMainForm::writeWindowAttributes() {
    state::WindowAttributes attributes;
    attributes.main = storedGeometry(*this);
    attributes.showPathBar = m_showPathBarItem->isChecked();
    attributes.showStatusBar = m_showStatusBarItem->isChecked();
    attributes.showPattern = m_showPatternWindowItem->isChecked();
    attributes.tilePattern = m_tilePatternItem->isChecked();
    attributes.generateWidthDots = m_generateWidthDotsItem->isChecked();
    attributes.pattern = storedGeometry(*m_patternForm);
    // A failure is not reported: the program ends all the same.
    state::WriteWindowAttributes(m_services.stateFiles.path(state::kWindowAttributesFileName), attributes);
}

void TMainForm::FormClose() {
    click(m_exitItem);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

} // namespace tessellon::forms
