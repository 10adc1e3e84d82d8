#pragma once

#include "engine/RunHost.h"

#include <QElapsedTimer>

#include <memory>

class QAction;

namespace tessellon::forms {

class MainMenu;
class PictureControl;
class StatusPanels;
class TPatternForm;

// The host a run in the window talks to (engine::RunHost): the main window's Image1 and the
// pattern window's PatternImage, the Go menu's items and the pattern options (MainMenu), both
// windows' status bars, and Qt's event loop. It holds the map that Image1 stands for while the
// window is in full depth, and repaints the pictures at a yield no more often than a screen shows
// frames. The main window owns it and the objects it refers to, which outlive it.
class MainRunHost final : public engine::RunHost {
  public:
    MainRunHost(MainMenu& menu, PictureControl& image1, StatusPanels& statusBar1);

    // The pattern window, made after the main window (TMainForm::attachWindows).
    void attachPatternWindow(TPatternForm& pattern) { m_patternForm = &pattern; }

    // The map a run renders in full depth, or nullptr (TMainForm::inFullDepth).
    void setFullDepthMap(std::shared_ptr<const engine::FullDepthMap> map) { m_fullDepthMap = std::move(map); }
    std::shared_ptr<const engine::FullDepthMap> fullDepthMap() override { return m_fullDepthMap; }

    // Before a run: its first yield looks at the events, however recently the last run's did.
    void beginRun() { m_sinceEvents.invalidate(); }
    // Repaints both pictures now, or, unless `now`, when a frame's time has passed since the last.
    void repaintPicturesIfDue(bool now);

    engine::PictureSize pictureSize() override;
    engine::PictureSize patternSize() override;
    engine::Bitmap& pictureBitmap() override;
    engine::Bitmap& patternBitmap() override;
    void replacePattern(std::int32_t width, std::int32_t height) override;
    bool isEnabled(engine::Item item) override;
    void setEnabled(engine::Item item, bool enabled) override;
    bool isVisible(engine::Item item) override;
    void setVisible(engine::Item item, bool visible) override;
    bool isChecked(engine::Item item) override;
    void setChecked(engine::Item item, bool checked) override;
    void setStatusText(engine::StatusBar bar, int panel, std::string_view text) override;
    void repaintStatus(engine::StatusBar bar) override;
    void processEvents() override;
    void waitForEvents() override;

  private:
    QAction* item(engine::Item item) const;
    StatusPanels& bar(engine::StatusBar bar);
    PictureControl& patternImage();

    MainMenu& m_menu;
    PictureControl& m_image1;
    StatusPanels& m_statusBar1;
    TPatternForm* m_patternForm = nullptr;
    std::shared_ptr<const engine::FullDepthMap> m_fullDepthMap;
    QElapsedTimer m_sinceRepaint;       // pictures are repainted at a yield at most once per frame
    QElapsedTimer m_sinceEvents;        // events are processed at a yield at most once per millisecond
    QElapsedTimer m_sinceStatusRepaint; // a status bar is painted at once at most once per frame
};

} // namespace tessellon::forms
