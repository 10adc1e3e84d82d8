// The File menu: pictures between files and the two images, and printing.
#include "forms/Main.h"

#include "forms/MainPrivate.h"

#include "engine/GreyDepth.h"
#include "forms/BusyLoad.h"
#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/PictureFilters.h"
#include "forms/PrintSettings.h"
#include "forms/StatusPanels.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>

#include <utility>

namespace tessellon::forms {

namespace {

// Auto-size for the length of one command, off again however the command ends.
class AutoSizeScope {
  public:
    explicit AutoSizeScope(PictureControl& control) : m_control(control) { m_control.setAutoSize(true); }
    ~AutoSizeScope() { m_control.setAutoSize(false); }
    AutoSizeScope(const AutoSizeScope&) = delete;
    AutoSizeScope& operator=(const AutoSizeScope&) = delete;

  private:
    PictureControl& m_control;
};

} // namespace

std::string TMainForm::imageSizeText(std::int32_t width, std::int32_t height) {
    return "Image Width: " + std::to_string(width) + ", Image Height: " + std::to_string(height);
}

void TMainForm::showInImage1(platform::Picture picture, std::shared_ptr<const engine::FullDepthMap> map) {
    // Image1 sits just inside Panel1's border, in Panel1's own coordinates, wherever the scroll
    // box has scrolled Panel1 to.
    d->image1->move(BevelPanel::kBorder, BevelPanel::kBorder);
    d->image1->setPicture(std::move(picture));
    // From the first picture on, only the image commands size Panel1.
    d->scrollBox1->setWidgetResizable(false);
    d->panel1->setMinimumSize(0, 0);
    d->panel1->resize(d->image1->width() + 2 * BevelPanel::kBorder, d->image1->height() + 2 * BevelPanel::kBorder);
    // The map the new picture stands for, or none: the window enters, keeps or leaves full depth
    // here, in one step. A run under way keeps the map it started with.
    const bool wasInFullDepth = inFullDepth();
    const bool changed = map != d->runHost->fullDepthMap();
    d->runHost->setFullDepthMap(std::move(map));
    if (wasInFullDepth && !inFullDepth()) {
        d->pathBarNamesMap = false;
        showPathBar(); // without the mark; a command that names a file sets the path bar itself
    }
    // The hint spoke of the picture before.
    if (d->pathBarHint) {
        d->pathBarHint = false;
        showPathBar();
    }
    if (changed) {
        emit fullDepthChanged(inFullDepth());
    }
}

bool TMainForm::inFullDepth() const {
    return d->runHost->fullDepthMap() != nullptr;
}

std::shared_ptr<const engine::FullDepthMap> TMainForm::fullDepthMap() const {
    return d->runHost->fullDepthMap();
}

void TMainForm::setPathBar(const std::string& fileName) {
    d->pathBarName = fileName;
    d->pathBarNamesMap = false;
    d->pathBarHint = false;
    showPathBar();
}

void TMainForm::setMapPathBar(const std::string& fileName) {
    setPathBar(fileName);
    d->pathBarNamesMap = true;
    showPathBar();
}

void TMainForm::showDepthColoursHint() {
    d->pathBarHint = !engine::looksLikeDepthPicture(d->image1->picture().pixels());
    showPathBar();
}

void TMainForm::showPathBar() {
    std::string text = d->pathBarName;
    if (inFullDepth() && d->pathBarNamesMap) {
        text.append(kFullDepthMark);
    }
    if (d->pathBarHint) {
        text.append(kNoDepthColoursHint);
    }
    d->statusBar2->setText(0, text);
}

std::shared_ptr<const engine::FullDepthMap> TMainForm::fullDepthMapOf(engine::GreyImage grey) const {
    auto map = std::make_shared<engine::FullDepthMap>();
    map->grey = std::move(grey);
    map->options = d->importChoices.fullDepth();
    return map;
}

void TMainForm::loadIntoImage1(const std::string& fileName) {
    // All or nothing: a picture that fails to load leaves Image1 and everything else as it was.
    showInImage1(loadPictureFile(fileName));
}

void TMainForm::loadDepthPicture(const std::string& fileName, int filterIndex) {
    loadIntoImage1(fileName);
    setItemEnabled(d->items().reopenLast, true);
    d->image2->hide();
    setMenuEnabled(goMenu(), true);
    setItemEnabled(d->items().save, false);
    setItemEnabled(d->items().saveAs, filterEnablesSaveAs(filterIndex));
    setItemEnabled(d->items().print, true);
    setItemEnabled(d->items().copy, true);
    d->statusBar1->setText(2, imageSizeText(d->image1->picture().width(), d->image1->picture().height()));
    setPathBar(fileName);
    showDepthColoursHint();
}

void TMainForm::loadBatchPicture(const std::string& fileName) {
    loadIntoImage1(fileName);
    d->statusBar1->setText(2, imageSizeText(d->image1->picture().width(), d->image1->picture().height()));
    setPathBar(fileName);
}

void TMainForm::loadBatchDepthMap(const std::string& fileName) {
    // All or nothing: a file that fails to load leaves Image1 and everything else as it was.
    loadBatchDepthFrame(loadGreyLevelsFile(fileName), fileName);
}

void TMainForm::loadBatchDepthFrame(engine::GreyImage grey, const std::string& name) {
    std::shared_ptr<const engine::FullDepthMap> map = fullDepthMapOf(std::move(grey));
    engine::Bitmap greys = engine::greyPicture(map->grey);
    showInImage1(platform::Picture::fromBitmap(std::move(greys)), std::move(map));
    d->statusBar1->setText(2, imageSizeText(d->image1->picture().width(), d->image1->picture().height()));
    setMapPathBar(name);
}

void TMainForm::saveResult(const std::string& fileName) {
    d->image1->picture().save(fileName);
}

const engine::Bitmap& TMainForm::batchPicture() {
    return d->image1->bitmap();
}

void TMainForm::prepareForBatch() {
    d->image2->hide();
    setItemEnabled(d->items().saveAs, true);
    setItemEnabled(d->items().print, true);
    setItemEnabled(d->items().copy, true);
    setMenuEnabled(goMenu(), true);
}

void TMainForm::Open1Click() {
    if (!d->services.dialogs.execute(d->openDialog1)) {
        return;
    }
    loadDepthPicture(d->openDialog1.fileName, d->openDialog1.filterIndex);
}

int TMainForm::pictureFilterIndex(std::string_view fileName) {
    return pictureOpenFilter().entryOf(fileName);
}

void TMainForm::openPicture(const std::string& fileName) {
    d->openDialog1.fileName = fileName;
    d->openDialog1.filterIndex = pictureFilterIndex(fileName);
    loadDepthPicture(fileName, d->openDialog1.filterIndex);
}

void TMainForm::Reopen1Click() {
    loadIntoImage1(d->openDialog1.fileName);
    setItemEnabled(d->items().save, false);
    setItemEnabled(d->items().saveAs, filterEnablesSaveAs(d->openDialog1.filterIndex));
    setPathBar(d->openDialog1.fileName);
    showDepthColoursHint();
}

void TMainForm::Save1Click() {
    d->image1->picture().save(d->saveAsFileName);
}

void TMainForm::SaveAs1Click() {
    // Save As and Save Pattern share the dialog (and so its last name), each under its own title.
    d->saveDialog1.title = "Save As";
    if (!d->services.dialogs.execute(d->saveDialog1)) {
        return;
    }
    d->saveAsFileName = d->saveDialog1.fileName;
    d->image1->picture().save(d->saveAsFileName);
    setItemEnabled(d->items().save, true);
    setPathBar(d->saveAsFileName);
}

void TMainForm::LoadPattern1Click() {
    if (!d->services.dialogs.execute(d->openDialog2)) {
        return;
    }
    PictureControl& pattern = patternImage();
    const AutoSizeScope autoSize(pattern);
    // Cleared first: a pattern that fails to load leaves the pattern empty.
    pattern.clear();
    pattern.setPicture(loadPictureFile(d->openDialog2.fileName));
    setItemEnabled(d->items().savePattern, true);
    setItemEnabled(d->items().useRandomPattern, true);
    setItemEnabled(d->items().copyFromPattern, true);
    setItemEnabled(d->items().useCurrentPattern, true);
    d->items().useCurrentPattern->setChecked(true);
    d->items().useRandomPattern->setChecked(false);
}

void TMainForm::SavePattern1Click() {
    d->saveDialog1.title = "Save Pattern";
    if (!d->services.dialogs.execute(d->saveDialog1)) {
        return;
    }
    patternImage().picture().save(d->saveDialog1.fileName);
}

void TMainForm::PrinterSetup1Click() {
    d->services.dialogs.printerSetup();
}

void TMainForm::Print1Click() {
    if (!d->services.dialogs.print()) {
        return;
    }
    // The job aborts when it is destroyed unfinished, so a failure below never leaves it open.
    const std::unique_ptr<platform::PrintJob> job = d->services.printer.begin();
    const platform::Picture& picture = d->image1->picture();
    const platform::PageRect rect = d->printSettingsForm->printAtTrueSize()
                                        ? platform::trueSizePageRect(picture.width(),
                                                                     picture.height(),
                                                                     d->printSettingsForm->text(0),
                                                                     d->printSettingsForm->text(1),
                                                                     job->dotsPerInch(),
                                                                     d->printSettingsForm->trueSizeDpi(),
                                                                     d->services.settings.decimalSeparator())
                                        : platform::printPageRect(picture.width(),
                                                                  picture.height(),
                                                                  d->printSettingsForm->text(0),
                                                                  d->printSettingsForm->text(1),
                                                                  d->printSettingsForm->text(2),
                                                                  d->printSettingsForm->text(3),
                                                                  d->services.settings.decimalSeparator());
    job->draw(picture, rect);
    job->finish();
}

void TMainForm::PrintSettings1Click() {
    d->printSettingsForm->exec();
}

} // namespace tessellon::forms
