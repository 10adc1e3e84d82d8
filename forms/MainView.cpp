// The View, Options and Help menus, the bars and the mouse position.
#include "forms/Main.h"

#include "forms/MainPrivate.h"

#include "engine/Error.h"
#include "engine/Reveal.h"
#include "engine/RunControl.h"
#include "engine/StereoPreview.h"
#include "forms/About.h"
#include "forms/Generate.h"
#include "forms/Help.h"
#include "forms/OuterBounds.h"
#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/Player.h"
#include "forms/Preview3D.h"
#include "forms/Reveal.h"
#include "forms/Settings.h"
#include "forms/StatusPanels.h"
#include "state/SettingsFile.h"

#include <QAction>
#include <QApplication>

#include <filesystem>

namespace tessellon::forms {

// The clipboard can change while this window stays active, so the paste items are checked on mouse
// moves as well as on activation.
void TMainForm::Image1MouseMove(int x, int y) {
    d->statusBar1->setText(3, mousePositionText(x, y));
    pasteCheck();
}

void TMainForm::Panel1MouseMove() {
    pasteCheck();
}

// The menu check and the bar's visibility change together here, because writeWindowAttributes
// stores the check and startUp sets the bar from it.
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
    // The path bar returns only if its own menu check is set, so showing the status bar cannot
    // bring back a path bar the user has hidden.
    if (d->items().showPathBar->isChecked()) {
        d->statusBar2->show();
    }
}

void TMainForm::ShowPathBar1Click() {
    d->items().showPathBar->setChecked(!d->items().showPathBar->isChecked());
    d->statusBar2->setVisible(d->items().showPathBar->isChecked());
}

// Hiding keeps the pattern window and its picture, so a run can go on drawing into patternImage()
// while the window is out of sight.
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
    // Loading goes through the model, as in startUp, while saving reads the settings directly.
    // Unlike startUp, nothing here marks the settings as saved afterwards.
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

namespace {

// Returns a reference into the control, not a copy, so it holds only while the control keeps that
// picture. Callers ask for it first, so an empty window ends the command before any form is made.
const platform::Picture& pictureToSee(const PictureControl& image1) {
    if (image1.picture().isEmpty()) {
        throw Error("There is no picture in the window: open or paste a stereogram first");
    }
    return image1.picture();
}

// Drops the directories: "pictures/cat.png" gives "cat.png", and an empty path stays empty.
std::string shownName(const std::string& path) {
    return path.empty() ? std::string() : std::filesystem::path(path).filename().string();
}

} // namespace

void TMainForm::RevealDepth1Click() {
    const platform::Picture& picture = pictureToSee(*d->image1);
    if (d->revealForm == nullptr) {
        d->revealForm = new TRevealForm(d->services, this);
        centreOnParentWindow(*d->revealForm); // after that, where the user leaves it
    }
    d->revealForm->show();
    d->revealForm->raise();
    d->revealForm->reveal(picture.pixels(), shownName(d->saveAsFileName));
    d->revealForm->activateWindow();
}

// Shows the full-depth map if there is one, otherwise depth computed from the picture's pixels. A
// picture is required in both cases. The form is shown last, so an error on the way leaves a newly
// made one hidden.
void TMainForm::N3DPreview1Click() {
    const platform::Picture& picture = pictureToSee(*d->image1);
    if (d->preview3DForm == nullptr) {
        d->preview3DForm = new TPreview3DForm(d->services, this);
        centreOnParentWindow(*d->preview3DForm);
    }
    // The shared pointer keeps the map alive until the scene has been handed over.
    if (const std::shared_ptr<const engine::FullDepthMap> map = fullDepthMap()) {
        // The pattern width a run would use now; a width that is no number fails as the run does.
        const std::int32_t width = engine::runPatternWidth(*d->runHost, d->services.settings);
        if (auto problem = engine::fullDepthProblem(map->options, width)) {
            throw Error(*problem);
        }
        // The nearest separation is the width less nearDepth: a width of 100 with a nearDepth of
        // 20 reads as 100 and 80.
        std::string source = "The depth map in full depth: the far plane at a separation of ";
        source.append(std::to_string(width))
            .append(" pixels, the nearest at ")
            .append(std::to_string(width - map->options.nearDepth))
            .append(map->options.crossEyed ? " (cross-eyed)." : ".");
        d->preview3DForm->showScene(engine::sceneOfDepthMap(map->grey, map->options, width), source);
    } else {
        engine::RevealedDepth depth;
        // Override cursors stack, so each path must restore exactly once, or the wait cursor stays
        // over the whole application.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            depth = engine::revealDepth(picture.pixels(), {});
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        // The range is turned into text before depth is moved away. The text must contain a space,
        // since replace throws at npos; only the first is changed, so "40 60" becomes "40 to 60".
        std::string range = engine::separationsText(depth.range);
        range.replace(range.find(' '), 1, " to ");
        d->preview3DForm->showRevealed(std::move(depth),
                                       "The depth revealed from the picture: separations from " + range + " pixels.");
    }
    d->preview3DForm->show();
    d->preview3DForm->raise();
    d->preview3DForm->activateWindow();
}

void TMainForm::PlayAnimation1Click() {
    if (d->playerForm == nullptr) {
        d->playerForm = new TPlayerForm(d->services, this);
    }
    TPlayerForm& player = *d->playerForm;
    const int made = d->generateListForm->animationsMade();
    // A differing count means Generate List has made an animation since the last choice. Only the
    // latest is opened: going from 1 to 3 skips the second. With equal counts, a player that
    // already has an animation is just brought forward.
    if (made != d->animationsPlayed) {
        // Recorded before opening, so an animation that fails to open is not tried again at the
        // next choice.
        d->animationsPlayed = made;
        player.openAnimation(d->generateListForm->lastAnimation());
        player.play();
    } else if (!player.hasAnimation()) {
        // The dialog belongs to the main window: the player is not shown yet.
        platform::FileDialog& dialog = player.openDialog();
        if (!d->services.dialogs.execute(dialog, this)) {
            return;
        }
        player.openAnimation(dialog.fileName);
        player.play();
    }
    // Kept apart from the form's creation, because a cancelled dialog leaves a player that exists
    // but has not been placed.
    if (!d->playerPlaced) {
        // Sized for its first animation; after that, where the user leaves it.
        d->playerPlaced = true;
        centreOnParentWindow(player);
    }
    player.show();
    player.raise();
    player.activateWindow();
}

// Makes the help window at first use; both help pages then share it, and its parent, this window,
// deletes it.
THelpForm& TMainForm::helpWindow() {
    if (d->helpForm == nullptr) {
        d->helpForm = new THelpForm(this);
    }
    return *d->helpForm;
}

// Null until a help page has been chosen; unlike helpWindow, it never makes the window.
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
