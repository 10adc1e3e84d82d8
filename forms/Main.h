#pragma once

#include "engine/GreyDepth.h"
#include "engine/RunHost.h"
#include "forms/BatchTarget.h"
#include "forms/Services.h"
#include "platform/desktop/Dialogs.h"
#include "platform/io/Picture.h"
#include "state/DepthMapChoices.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QKeyCombination;
class QMenu;
class QScrollArea;

namespace tessellon::forms {

class Activation;
class BevelPanel;
class PictureControl;
class StatusPanels;
class TAboutForm;
class TGenerateListForm;
class THelpForm;
class TPatternForm;
class TPlayerForm;
class TPreview3DForm;
class TPrintSettingsForm;
class TRevealForm;
class TSettingsForm;

// The main window: the depth picture and stereogram (Image1), the menus, the two bars. Its
// handlers carry the names of the program's design (Open1Click, Go2Click, ...), split over the
// sources by menu (MainFile, MainEdit, MainRun, MainImport, MainView, MainStart). Its roles live
// apart: the menu registry (MainMenu: the item table, the items' states, the shared keys), the
// host a run talks to (MainRunHost, which holds the full-depth map), and what Generate List sees of
// it (BatchTarget). Its members are in its private part (MainPrivate.h).
//
// The run state lives in the Go menu's items and nowhere else: a run is active while Stop1 is
// enabled, paused while Proceed1 is visible, and Go may start while Go2 is enabled.
//
// Handlers let tessellon::Error through to their caller; the items' connections run them inside
// the error guard, which shows the error box and goes on.
class TMainForm : public QMainWindow, public BatchTarget {
    Q_OBJECT
  public:
    // The design size, outer bounds; the start width grows where the status bar needs more.
    static constexpr int kDesignWidth = 574;
    static constexpr int kDesignHeight = 484;
    static constexpr std::string_view kCaption = "Tessellon - Version 1.4                         Vantor Software";
    // How long a hint stays on screen before it is hidden.
    static constexpr int kHintHidePauseMs = 9500;

    explicit TMainForm(const Services& services, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The windows created after this one. Called once, before the event loop starts.
    struct Windows {
        TAboutForm& about;
        TSettingsForm& settings;
        TPatternForm& pattern;
        TPrintSettingsForm& printSettings;
        TGenerateListForm& generateList;
    };
    void attachWindows(const Windows& windows);

    // Clicks a menu item as the user would: nothing happens unless canChoose(item).
    void click(QAction* item);

    // An item's own enabled state, whatever its visibility and its menu's state.
    bool itemEnabled(const QAction* item) const;
    void setItemEnabled(QAction* item, bool enabled);
    // Whether the menu (File1, Go1, ... PopupMenu1) lets its items be chosen.
    void setMenuEnabled(QMenu& menu, bool enabled);
    // Whether an item can be chosen now: its own state and its menu's.
    bool canChoose(const QAction* item) const;
    // An item by its name, or nullptr.
    QAction* action(std::string_view name) const;

    // Whether the start-up sequence of the first activation has run: startedUp() was emitted.
    bool hasStartedUp() const;
    // A key pressed in the pattern window that the window has no use for: the main menu's item
    // with that key is clicked, as if the key had been pressed here. Exit's Alt+F4 stays with the
    // window it was pressed in. Returns whether the key belongs to the main menu.
    bool menuKey(QKeyCombination key);

    // What telling the application to end does: QCoreApplication::exit(0) unless replaced (a test
    // that must go on running event loops after an exit replaces it). terminated() (BatchTarget)
    // tells whether the exit sequence has told the application to end.
    void setTerminate(std::function<void()> terminate);

    // --- handlers ---
    // Start-up and shut-down, all in MainStart.cpp. FormCreate, at the window's creation, sets
    // the hint pause and the decimal separator the read rules take. FormActivate runs at the
    // window's activations (Activation says which): the start-up sequence once, at the first,
    // then the paste check every time. Exit1Click stops a run, writes the window attributes when
    // asked to, and ends the program; FormClose is closing the window, which clicks Exit1.
    void FormCreate();
    void FormActivate();
    void FormClose();
    void Exit1Click();

    void Open1Click();
    void Reopen1Click();
    void Save1Click();
    void SaveAs1Click();
    void LoadPattern1Click();
    void SavePattern1Click();
    void ImportDepthMap1Click();
    void PrinterSetup1Click();
    void Print1Click();
    void PrintSettings1Click();

    // Go2Click shows an error that ends the run and then returns the Go menu to idle.
    void Go2Click();
    void Stop1Click();
    void Pause1Click();
    void Proceed1Click();

    void Copy1Click();
    void Paste1Click();
    void CopyPattern1Click();
    void PasteToPattern1Click();

    void Settings1Click();
    void SaveSettingsAs1Click();
    void LoadSettings1Click();
    void GenerateList1Click();
    void GenerateList2Click();
    void ShowStatusBar1Click();
    void ShowPathBar1Click();
    void Showpattern1Click();
    void TilePattern1Click();
    void GenerateWidthDots1Click();
    void RndmPattern1Click();
    void CurrentPattern1Click();
    // View > Reveal Depth and View > 3D Preview, each a window of its own (forms/Reveal,
    // forms/Preview3D) made at its first use: the depth revealed from a copy of Image1's picture,
    // and the scene of the map in full depth or else of the depth revealed from the picture.
    // Neither changes Image1. Throws Error when Image1 holds no picture.
    void RevealDepth1Click();
    void N3DPreview1Click();
    // View > Play Animation: the player (forms/Player), made at its first use. It plays the
    // animation Generate List made last, when there is one it has not played yet; else it shows
    // what it showed before, or, holding nothing, the animation chosen in its open dialog.
    void PlayAnimation1Click();
    void GettingStarted1Click();
    void HowToView1Click();
    void About2Click();

    void Image1MouseMove(int x, int y);
    void Panel1MouseMove();

    // The image size text for panel 2: "Image Width: w, Image Height: h".
    static std::string imageSizeText(std::int32_t width, std::int32_t height);

    // Loads a depth picture as Open does after its dialog (used by the batch window as well):
    // the picture into Image1 (loadIntoImage1), the menu states of Open with the given filter
    // index, the image size text and the path bar.
    void loadDepthPicture(const std::string& fileName, int filterIndex);
    // Puts a picture into Image1 as Paste does with the clipboard's: placement and fit, the start-up
    // picture hidden, Go, Save As, Print and Copy enabled, the image size text.
    void showAsPasted(platform::Picture picture);

    // Opens a picture named outside the program (its command line) as Open does when its dialog
    // accepts that name: OpenDialog1 keeps the name and the filter entry of the file's kind
    // (Bitmaps for .bmp, so Save As is enabled), then loadDepthPicture(). Throws as Open does.
    void openPicture(const std::string& fileName);
    // The entry of the picture open dialogs' filter that lists a file's kind by its extension
    // (case ignored); entry 4, All, for any other name.
    static int pictureFilterIndex(std::string_view fileName);
    // The picture of a file into Image1 with Panel1 fitted to it, all or nothing, and no other
    // change: the step every loading command shares.
    void loadIntoImage1(const std::string& fileName);

    // --- BatchTarget: what the batch window drives ---
    bool runCanStart() const override;
    void prepareForBatch() override;
    void loadBatchPicture(const std::string& fileName) override;
    void loadBatchDepthMap(const std::string& fileName) override;
    void loadBatchDepthFrame(engine::GreyImage grey, const std::string& name) override;
    RunEnd runFrame(engine::FrameState* frame) override;
    void stopRun() override;
    void saveResult(const std::string& fileName) override;
    const engine::Bitmap& batchPicture() override;
    bool terminated() const override;
    QWidget& batchOwner() override { return *this; }
    // runFrame for a picture on its own.
    RunEnd clickGo2() { return runFrame(nullptr); }

    // Widgets the other windows and tests reach by name as well.
    PictureControl& image1();
    PictureControl& image2();
    StatusPanels& statusBar1();
    StatusPanels& statusBar2();
    BevelPanel& panel1();
    QScrollArea& scrollBox1();
    QMenu& popupMenu1();
    QMenu& goMenu();
    Activation& activation();
    // The window of the Help menu's pages, or nullptr before one was chosen.
    THelpForm* helpForm();

    // The file dialogs; each keeps the name and filter it returned last.
    platform::FileDialog& openDialog1();
    platform::FileDialog& openDialog2();
    platform::FileDialog& saveDialog1();
    platform::FileDialog& saveSettingsDialog();
    platform::FileDialog& loadSettingsDialog();
    platform::FileDialog& importDialog1();
    // The choices of Import Depth Map, kept from one use to the next, and across starts in
    // "DepthMap.kvf" in the program directory (read at start-up, written when the dialog is
    // accepted).
    const state::DepthMapChoices& importChoices() const;

    // Full depth. The window is in full depth while it holds a greyscale depth map, from Import
    // Depth Map in full depth or a batch in full depth: Image1 shows the map's greys, Go renders
    // the map (again, with a new random pattern, each time it is chosen), and the path bar shows
    // the file's name followed by kFullDepthMark. Save, Save As, Copy, Print and the run commands
    // keep it (Save As names the saved file on the path bar, without the mark, which belongs to
    // the map's name); everything that puts another picture into Image1 (Open, Reopen Last,
    // Paste, the import in depth colours, a batch's pictures) ends it, and the path bar loses the
    // mark. fullDepthChanged tells of every change.
    static constexpr std::string_view kFullDepthMark = "  [full depth]";
    // What the path bar adds after the name of a picture opened with Open or Reopen Last that does
    // not look like a depth picture in the sixteen depth colours (engine::looksLikeDepthPicture: a
    // photo, a greyscale depth map), which renders flat: the command that renders such a map.
    // Until another picture comes or the path bar names another file.
    static constexpr std::string_view kNoDepthColoursHint =
        "  [not in the depth colours: File > Import Depth Map renders greyscale depth maps]";
    bool inFullDepth() const;
    // The map a run renders now, or nullptr.
    std::shared_ptr<const engine::FullDepthMap> fullDepthMap() const;
    const std::string& saveAsFileName() const;

  signals:
    void fullDepthChanged(bool inFullDepth);
    // The start-up sequence of the first activation has run (an error may have ended it): the
    // state files are read, the windows placed and shown. Emitted once.
    void startedUp();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Private;

    void createWidgets();

    // Runs a handler in the error guard.
    void guarded(const std::function<void()>& handler);
    // What choosing an item does: its handler, in the error guard, when the item can be chosen.
    void choose(QAction* item, void (TMainForm::*handler)());

    PictureControl& patternImage();
    THelpForm& helpWindow();

    // The start-up sequence, in the order of its steps: the program directory, the width-dot
    // presets, the window attributes, the settings and the import choices, the print settings
    // (loaded by the print settings dialog), the pattern window and the bars as the restored
    // checks say, the settings marked saved, the focus.
    void startUp();
    void announceStartedUp();
    // Paste1 and PasteToPattern1 enabled exactly when the clipboard holds a bitmap: at every
    // change of the clipboard, every activation and every mouse move over the window.
    void pasteCheck();
    void writeWindowAttributes();
    // The path bar: the file name. A new name drops the mark and the hint that followed the last
    // one (the full-depth map's name takes its mark with setMapPathBar).
    void setPathBar(const std::string& fileName);
    // The path bar naming the full-depth map's file, followed by kFullDepthMark.
    void setMapPathBar(const std::string& fileName);
    // After Open or Reopen Last: kNoDepthColoursHint on the path bar when Image1's picture does not
    // look like a depth picture.
    void showDepthColoursHint();
    void showPathBar();
    // Puts a picture into Image1 at its place in Panel1 and fits Panel1 to it, and the map that
    // Image1 then stands for: nullptr (the picture is a depth picture; full depth ends) or a map
    // in full depth. The window enters, keeps or leaves full depth in one step.
    void showInImage1(platform::Picture picture, std::shared_ptr<const engine::FullDepthMap> map = nullptr);
    // A map of these greys in full depth with the import choices as they stand.
    std::shared_ptr<const engine::FullDepthMap> fullDepthMapOf(engine::GreyImage grey) const;
    // What showAsPasted does once the picture is in Image1.
    void enableAsPasted();
    void repaintPicturesIfDue(bool now);
    // The run itself, as Go2Click and runFrame start it; an error that ends it propagates and
    // leaves the Go menu running.
    void runGo2();
    // After an import: Save disabled until the next Save As, as after Open.
    void startsNewPicture();

    std::unique_ptr<Private> d;
};

} // namespace tessellon::forms
