// The View, Options and Help menus, the bars and the mouse position.
#include "forms/Main.h"

#include "engine/Error.h"
#include "engine/Reveal.h"
#include "engine/StereoPreview.h"
#include "forms/PictureControl.h"
#include "forms/Preview3D.h"
#include "forms/Reveal.h"

#include "forms/About.h"
#include "forms/Generate.h"
#include "forms/Pattern.h"
#include "forms/Settings.h"
#include "forms/StatusPanels.h"
#include "state/SettingsFile.h"

#include <QAction>
#include <QApplication>

#include <filesystem>

namespace tessellon::forms {

void TMainForm::Image1MouseMove(int x, int y) {
    m_statusBar1->setText(3, mousePositionText(x, y));
    pasteCheck();
}

void TMainForm::Panel1MouseMove() {
    pasteCheck();
}

void TMainForm::ShowStatusBar1Click() {
    if (m_showStatusBarItem->isChecked()) {
        m_showStatusBarItem->setChecked(false);
        m_statusBar1->hide();
        return;
    }
    m_showStatusBarItem->setChecked(true);
    // Hiding and showing the path bar again keeps the status bar at the bottom edge.
    m_statusBar2->hide();
    m_statusBar1->show();
    if (m_showPathBarItem->isChecked()) {
        m_statusBar2->show();
    }
}

void TMainForm::ShowPathBar1Click() {
    m_showPathBarItem->setChecked(!m_showPathBarItem->isChecked());
    m_statusBar2->setVisible(m_showPathBarItem->isChecked());
}

void TMainForm::Showpattern1Click() {
    if (m_showPatternWindowItem->isChecked()) {
        m_showPatternWindowItem->setChecked(false);
        m_patternForm->hide();
    } else {
        m_showPatternWindowItem->setChecked(true);
        m_patternForm->show();
    }
}

void TMainForm::Settings1Click() {
    m_settingsForm->exec();
}

void TMainForm::SaveSettingsAs1Click() {
    if (!m_services.dialogs.execute(m_saveSettingsDialog)) {
        return;
    }
    // Done only when the new settings are in place: an older file of that name is no success.
    if (!state::WriteSettingsFile(m_saveSettingsDialog.fileName, m_services.settings)) {
        m_services.dialogs.showErrorWithNo("Error", state::kUnableToSaveMessage);
    }
}

void TMainForm::LoadSettings1Click() {
    if (!m_services.dialogs.execute(m_loadSettingsDialog)) {
        return;
    }
    state::LoadSettingsFile(m_loadSettingsDialog.fileName, m_services.settingsModel);
}

void TMainForm::GenerateList1Click() {
    m_generateListForm->show();
    m_generateListForm->raise();
    m_generateListForm->activateWindow();
}

void TMainForm::GenerateList2Click() {
    click(m_generateListItem);
}

namespace {

const platform::Picture& pictureToSee(const PictureControl& image1) {
    if (image1.picture().isEmpty()) {
        throw Error("There is no picture in the window: open or paste a stereogram first");
    }
    return image1.picture();
}

std::string shownName(const std::string& path) {
    return path.empty() ? std::string() : std::filesystem::path(path).filename().string();
}

} // namespace

void TMainForm::RevealDepth1Click() {
    const platform::Picture& picture = pictureToSee(*m_image1);
    if (m_revealForm == nullptr) {
        m_revealForm = new TRevealForm(m_services, this);
    }
    m_revealForm->show();
    m_revealForm->raise();
    m_revealForm->reveal(picture.pixels(), shownName(m_saveAsFileName));
    m_revealForm->activateWindow();
}

void TMainForm::N3DPreview1Click() {
    const platform::Picture& picture = pictureToSee(*m_image1);
    if (m_preview3DForm == nullptr) {
        m_preview3DForm = new TPreview3DForm(m_services, this);
    }
    if (const std::shared_ptr<const engine::FullDepthMap> map = m_fullDepthMap) {
        // The pattern width a run would use now; a width that is no number fails as the run does.
        const std::int32_t width = runPatternWidth().value_or(
            static_cast<std::int32_t>(m_services.settings.truncatedReal(engine::Box::PatternWidth)));
        if (auto problem = engine::fullDepthProblem(map->options, width)) {
            throw Error(*problem);
        }
        std::string source = "The depth map in full depth: the far plane at a separation of ";
        source.append(std::to_string(width))
            .append(" pixels, the nearest at ")
            .append(std::to_string(width - map->options.nearDepth))
            .append(map->options.crossEyed ? " (cross-eyed)." : ".");
        m_preview3DForm->showScene(engine::sceneOfDepthMap(map->grey, map->options, width), source);
    } else {
        engine::RevealedDepth depth;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                depth = engine::revealDepth(picture.pixels(), {});
            } catch (...) {
                QApplication::restoreOverrideCursor();
                throw;
            }
            QApplication::restoreOverrideCursor();
        }
        std::string range = engine::separationsText(depth.range);
        range.replace(range.find(' '), 1, " to ");
        m_preview3DForm->showRevealed(std::move(depth),
                                      "The depth revealed from the picture: separations from " + range + " pixels.");
    }
    m_preview3DForm->show();
    m_preview3DForm->raise();
    m_preview3DForm->activateWindow();
}

void TMainForm::About2Click() {
    m_aboutForm->exec();
}

} // namespace tessellon::forms
