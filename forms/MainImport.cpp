// File > Import Depth Map: a greyscale depth map becomes either a depth picture in the depth
// colours, the depths of its levels in the depth boxes, or the window's map in full depth.
#include "forms/Main.h"

#include "engine/Error.h"
#include "engine/FullDepth.h"
#include "forms/BusyLoad.h"
#include "forms/ImportDepthMap.h"
#include "forms/PrintSettings.h"
#include "state/StateFiles.h"

#include <QScreen>

#include <optional>
#include <string>

namespace tessellon::forms {

std::optional<std::int32_t> TMainForm::runPatternWidth() {
    if (!isChecked(engine::Item::RndmPattern1)) {
        return patternSize().width;
    }
    try {
        return m_services.settings.truncatedReal(engine::Box::PatternWidth);
    } catch (const Error&) {
        // A width that is no number fails the run with its own message.
        return std::nullopt;
    }
}

void TMainForm::ImportDepthMap1Click() {
    if (!m_services.dialogs.execute(m_importDialog1)) {
        return;
    }
    // A file that fails to load changes nothing.
    engine::GreyImage grey = loadGreyLevelsFile(m_importDialog1.fileName);
    TImportDepthMapForm form(grey, m_importChoices, this);
    const QScreen* screen = this->screen();
    const double screenDpi = screen != nullptr ? screen->physicalDotsPerInch() : 96.0;
    std::optional<std::int64_t> loadedPatternWidth;
    if (!isChecked(engine::Item::RndmPattern1)) {
        loadedPatternWidth = patternSize().width;
    }
    form.setMedium(m_importMedium, screenDpi, loadedPatternWidth);
    // The import chooses the depths, so it refuses any that the pattern a run would use now
    // cannot show (or, sized for the medium, that the plan cannot give), and the dialog stays open
    // to change them.
    form.setAcceptCheck([this, &form](const state::DepthMapChoices& choices) {
        std::optional<std::int32_t> patternWidth = runPatternWidth();
        std::optional<std::string> problem;
        if (const std::optional<engine::SizePlan> plan = form.sizePlan()) {
            problem = plan->problem;
            patternWidth = static_cast<std::int32_t>(plan->patternWidth);
        }
        if (!problem && patternWidth) {
            problem = choices.mode == state::DepthMapMode::FullDepth
                          ? engine::fullDepthProblem(choices.fullDepth(), *patternWidth)
                          : engine::depthsBeyondPatternWidth(choices.grey, *patternWidth);
        }
        if (problem) {
            m_services.dialogs.showError(*problem);
        }
        return !problem;
    });
    if (form.exec() != QDialog::Accepted) {
        return;
    }
    m_importChoices = form.choices();
    m_importMedium = form.medium();
    if (const std::optional<engine::SizePlan> plan = form.sizePlan()) {
        // Through the settings, so the settings dialog shows the width and "&Save Changes" lights
        // up; a loaded pattern keeps its own. Print Settings can print at the size planned.
        if (isChecked(engine::Item::RndmPattern1)) {
            m_services.settings.setText(engine::Box::PatternWidth, std::to_string(plan->patternWidth));
        }
        m_printSettingsForm->setTrueSizeDpi(form.mediumDpi());
    }
    // Kept for the next start; a program directory that takes no file costs only that.
    state::WriteDepthMapChoices(m_services.stateFiles.path(state::kDepthMapChoicesFileName), m_importChoices);

    if (m_importChoices.mode == state::DepthMapMode::FullDepth) {
        // The sixteen depth boxes stay as they are: the greys give the depths.
        showAsPasted(platform::Picture::fromBitmap(engine::greyPicture(grey)));
        holdFullDepthMap(std::move(grey), m_importDialog1.fileName);
        return;
    }
    engine::Bitmap picture = engine::quantiseGrey(grey, m_importChoices.grey);
    // Through the settings, so the settings dialog shows the depths and "&Save Changes" lights up.
    engine::applyLevelDepths(m_services.settings, engine::levelDepths(m_importChoices.grey));
    showAsPasted(platform::Picture::fromBitmap(std::move(picture)));
}

} // namespace tessellon::forms
