// The File menu: pictures between files and the two images, and printing.
#include "forms/Main.h"

#include "forms/BusyLoad.h"
#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/PictureFilters.h"
#include "forms/PrintSettings.h"
#include "forms/StatusPanels.h"
#include "platform/io/PictureKinds.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>

#include <utility>

namespace tessellon::forms {

namespace {

// The All entry of the picture open dialogs' filter.
constexpr int kAllPicturesEntry = 4;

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

void TMainForm::showInImage1(platform::Picture picture) {
    // Image1 sits just inside Panel1's border, in Panel1's own coordinates, wherever the scroll
    // box has scrolled Panel1 to.
    m_image1->move(BevelPanel::kBorder, BevelPanel::kBorder);
    m_image1->setPicture(std::move(picture));
    // From the first picture on, only the image commands size Panel1.
    m_scrollBox1->setWidgetResizable(false);
    m_panel1->setMinimumSize(0, 0);
    m_panel1->resize(m_image1->width() + 2 * BevelPanel::kBorder, m_image1->height() + 2 * BevelPanel::kBorder);
    // Whatever the new picture is, it is not the map's greys; a full-depth command holds its map
    // again afterwards.
    endFullDepth();
}

void TMainForm::setPathBar(const std::string& fileName) {
    m_pathBarName = fileName;
    showPathBar();
}

void TMainForm::showPathBar() {
    std::string text = m_pathBarName;
    if (inFullDepth()) {
        text.append(kFullDepthMark);
    }
    m_statusBar2->setText(0, text);
}

void TMainForm::holdFullDepthMap(engine::GreyImage grey, const std::string& fileName) {
    auto map = std::make_shared<engine::FullDepthMap>();
    map->grey = std::move(grey);
    map->options = m_importChoices.fullDepth();
    m_fullDepthMap = std::move(map);
    setPathBar(fileName);
    emit fullDepthChanged(true);
}

void TMainForm::endFullDepth() {
    if (!m_fullDepthMap) {
        return;
    }
    // A run under way keeps the map it started with.
    m_fullDepthMap.reset();
    showPathBar();
    emit fullDepthChanged(false);
}

void TMainForm::loadIntoImage1(const std::string& fileName) {
    // All or nothing: a picture that fails to load leaves Image1 and everything else as it was.
    showInImage1(loadPictureFile(fileName));
}

void TMainForm::loadDepthPicture(const std::string& fileName, int filterIndex) {
    loadIntoImage1(fileName);
    setItemEnabled(m_reopenLastItem, true);
    m_image2->hide();
    setMenuEnabled(goMenu(), true);
    setItemEnabled(m_saveItem, false);
    setItemEnabled(m_saveAsItem, filterEnablesSaveAs(filterIndex));
    setItemEnabled(m_printItem, true);
    setItemEnabled(m_copyItem, true);
    m_statusBar1->setText(2, imageSizeText(m_image1->picture().width(), m_image1->picture().height()));
    setPathBar(fileName);
}

void TMainForm::loadBatchPicture(const std::string& fileName) {
    loadIntoImage1(fileName);
    m_statusBar1->setText(2, imageSizeText(m_image1->picture().width(), m_image1->picture().height()));
    setPathBar(fileName);
}

void TMainForm::loadBatchDepthMap(const std::string& fileName) {
    // All or nothing: a file that fails to load leaves Image1 and everything else as it was.
    engine::GreyImage grey = loadGreyLevelsFile(fileName);
    showInImage1(platform::Picture::fromBitmap(engine::greyPicture(grey)));
    m_statusBar1->setText(2, imageSizeText(m_image1->picture().width(), m_image1->picture().height()));
    holdFullDepthMap(std::move(grey), fileName);
}

void TMainForm::prepareForBatch() {
    m_image2->hide();
    setItemEnabled(m_saveAsItem, true);
    setItemEnabled(m_printItem, true);
    setItemEnabled(m_copyItem, true);
    setMenuEnabled(goMenu(), true);
}

void TMainForm::Open1Click() {
    if (!m_services.dialogs.execute(m_openDialog1)) {
        return;
    }
    loadDepthPicture(m_openDialog1.fileName, m_openDialog1.filterIndex);
}

int TMainForm::pictureFilterIndex(std::string_view fileName) {
    // The extension as the table of picture kinds spells it; empty for a name it does not list.
    const std::string_view extension = platform::listedPictureExtension(fileName);
    // The picture open dialogs' entries: 1 bmp, 2 jpg, 3 jpeg, 4 All, 5 ico, 6 emf, 7 wmf, 8 png.
    static constexpr std::pair<std::string_view, int> kEntries[] = {{"bmp", kBitmapsFilterIndex},
                                                                    {"jpg", 2},
                                                                    {"jpeg", 3},
                                                                    {"ico", 5},
                                                                    {"emf", 6},
                                                                    {"wmf", 7},
                                                                    {"png", kPngFilterIndex}};
    for (const auto& [kind, entry] : kEntries) {
        if (extension == kind) {
            return entry;
        }
    }
    return kAllPicturesEntry;
}

void TMainForm::openPicture(const std::string& fileName) {
    m_openDialog1.fileName = fileName;
    m_openDialog1.filterIndex = pictureFilterIndex(fileName);
    loadDepthPicture(fileName, m_openDialog1.filterIndex);
}

void TMainForm::Reopen1Click() {
    loadIntoImage1(m_openDialog1.fileName);
    setItemEnabled(m_saveItem, false);
    setItemEnabled(m_saveAsItem, filterEnablesSaveAs(m_openDialog1.filterIndex));
    setPathBar(m_openDialog1.fileName);
}

void TMainForm::Save1Click() {
    m_image1->picture().save(m_saveAsFileName);
}

void TMainForm::SaveAs1Click() {
    if (!m_services.dialogs.execute(m_saveDialog1)) {
        return;
    }
    m_saveAsFileName = m_saveDialog1.fileName;
    m_image1->picture().save(m_saveAsFileName);
    setItemEnabled(m_saveItem, true);
    setPathBar(m_saveAsFileName);
}

void TMainForm::LoadPattern1Click() {
    if (!m_services.dialogs.execute(m_openDialog2)) {
        return;
    }
    PictureControl& pattern = patternImage();
    const AutoSizeScope autoSize(pattern);
    // Cleared first: a pattern that fails to load leaves the pattern empty.
    pattern.clear();
    pattern.setPicture(loadPictureFile(m_openDialog2.fileName));
    setItemEnabled(m_savePatternItem, true);
    setItemEnabled(m_useRandomPatternItem, true);
    setItemEnabled(m_copyFromPatternItem, true);
    setItemEnabled(m_useCurrentPatternItem, true);
    m_useCurrentPatternItem->setChecked(true);
    m_useRandomPatternItem->setChecked(false);
}

void TMainForm::SavePattern1Click() {
    if (!m_services.dialogs.execute(m_saveDialog1)) {
        return;
    }
    patternImage().picture().save(m_saveDialog1.fileName);
}

void TMainForm::PrinterSetup1Click() {
    m_services.dialogs.printerSetup();
}

void TMainForm::Print1Click() {
    if (!m_services.dialogs.print()) {
        return;
    }
    // The job aborts when it is destroyed unfinished, so a failure below never leaves it open.
    const std::unique_ptr<platform::PrintJob> job = m_services.printer.begin();
    const platform::Picture& picture = m_image1->picture();
    const platform::PageRect rect = m_printSettingsForm->printAtTrueSize()
                                        ? platform::trueSizePageRect(picture.width(),
                                                                     picture.height(),
                                                                     m_printSettingsForm->text(0),
                                                                     m_printSettingsForm->text(1),
                                                                     job->dotsPerInch(),
                                                                     m_printSettingsForm->trueSizeDpi(),
                                                                     m_services.settings.decimalSeparator())
                                        : platform::printPageRect(picture.width(),
                                                                  picture.height(),
                                                                  m_printSettingsForm->text(0),
                                                                  m_printSettingsForm->text(1),
                                                                  m_printSettingsForm->text(2),
                                                                  m_printSettingsForm->text(3),
                                                                  m_services.settings.decimalSeparator());
    job->draw(picture, rect);
    job->finish();
}

void TMainForm::PrintSettings1Click() {
    m_printSettingsForm->exec();
}

} // namespace tessellon::forms
