// File > Import Depth Map: a greyscale depth map becomes either a depth picture in the depth
// colours, the depths of its levels in the depth boxes, or the window's map in full depth.
#include "forms/Main.h"

#include "engine/Error.h"
#include "engine/FullDepth.h"
#include "forms/BusyLoad.h"
#include "forms/ImportDepthMap.h"
#include "state/StateFiles.h"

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
    // The import chooses the depths, so it refuses any that the pattern a run would use now
    // cannot show, and the dialog stays open to change them.
    form.setAcceptCheck([this](const state::DepthMapChoices& choices) {
        const std::optional<std::int32_t> patternWidth = runPatternWidth();
        std::optional<std::string> problem;
        if (patternWidth) {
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
    // Kept for the next start; a program directory that takes no file costs only that.
    state::WriteDepthMapChoices(m_services.stateFiles.path(state::kDepthMapChoicesFileName), m_importChoices);

    if (m_importChoices.mode == state::DepthMapMode::FullDepth) {
        // The sixteen depth boxes stay as they are: the greys give the depths.
        showAsPasted(platform::Picture::fromBitmap(engine::greyPicture(grey)));
        startsNewPicture();
        holdFullDepthMap(std::move(grey), m_importDialog1.fileName);
        return;
    }
    engine::Bitmap picture = engine::quantiseGrey(grey, m_importChoices.grey);
    // Through the settings, so the settings dialog shows the depths and "&Save Changes" lights up.
    engine::applyLevelDepths(m_services.settings, engine::levelDepths(m_importChoices.grey));
    showAsPasted(platform::Picture::fromBitmap(std::move(picture)));
    startsNewPicture();
}

void TMainForm::startsNewPicture() {
    // An import is a new picture, as an opened one is: Save, which writes to the last Save As
    // name, would overwrite a file that has nothing to do with it.
    setItemEnabled(m_saveItem, false);
}

} // namespace tessellon::forms
