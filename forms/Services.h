#pragma once

#include "engine/GenerationSettings.h"
#include "engine/RandomPattern.h"
#include "engine/SettingsModel.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/Printer.h"
#include "state/StateFiles.h"

namespace tessellon::forms {

// What the windows use of the world outside them, handed to each through its constructor. The
// referenced objects belong to the program's entry (or to a test) and outlive every window.
struct Services {
    platform::Dialogs& dialogs;
    platform::Clipboard& clipboard;
    platform::Printer& printer;
    engine::GenerationSettings& settings;
    engine::SettingsModel& settingsModel;
    // The calendar time that seeds each random pattern.
    const engine::Clock& clock;
    // The state files and the program directory they live in, fixed by the start-up sequence.
    state::StateFiles& stateFiles;
};

} // namespace tessellon::forms
