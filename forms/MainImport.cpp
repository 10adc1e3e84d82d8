// File > Import Depth Map: a greyscale depth map becomes either a depth picture in the depth
// colours, the depths of its levels in the depth boxes, or the window's map in full depth.
#include "forms/Main.h"

#include "forms/MainPrivate.h"

#include "engine/Error.h"
#include "engine/FullDepth.h"
#include "engine/RunControl.h"
#include "forms/BusyLoad.h"
#include "forms/ImportDepthMap.h"
#include "forms/PrintSettings.h"
#include "state/StateFiles.h"

#include <QScreen>

#include <optional>
#include <string>

namespace tessellon::forms {

void TMainForm::ImportDepthMap1Click() {
    if (!d->services.dialogs.execute(d->importDialog1)) {
        return;
    }
    // A file that fails to load changes nothing.
    engine::GreyImage grey = loadGreyLevelsFile(d->importDialog1.fileName);
    TImportDepthMapForm form(grey, d->importChoices, this);
    const QScreen* screen = this->screen();
    const double screenDpi = screen != nullptr ? screen->physicalDotsPerInch() : 96.0;
    const bool randomPattern = d->runHost->isChecked(engine::Item::RndmPattern1);
    std::optional<std::int64_t> loadedPatternWidth;
    if (!randomPattern) {
        loadedPatternWidth = d->runHost->patternSize().width;
    }
    form.setMedium(d->importMedium, screenDpi, loadedPatternWidth);
    // The import chooses the depths, so it refuses any that the pattern a run would use now
    // cannot show (or, sized for the medium, that the plan cannot give), and the dialog stays open
    // to change them.
    form.setAcceptCheck([this, &form](const state::DepthMapChoices& choices) {
        std::optional<std::int32_t> patternWidth;
        try {
            patternWidth = engine::runPatternWidth(*d->runHost, d->services.settings);
        } catch (const Error&) {
            // A width that is no number fails the run with its own message.
        }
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
            d->services.dialogs.showError(*problem);
        }
        return !problem;
    });
    if (form.exec() != QDialog::Accepted) {
        return;
    }
    d->importChoices = form.choices();
    d->importMedium = form.medium();
    if (const std::optional<engine::SizePlan> plan = form.sizePlan()) {
        // Through the settings, so the settings dialog shows the width and "&Save Changes" lights
        // up; a loaded pattern keeps its own. Print Settings can print at the size planned.
        if (randomPattern) {
            d->services.settings.setText(engine::Box::PatternWidth, std::to_string(plan->patternWidth));
        }
        d->printSettingsForm->setTrueSizeDpi(form.mediumDpi());
    }
    // Kept for the next start; a program directory that takes no file costs only that.
    state::WriteDepthMapChoices(d->services.stateFiles.path(state::kDepthMapChoicesFileName), d->importChoices);

    if (d->importChoices.mode == state::DepthMapMode::FullDepth) {
        // The sixteen depth boxes stay as they are: the greys give the depths. A window already in
        // full depth goes on in it with the new map.
        std::shared_ptr<const engine::FullDepthMap> map = fullDepthMapOf(std::move(grey));
        engine::Bitmap greys = engine::greyPicture(map->grey);
        showInImage1(platform::Picture::fromBitmap(std::move(greys)), std::move(map));
        enableAsPasted();
        startsNewPicture();
        setMapPathBar(d->importDialog1.fileName);
        return;
    }
    engine::Bitmap picture = engine::quantiseGrey(grey, d->importChoices.grey);
    // Through the settings, so the settings dialog shows the depths and "&Save Changes" lights up.
    engine::applyLevelDepths(d->services.settings, engine::levelDepths(d->importChoices.grey));
    showAsPasted(platform::Picture::fromBitmap(std::move(picture)));
    startsNewPicture();
}

void TMainForm::startsNewPicture() {
    // An import is a new picture, as an opened one is: Save, which writes to the last Save As
    // name, would overwrite a file that has nothing to do with it.
    setItemEnabled(d->items().save, false);
}

} // namespace tessellon::forms
