// File > Import Depth Map: a greyscale depth map becomes a depth picture in the depth colours,
// and the depths of its levels go into the depth boxes.
#include "forms/Main.h"

#include "forms/ImportDepthMap.h"
#include "platform/io/GreyLevels.h"

namespace tessellon::forms {

void TMainForm::ImportDepthMap1Click() {
    if (!m_services.dialogs.execute(m_importDialog1)) {
        return;
    }
    // A file that fails to load changes nothing.
    const engine::GreyImage grey = platform::loadGreyLevels(m_importDialog1.fileName);
    TImportDepthMapForm form(grey, m_importChoices, this);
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
