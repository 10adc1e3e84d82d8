#pragma once

// What the settings tests of several modules share: the settings as start-up leaves them, the
// all-defaults settings file, and a way to catch an operation's error text.

#include "engine/Error.h"
#include "engine/GenerationSettings.h"
#include "engine/SettingsModel.h"

#include <string>

namespace tessellon::testsupport {

// The settings dialog as start-up leaves it before it reads any file: both lists preset,
// nothing unsaved.
struct StartupSettings {
    engine::GenerationSettings settings;
    engine::SettingsModel model{settings};
    StartupSettings() {
        settings.presetDotChoices();
        model.setSaveEnabled(false);
    }
};

// A settings file written with every field at its default.
inline const std::string kDefaultsFile = "Format1.0\r\n"
                                         "0 0 1 1 0 0 0 0 0 0 0 0 1 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0\r\n"
                                         "5 30 6 6 6 6 6 6\r\n"
                                         "6 6 6 6 6 6 0 6\r\n"
                                         "6 6 6 1 1\r\n"
                                         "0 14 8 8 0 2000\r\n"
                                         "0\r\n"
                                         "2000 5";

// The text of the Error that f throws, or "(no error)".
inline std::string errorOf(auto&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace tessellon::testsupport
