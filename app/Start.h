#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessellon::forms {
class TMainForm;
}
namespace tessellon::platform {
class Dialogs;
}

namespace tessellon::app {

// Whether the window system can be reached at all: a display or Wayland socket named in the
// environment, a platform chosen through QT_QPA_PLATFORM, or a -platform option among the
// arguments. Checked before QApplication, which would otherwise abort without a display.
bool displayNamed(const std::vector<std::string>& args);

// The absolute, cleaned path of a picture named on the command line, resolved against the current
// folder. Called before enterDirectory(), so a name relative to where the user started the
// program still finds the picture.
std::string absolutePicturePath(const std::string& name);

// Makes `directory` (with its parents) when missing and makes it the current folder, so that it
// becomes the program directory at the first activation. Returns an error text, or nothing on
// success.
std::optional<std::string> enterDirectory(const std::string& directory);

// Shows the main window, and opens `picture` in it as Open does once the start-up sequence of the
// first activation has run (TMainForm::startedUp: its state files read, its windows placed). A
// picture that cannot be loaded is reported in the error box like any failed Open; the program
// goes on.
void showMainWindow(forms::TMainForm& mainForm, platform::Dialogs& dialogs, const std::optional<std::string>& picture);

} // namespace tessellon::app
