// File > Import Depth Map: a greyscale depth map becomes a depth picture in the depth colours,
// and the depths of its levels go into the depth boxes.
#include "forms/Main.h"

#include "engine/Error.h"
#include "forms/ImportDepthMap.h"
#include "platform/io/GreyLevels.h"

#include <optional>
#include <string>

namespace tessellon::forms {

void TMainForm::ImportDepthMap1Click() {
    if (!m_services.dialogs.execute(m_importDialog1)) {
        return;
    }
    // A file that fails to load changes nothing.
    const engine::GreyImage grey = platform::loadGreyLevels(m_importDialog1.fileName);
    TImportDepthMapForm form(grey, m_importChoices, this);
    // The conversion chooses the depths, so it refuses any that the pattern a run would use now
    // cannot show, and the dialog stays open to change them.
    form.setAcceptCheck([this](const engine::GreyDepthOptions& choices) {
        std::optional<std::int32_t> patternWidth;
        if (isChecked(engine::Item::RndmPattern1)) {
            try {
                patternWidth = m_services.settings.truncatedReal(engine::Box::PatternWidth);
            } catch (const Error&) {
                // A width that is no number fails the run with its own message.
            }
        } else {
            patternWidth = patternSize().width;
        }
        const std::optional<std::string> problem =
            patternWidth ? engine::depthsBeyondPatternWidth(choices, *patternWidth) : std::nullopt;
        if (problem) {
            m_services.dialogs.showError(*problem);
        }
        return !problem;
    });
    if (form.exec() != QDialog::Accepted) {
        return;
    }
    m_importChoices = form.choices();
    engine::Bitmap picture = engine::quantiseGrey(grey, m_importChoices);
    // Through the settings, so the settings dialog shows the depths and "&Save Changes" lights up.
    engine::applyLevelDepths(m_services.settings, engine::levelDepths(m_importChoices));
    showAsPasted(platform::Picture::fromBitmap(std::move(picture)));
}

} // namespace tessellon::forms
