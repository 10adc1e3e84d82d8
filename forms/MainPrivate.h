#pragma once

// The main window's members: the private part of TMainForm (Main.h), seen only by the main
// window's own sources.

#include "engine/RunControl.h"
#include "forms/ImportDepthMap.h"
#include "forms/Main.h"
#include "forms/MainMenu.h"
#include "forms/MainRunHost.h"
#include "platform/desktop/Dialogs.h"
#include "state/DepthMapChoices.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QScrollArea;

namespace tessellon::forms {

struct TMainForm::Private {
    explicit Private(const Services& services);

    Services services;

    // The windows made after this one (attachWindows).
    TAboutForm* aboutForm = nullptr;
    TSettingsForm* settingsForm = nullptr;
    TPatternForm* patternForm = nullptr;
    TPrintSettingsForm* printSettingsForm = nullptr;
    TGenerateListForm* generateListForm = nullptr;
    // The View menu's windows, made at their first use (MainView.cpp).
    TRevealForm* revealForm = nullptr;
    TPreview3DForm* preview3DForm = nullptr;
    TPlayerForm* playerForm = nullptr;
    bool playerPlaced = false;
    // How many of Generate List's animations the player had been given when it was last chosen.
    int animationsPlayed = 0;
    // The Help menu's pages, made when one is first chosen.
    THelpForm* helpForm = nullptr;

    // Widgets.
    QScrollArea* scrollBox1 = nullptr;
    BevelPanel* panel1 = nullptr;
    PictureControl* image1 = nullptr;
    PictureControl* image2 = nullptr;
    StatusPanels* statusBar1 = nullptr;
    StatusPanels* statusBar2 = nullptr;
    QLabel* dirLabel = nullptr;
    Activation* activation = nullptr;

    // The menus and their items, the run's host and the run; made once the widgets are.
    std::unique_ptr<MainMenu> menu;
    std::unique_ptr<MainRunHost> runHost;
    std::unique_ptr<engine::RunControl> run;
    // The menu's items, named for what they are (MainMenu::Items).
    const MainMenu::Items& items() const { return menu->items(); }

    // Dialogs and what they remember while the program runs.
    platform::FileDialog openDialog1; // Open and Reopen Last: depth pictures
    platform::FileDialog openDialog2; // Load Pattern
    platform::FileDialog saveDialog1; // Save As, Save Pattern
    platform::FileDialog saveSettingsDialog;
    platform::FileDialog loadSettingsDialog;
    std::string saveAsFileName;
    platform::FileDialog importDialog1 = importDepthMapFileDialog();
    state::DepthMapChoices importChoices;
    MediumChoices importMedium; // how the last full-depth import was sized, for the next
    // The file name the path bar shows, whether it is the full-depth map's (kFullDepthMark
    // follows it then), and whether kNoDepthColoursHint follows it.
    std::string pathBarName;
    bool pathBarNamesMap = false;
    bool pathBarHint = false;

    int onceOnly = 0;          // the start-up sequence has begun
    bool hasStartedUp = false; // and has run
    bool exiting = false;      // the exit sequence has begun
    bool terminated = false;   // the application was told to end
    std::function<void()> terminate;

    // How the Go2Click that returned last ended, for runFrame.
    RunEnd lastRunEnd = RunEnd::NotStarted;
};

} // namespace tessellon::forms
