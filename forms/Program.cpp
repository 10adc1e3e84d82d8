#include "forms/Program.h"

#include "forms/About.h"
#include "forms/Generate.h"
#include "forms/Main.h"
#include "forms/Pattern.h"
#include "forms/PrintSettings.h"
#include "forms/Settings.h"

namespace tessellon::forms {

// The modal dialogs are the main window's own: closing one hands the focus back to it.
Program::Program(const Services& services)
    : m_mainForm(std::make_unique<TMainForm>(services)), m_aboutForm(std::make_unique<TAboutForm>(m_mainForm.get())),
      m_settingsForm(std::make_unique<TSettingsForm>(services, m_mainForm.get())),
      m_patternForm(std::make_unique<TPatternForm>(services)),
      m_printSettingsForm(std::make_unique<TPrintSettingsForm>(services, m_mainForm.get())),
      m_generateListForm(std::make_unique<TGenerateListForm>(services, *m_mainForm)) {
    m_mainForm->attachWindows(
        {*m_aboutForm, *m_settingsForm, *m_patternForm, *m_printSettingsForm, *m_generateListForm});
}

Program::~Program() = default;

} // namespace tessellon::forms
