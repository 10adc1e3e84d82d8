#include "forms/MainRunHost.h"

#include "forms/MainMenu.h"
#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/StatusPanels.h"

#include <QAction>
#include <QCoreApplication>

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

MainRunHost::MainRunHost(MainMenu& menu, PictureControl& image1, StatusPanels& statusBar1)
    : m_menu(menu), m_image1(image1), m_statusBar1(statusBar1) {}

PictureControl& MainRunHost::patternImage() {
    return m_patternForm->patternImage();
}

QAction* MainRunHost::item(engine::Item which) const {
    // The items a run holds its state in, in the order of engine::Item.
    using Items = MainMenu::Items;
    static constexpr std::array kRunItems{&Items::go,
                                          &Items::stop,
                                          &Items::pause,
                                          &Items::proceed,
                                          &Items::savePattern,
                                          &Items::useRandomPattern,
                                          &Items::useCurrentPattern,
                                          &Items::copyFromPattern,
                                          &Items::tilePattern,
                                          &Items::generateWidthDots};
    static_assert(kRunItems.size() == static_cast<std::size_t>(engine::Item::GenerateWidthDots1) + 1);
    return m_menu.items().*kRunItems.at(static_cast<std::size_t>(which));
}

StatusPanels& MainRunHost::bar(engine::StatusBar bar) {
    return bar == engine::StatusBar::Main ? m_statusBar1 : m_patternForm->statusBar1();
}

engine::PictureSize MainRunHost::pictureSize() {
    return {m_image1.picture().width(), m_image1.picture().height()};
}

engine::PictureSize MainRunHost::patternSize() {
    const platform::Picture& pattern = patternImage().picture();
    return {pattern.width(), pattern.height()};
}

engine::Bitmap& MainRunHost::pictureBitmap() {
    return m_image1.bitmap();
}

engine::Bitmap& MainRunHost::patternBitmap() {
    return patternImage().bitmap();
}

void MainRunHost::replacePattern(std::int32_t width, std::int32_t height) {
    PictureControl& pattern = patternImage();
    pattern.clear();
    pattern.setPicture(platform::Picture::fromBitmap(engine::Bitmap(width, height)));
    pattern.resize(std::max(width, 0), std::max(height, 0));
}

bool MainRunHost::isEnabled(engine::Item which) {
    return m_menu.itemEnabled(item(which));
}

void MainRunHost::setEnabled(engine::Item which, bool enabled) {
    m_menu.setItemEnabled(item(which), enabled);
}

bool MainRunHost::isVisible(engine::Item which) {
    return item(which)->isVisible();
}

void MainRunHost::setVisible(engine::Item which, bool visible) {
    item(which)->setVisible(visible);
}

bool MainRunHost::isChecked(engine::Item which) {
    return item(which)->isChecked();
}

void MainRunHost::setChecked(engine::Item which, bool checked) {
    item(which)->setChecked(checked);
}

void MainRunHost::setStatusText(engine::StatusBar which, int panel, std::string_view text) {
    bar(which).setText(panel, text);
}

void MainRunHost::repaintStatus(engine::StatusBar which) {
    // A text written since is already scheduled for the next paint; painting it at once more
    // often than a screen shows frames would only cost the run time.
    if (m_sinceStatusRepaint.isValid() && m_sinceStatusRepaint.elapsed() < kRepaintIntervalMs) {
        return;
    }
    bar(which).repaintChanged();
    m_sinceStatusRepaint.start();
}

void MainRunHost::repaintPicturesIfDue(bool now) {
    if (!now && m_sinceRepaint.isValid() && m_sinceRepaint.elapsed() < kRepaintIntervalMs) {
        return;
    }
    m_image1.updateVisible();
    if (m_patternForm != nullptr) {
        patternImage().updateVisible();
    }
    m_sinceRepaint.start();
}

void MainRunHost::processEvents() {
    if (m_sinceEvents.isValid() && m_sinceEvents.nsecsElapsed() < kEventIntervalNs) {
        return;
    }
    repaintPicturesIfDue(false);
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

void MainRunHost::waitForEvents() {
    // A paused run shows everything it has drawn before it waits.
    repaintPicturesIfDue(true);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace tessellon::forms
