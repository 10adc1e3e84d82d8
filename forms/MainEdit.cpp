// The Edit menu: pictures between the clipboard and the two images.
#include "forms/Main.h"

#include "forms/PictureControl.h"
#include "forms/StatusPanels.h"

#include <QAction>
#include <QMenu>

namespace tessellon::forms {

void TMainForm::Copy1Click() {
    m_services.clipboard.put(m_image1->picture());
    // The paste check runs when the window is activated; copying here need not activate it, so
    // both paste items are enabled directly.
    setItemEnabled(m_pasteItem, true);
    setItemEnabled(m_pasteToPatternItem, true);
}

void TMainForm::Paste1Click() {
    // take() throws before anything changes when the clipboard offers nothing readable.
    showAsPasted(m_services.clipboard.take());
}

void TMainForm::showAsPasted(platform::Picture picture) {
    showInImage1(std::move(picture));
    m_image2->hide();
    setMenuEnabled(goMenu(), true);
    setItemEnabled(m_saveAsItem, true);
    setItemEnabled(m_printItem, true);
    setItemEnabled(m_copyItem, true);
    // The argument was moved into Image1 above, so the size is read back from there.
    m_statusBar1->setText(2, imageSizeText(m_image1->picture().width(), m_image1->picture().height()));
}

void TMainForm::CopyPattern1Click() {
    m_services.clipboard.put(patternImage().picture());
}

void TMainForm::PasteToPattern1Click() {
    // Taken before the pattern is touched, so a throw leaves the old pattern in place, whereas
    // LoadPattern1Click clears it first.
    platform::Picture picture = m_services.clipboard.take();
    PictureControl& pattern = patternImage();
    pattern.setAutoSize(true);
    pattern.setPicture(std::move(picture));
    pattern.setAutoSize(false);
    // The choice between random and current pattern stays as it was; LoadPattern1Click switches it
    // to current.
    setItemEnabled(m_copyFromPatternItem, true);
}

} // namespace tessellon::forms
