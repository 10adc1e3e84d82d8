#pragma once

#include "forms/Services.h"

#include <memory>

namespace tessellon::forms {

class TAboutForm;
class TGenerateListForm;
class TMainForm;
class TPatternForm;
class TPrintSettingsForm;
class TSettingsForm;

// The program's six windows, created in their fixed order (MainForm, AboutForm, SettingsForm,
// PatternForm, PrintSettingsForm, GenerateListForm), wired to each other, and kept until the
// program ends. A QApplication must exist for the object's whole life.
class Program {
  public:
    explicit Program(const Services& services);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    TMainForm& mainForm() { return *m_mainForm; }
    TAboutForm& aboutForm() { return *m_aboutForm; }
    TSettingsForm& settingsForm() { return *m_settingsForm; }
    TPatternForm& patternForm() { return *m_patternForm; }
    TPrintSettingsForm& printSettingsForm() { return *m_printSettingsForm; }
    TGenerateListForm& generateListForm() { return *m_generateListForm; }

  private:
    // Destroyed in reverse order: the main window last.
    std::unique_ptr<TMainForm> m_mainForm;
    std::unique_ptr<TAboutForm> m_aboutForm;
    std::unique_ptr<TSettingsForm> m_settingsForm;
    std::unique_ptr<TPatternForm> m_patternForm;
    std::unique_ptr<TPrintSettingsForm> m_printSettingsForm;
    std::unique_ptr<TGenerateListForm> m_generateListForm;
};

} // namespace tessellon::forms
