// The Edit menu: pictures between the clipboard and the two images.
#include "forms/Main.h"

#include "forms/MainPrivate.h"

#include "forms/PictureControl.h"
#include "forms/StatusPanels.h"

#include <QAction>
#include <QMenu>

namespace tessellon::forms {

// Enables both paste commands directly, without waiting for the clipboard's change listener.
void TMainForm::Copy1Click() {
    d->services.clipboard.put(d->image1->picture());
    setItemEnabled(d->items().paste, true);
    setItemEnabled(d->items().pasteToPattern, true);
}

void TMainForm::Paste1Click() {
    // take() throws before anything changes when the clipboard offers nothing readable.
    showAsPasted(d->services.clipboard.take());
}

// The order matters: enableAsPasted() reads the size shown in the status bar from Image1, so the
// new picture must be there first.
void TMainForm::showAsPasted(platform::Picture picture) {
    showInImage1(std::move(picture));
    enableAsPasted();
}

// Expects the picture to be in Image1 already. Enabling the Go menu as a whole leaves the own
// states of its items alone.
void TMainForm::enableAsPasted() {
    d->image2->hide();
    setMenuEnabled(goMenu(), true);
    setItemEnabled(d->items().saveAs, true);
    setItemEnabled(d->items().print, true);
    setItemEnabled(d->items().copy, true);
    d->statusBar1->setText(2, imageSizeText(d->image1->picture().width(), d->image1->picture().height()));
}

void TMainForm::CopyPattern1Click() {
    d->services.clipboard.put(patternImage().picture());
}

void TMainForm::PasteToPattern1Click() {
    // Taken before the pattern is touched: if the clipboard has nothing readable, this throws and
    // the old pattern stays.
    platform::Picture picture = d->services.clipboard.take();
    PictureControl& pattern = patternImage();
    // Auto size is on only while the new picture is set.
    pattern.setAutoSize(true);
    pattern.setPicture(std::move(picture));
    pattern.setAutoSize(false);
    setItemEnabled(d->items().copyFromPattern, true);
}

} // namespace tessellon::forms
