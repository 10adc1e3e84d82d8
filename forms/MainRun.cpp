// The Go menu and the host a run talks to.
#include "forms/Main.h"

#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/StatusPanels.h"
#include "platform/desktop/ErrorGuard.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <array>

namespace tessellon::forms {

namespace {

// The pictures are repainted at a yield at most this often: more frames than a screen shows
// would only cost the run time.
constexpr qint64 kRepaintIntervalMs = 16;
// Events are processed at a yield at most this often. A pass over the event queue costs a few
// microseconds even when nothing is pending, and the default cadences yield thousands of times a
// second; nothing a user does can tell a yield a millisecond later from this one.
constexpr qint64 kEventIntervalNs = 1'000'000;

} // namespace

void TMainForm::Go2Click() {
    // Chosen in the main window: an error that ends the run is shown, and once its box is closed
    // the run is over, as a stopped run is, so Go can be chosen again at once. (A batch's run,
    // through clickGo2, keeps the running state for the batch's own Stop.)
    if (!platform::runGuarded(m_services.dialogs, [this] { runGo2(); })) {
        m_run.stop1Click();
    }
}

void TMainForm::runGo2() {
    // The first yield of a run always looks at the events.
    m_sinceEvents.invalidate();
    struct Repaint {
        TMainForm& form;
        // Whatever the run drew since its last yield shows now, however it ended.
        ~Repaint() { form.repaintPicturesIfDue(true); }
    } repaint{*this};
    const bool started = itemEnabled(m_goItem);
    const bool completed = m_run.go2Click();
    m_lastRunEnd = completed ? RunEnd::Completed : (started ? RunEnd::Stopped : RunEnd::NotStarted);
}

TMainForm::RunEnd TMainForm::clickGo2() {
    // A run started inside this one's yields (after a Stop) ends first; this run's own end is
    // recorded last.
    m_lastRunEnd = RunEnd::NotStarted;
    // The click without its error guard: the caller shows the error, naming its file.
    if (canChoose(m_goItem)) {
        runGo2();
    }
    return m_lastRunEnd;
}

void TMainForm::Stop1Click() {
    m_run.stop1Click();
}

void TMainForm::Pause1Click() {
    m_run.pause1Click();
}

void TMainForm::Proceed1Click() {
    m_run.proceed1Click();
}

void TMainForm::RndmPattern1Click() {
    m_run.rndmPattern1Click();
}

void TMainForm::CurrentPattern1Click() {
    m_run.currentPattern1Click();
}

void TMainForm::GenerateWidthDots1Click() {
    m_run.generateWidthDots1Click();
}

void TMainForm::TilePattern1Click() {
    m_tilePatternItem->setChecked(!m_tilePatternItem->isChecked());
}

PictureControl& TMainForm::patternImage() {
    return m_patternForm->patternImage();
}

QAction* TMainForm::item(engine::Item which) const {
    // The items a run holds its state in, in the order of engine::Item.
    static constexpr std::array kRunItems{&TMainForm::m_goItem,
                                          &TMainForm::m_stopItem,
                                          &TMainForm::m_pauseItem,
                                          &TMainForm::m_proceedItem,
                                          &TMainForm::m_savePatternItem,
                                          &TMainForm::m_useRandomPatternItem,
                                          &TMainForm::m_useCurrentPatternItem,
                                          &TMainForm::m_copyFromPatternItem,
                                          &TMainForm::m_tilePatternItem,
                                          &TMainForm::m_generateWidthDotsItem};
    static_assert(kRunItems.size() == static_cast<std::size_t>(engine::Item::GenerateWidthDots1) + 1);
    return this->*kRunItems.at(static_cast<std::size_t>(which));
}

StatusPanels& TMainForm::bar(engine::StatusBar bar) {
    return bar == engine::StatusBar::Main ? *m_statusBar1 : m_patternForm->statusBar1();
}

engine::PictureSize TMainForm::pictureSize() {
    return {m_image1->picture().width(), m_image1->picture().height()};
}

engine::PictureSize TMainForm::patternSize() {
    const platform::Picture& pattern = patternImage().picture();
    return {pattern.width(), pattern.height()};
}

engine::Bitmap& TMainForm::pictureBitmap() {
    return m_image1->bitmap();
}

engine::Bitmap& TMainForm::patternBitmap() {
    return patternImage().bitmap();
}

void TMainForm::replacePattern(std::int32_t width, std::int32_t height) {
    PictureControl& pattern = patternImage();
    pattern.clear();
    pattern.setPicture(platform::Picture::fromBitmap(engine::Bitmap(width, height)));
    pattern.resize(std::max(width, 0), std::max(height, 0));
}

bool TMainForm::isEnabled(engine::Item which) {
    return itemEnabled(item(which));
}

void TMainForm::setEnabled(engine::Item which, bool enabled) {
    setItemEnabled(item(which), enabled);
}

bool TMainForm::isVisible(engine::Item which) {
    return item(which)->isVisible();
}

void TMainForm::setVisible(engine::Item which, bool visible) {
    item(which)->setVisible(visible);
}

bool TMainForm::isChecked(engine::Item which) {
    return item(which)->isChecked();
}

void TMainForm::setChecked(engine::Item which, bool checked) {
    item(which)->setChecked(checked);
}

void TMainForm::setStatusText(engine::StatusBar which, int panel, std::string_view text) {
    bar(which).setText(panel, text);
}

void TMainForm::repaintStatus(engine::StatusBar which) {
    // A text written since is already scheduled for the next paint; painting it at once more
    // often than a screen shows frames would only cost the run time.
    if (m_sinceStatusRepaint.isValid() && m_sinceStatusRepaint.elapsed() < kRepaintIntervalMs) {
        return;
    }
    bar(which).repaintChanged();
    m_sinceStatusRepaint.start();
}

void TMainForm::repaintPicturesIfDue(bool now) {
    if (!now && m_sinceRepaint.isValid() && m_sinceRepaint.elapsed() < kRepaintIntervalMs) {
        return;
    }
    m_image1->updateVisible();
    if (m_patternForm != nullptr) {
        patternImage().updateVisible();
    }
    m_sinceRepaint.start();
}

void TMainForm::processEvents() {
    if (m_sinceEvents.isValid() && m_sinceEvents.nsecsElapsed() < kEventIntervalNs) {
        return;
    }
    repaintPicturesIfDue(false);
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

void TMainForm::waitForEvents() {
    // A paused run shows everything it has drawn before it waits.
    repaintPicturesIfDue(true);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace tessellon::forms
