// The File menu: pictures between files and the two images, and printing.
#include "forms/Main.h"

#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/PrintSettings.h"
#include "forms/StatusPanels.h"

#include <QAction>
#include <QMenu>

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

void TMainForm::fitPanelPlacement() {
    // Image1 sits just inside Panel1's border, in Panel1's own coordinates, wherever the scroll
    // box has scrolled Panel1 to.
    m_image1->move(BevelPanel::kBorder, BevelPanel::kBorder);
}

void TMainForm::fitPanelToImage() {
    m_panel1->resize(m_image1->width() + 2 * BevelPanel::kBorder, m_image1->height() + 2 * BevelPanel::kBorder);
}

void TMainForm::setPathBar(const std::string& fileName) {
    m_statusBar2->setText(0, fileName);
}

void TMainForm::loadDepthPicture(const std::string& fileName, int filterIndex) {
    fitPanelPlacement();
    // All or nothing: a picture that fails to load leaves Image1 and everything else as it was.
    m_image1->setPicture(platform::Picture::load(fileName));
    fitPanelToImage();
    m_Reopen1->setEnabled(true);
    m_image2->hide();
    m_go1->setEnabled(true);
    m_Save1->setEnabled(false);
    m_SaveAs1->setEnabled(filterIndex == 1);
    m_Print1->setEnabled(true);
    m_Copy1->setEnabled(true);
    m_statusBar1->setText(2, imageSizeText(m_image1->picture().width(), m_image1->picture().height()));
    setPathBar(fileName);
}

void TMainForm::loadBatchPicture(const std::string& fileName) {
    fitPanelPlacement();
    m_image1->setPicture(platform::Picture::load(fileName));
    fitPanelToImage();
    m_statusBar1->setText(2, imageSizeText(m_image1->picture().width(), m_image1->picture().height()));
    setPathBar(fileName);
}

void TMainForm::prepareForBatch() {
    m_image2->hide();
    m_SaveAs1->setEnabled(true);
    m_Print1->setEnabled(true);
    m_Copy1->setEnabled(true);
    m_go1->setEnabled(true);
}

void TMainForm::Open1Click() {
    if (!m_services.dialogs.execute(m_openDialog1)) {
        return;
    }
    loadDepthPicture(m_openDialog1.fileName, m_openDialog1.filterIndex);
}

void TMainForm::Reopen1Click() {
    fitPanelPlacement();
    m_image1->setPicture(platform::Picture::load(m_openDialog1.fileName));
    fitPanelToImage();
    m_Save1->setEnabled(false);
    m_SaveAs1->setEnabled(m_openDialog1.filterIndex == 1);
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
    m_Save1->setEnabled(true);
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
    pattern.setPicture(platform::Picture::load(m_openDialog2.fileName));
    m_SavePattern1->setEnabled(true);
    m_RndmPattern1->setEnabled(true);
    m_CopyPattern1->setEnabled(true);
    m_CurrentPattern1->setEnabled(true);
    m_CurrentPattern1->setChecked(true);
    m_RndmPattern1->setChecked(false);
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
    const platform::PageRect rect = platform::printPageRect(picture.width(),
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
