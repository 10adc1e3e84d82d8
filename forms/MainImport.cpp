// File > Import Depth Map: a greyscale depth map becomes either a depth picture in the depth
// colours, the depths of its levels in the depth boxes, or the window's map in full depth.
#include "forms/Main.h"

#include "forms/MainPrivate.h"

#include "engine/Error.h"
#include "engine/FullDepth.h"
#include "engine/RunControl.h"
#include "forms/BusyLoad.h"
#include "forms/ImportDepthMap.h"
#include "state/StateFiles.h"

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
    // The import chooses the depths, so it refuses any that the pattern a run would use now
    // cannot show, and the dialog stays open to change them.
    form.setAcceptCheck([this](const state::DepthMapChoices& choices) {
        std::optional<std::int32_t> patternWidth;
        try {
            patternWidth = engine::runPatternWidth(*d->runHost, d->services.settings);
        } catch (const Error&) {
            // A width that is no number fails the run with its own message.
        }
        std::optional<std::string> problem;
        if (patternWidth) {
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
