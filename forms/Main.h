#pragma once

#include "engine/GreyDepth.h"
#include "engine/RunControl.h"
#include "engine/RunHost.h"
#include "forms/ImportDepthMap.h"
#include "forms/Services.h"
#include "platform/desktop/Dialogs.h"
#include "state/DepthMapChoices.h"

#include <QElapsedTimer>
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
class QLabel;
class QMenu;
class QScrollArea;
class QShortcut;

namespace tessellon::forms {

class Activation;
class BevelPanel;
class PictureControl;
class StatusPanels;
class TAboutForm;
class TGenerateListForm;
class TPatternForm;
class TPreview3DForm;
class TPrintSettingsForm;
class TRevealForm;
class TSettingsForm;

// The main window: the depth picture and stereogram (Image1), the menus, the two bars, and the
// host a run talks to. Its handlers carry the names of the program's design (Open1Click,
// Go2Click, ...); every menu item is a QAction whose object name is the item's design name
// (Open1, Go2, SaveAs2), held in a member named for what the item is (m_openItem, m_goItem,
// m_popupExitItem).
//
// The menu items are made from one table (itemTable() in Main.cpp): name, caption, key, menu,
// start state and handler. Whether an item can be chosen is the item's own enabled state and its
// menu's (the Go menu is disabled until there is a picture); both are set only through
// setItemEnabled() and setMenuEnabled(), which give Qt's actions the state that results, so a
// disabled item's key does nothing either. Qt reports a hidden action as disabled; an item keeps
// its own state while hidden (Proceed1 is enabled and hidden at start).
//
// The run state lives in the Go menu's items and nowhere else: a run is active while Stop1 is
// enabled, paused while Proceed1 is visible, and Go may start while Go2 is enabled.
//
// Handlers let tessellon::Error through to their caller; the items' connections run them inside
// the error guard, which shows the error box and goes on.
class TMainForm : public QMainWindow, public engine::RunHost {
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
    bool hasStartedUp() const { return m_hasStartedUp; }
    // A key pressed in the pattern window that the window has no use for: the main menu's item
    // with that key is clicked, as if the key had been pressed here. Exit's Alt+F4 stays with the
    // window it was pressed in. Returns whether the key belongs to the main menu.
    bool menuKey(QKeyCombination key);

    // Whether the exit sequence has told the application to end.
    bool terminated() const { return m_terminated; }
    // What telling the application to end does: QCoreApplication::exit(0) unless replaced (a test
    // that must go on running event loops after an exit replaces it).
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }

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

    // --- what the batch window drives ---

    // How a run started through Go2 ended.
    enum class RunEnd {
        NotStarted, // Go2 or the Go menu was disabled, so the click did nothing
        Completed,  // Image1 holds the finished stereogram
        Stopped,    // Stop (or Exit) ended it; Image1 holds what was rendered so far
    };
    // Clicks Go2 as the user would and tells how the run it started ended. An error that ends the
    // run is not shown but thrown on to the caller, which shows it (naming the file it was
    // rendering); the Go menu then stays in the running state until Stop.
    RunEnd clickGo2();

    // Loads a depth picture as Open does after its dialog but without changing any menu item:
    // placement, load, fit, the image size text and the path bar. Throws Error as
    // Picture::load does; a picture that fails to load changes nothing.
    void loadBatchPicture(const std::string& fileName);
    // The same for a greyscale depth map in full depth: the file's grey levels
    // (platform::loadGreyLevels) shown as greys, and the window in full depth with the choices of
    // Import Depth Map as they stand. Throws Error as loadGreyLevels does, changing nothing.
    void loadBatchDepthMap(const std::string& fileName);
    // What a batch does to the main window before its first picture: Image2 hidden; SaveAs1,
    // Print1, Copy1 and the Go menu enabled.
    void prepareForBatch();

    // Widgets the other windows and tests reach by name as well.
    PictureControl& image1() { return *m_image1; }
    PictureControl& image2() { return *m_image2; }
    StatusPanels& statusBar1() { return *m_statusBar1; }
    StatusPanels& statusBar2() { return *m_statusBar2; }
    BevelPanel& panel1() { return *m_panel1; }
    QScrollArea& scrollBox1() { return *m_scrollBox1; }
    QMenu& popupMenu1() { return menu(Menu::Popup); }
    QMenu& goMenu() { return menu(Menu::Go); }
    Activation& activation() { return *m_activation; }

    // The file dialogs; each keeps the name and filter it returned last.
    platform::FileDialog& openDialog1() { return m_openDialog1; }
    platform::FileDialog& openDialog2() { return m_openDialog2; }
    platform::FileDialog& saveDialog1() { return m_saveDialog1; }
    platform::FileDialog& saveSettingsDialog() { return m_saveSettingsDialog; }
    platform::FileDialog& loadSettingsDialog() { return m_loadSettingsDialog; }
    platform::FileDialog& importDialog1() { return m_importDialog1; }
    // The choices of Import Depth Map, kept from one use to the next, and across starts in
    // "DepthMap.kvf" in the program directory (read at start-up, written when the dialog is
    // accepted).
    const state::DepthMapChoices& importChoices() const { return m_importChoices; }

    // Full depth. The window is in full depth while it holds a greyscale depth map, from Import
    // Depth Map in full depth or a batch in full depth: Image1 shows the map's greys, Go renders
    // the map (again, with a new random pattern, each time it is chosen), and the path bar shows
    // the file's name followed by kFullDepthMark. Save, Save As, Copy, Print and the run commands
    // keep it; everything that puts another picture into Image1 (Open, Reopen Last, Paste, the
    // import in depth colours, a batch's pictures) ends it, and the path bar loses the mark.
    // fullDepthChanged tells of every change.
    static constexpr std::string_view kFullDepthMark = "  [full depth]";
    bool inFullDepth() const { return m_fullDepthMap != nullptr; }
    const std::string& saveAsFileName() const { return m_saveAsFileName; }

    // --- engine::RunHost ---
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
    std::shared_ptr<const engine::FullDepthMap> fullDepthMap() override { return m_fullDepthMap; }

  signals:
    void fullDepthChanged(bool inFullDepth);
    // The start-up sequence of the first activation has run (an error may have ended it): the
    // state files are read, the windows placed and shown. Emitted once.
    void startedUp();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The menus, in menu bar order, then the pop-up menu.
    enum class Menu { File, Go, Edit, View, Options, Help, Popup };
    static constexpr int kMenuCount = 7;
    struct ItemRow;
    static const std::vector<ItemRow>& itemTable();

    void createWidgets();
    // The menus and their items from itemTable(), each item bound to its handler.
    void createMenus();
    // Ctrl+P and Ctrl+T: one owner each, which passes the key to the item the state calls for.
    void createSharedKeys();
    void pauseOrProceedKey();
    void stopOrPrintSettingsKey();

    // Runs a handler in the error guard.
    void guarded(const std::function<void()>& handler);
    // What choosing an item does: its handler, in the error guard, when the item can be chosen.
    void choose(QAction* item, void (TMainForm::*handler)());

    QMenu& menu(Menu which) const { return *m_menus[static_cast<std::size_t>(which)]; }
    struct ItemState;
    ItemState* state(const QAction* item);
    const ItemState* state(const QAction* item) const;
    // Gives Qt's action the state that results from the item's and its menu's.
    void refresh(const ItemState& item);
    QAction* item(engine::Item item) const;
    StatusPanels& bar(engine::StatusBar bar);
    PictureControl& patternImage();

    // The start-up sequence, in the order of its steps: the program directory, the width-dot
    // presets, the window attributes, the settings and the import choices, the print settings
    // (loaded by the print settings dialog), the pattern window and the bars as the restored
    // checks say, the settings marked saved, the focus.
    void startUp();
    void announceStartedUp();
    // Paste1 and PasteToPattern1 enabled exactly when the clipboard holds a bitmap.
    void pasteCheck();
    void writeWindowAttributes();
    // The path bar: the file name, followed by kFullDepthMark in full depth.
    void setPathBar(const std::string& fileName);
    void showPathBar();
    // Puts a picture into Image1 at its place in Panel1 and fits Panel1 to it; ends full depth.
    void showInImage1(platform::Picture picture);
    // The window in full depth with this map (already shown in Image1) and the import choices,
    // the path bar naming its file.
    void holdFullDepthMap(engine::GreyImage grey, const std::string& fileName);
    void endFullDepth();
    // The pattern width a run started now would use, when it can be read: the settings' for a
    // random pattern, else the loaded pattern's.
    std::optional<std::int32_t> runPatternWidth();
    void repaintPicturesIfDue(bool now);

    Services m_services;
    engine::RunControl m_run;
    TAboutForm* m_aboutForm = nullptr;
    TSettingsForm* m_settingsForm = nullptr;
    TPatternForm* m_patternForm = nullptr;
    TPrintSettingsForm* m_printSettingsForm = nullptr;
    TGenerateListForm* m_generateListForm = nullptr;
    TRevealForm* m_revealForm = nullptr;
    TPreview3DForm* m_preview3DForm = nullptr;

    std::array<QMenu*, kMenuCount> m_menus{};
    struct ItemState {
        QAction* action;
        Menu menu;
        bool enabled; // the item's own state
    };
    std::vector<ItemState> m_items;

    // The items, made from itemTable(), named for what they are: the menu's item, or the pop-up
    // menu's (m_popup...). The design's names (Open1, Go2, N6 for the pop-up Save Settings As,
    // SaveAs2 for the pop-up Exit) are their object names, given by the table.
    // File
    QAction* m_openItem = nullptr;
    QAction* m_reopenLastItem = nullptr;
    QAction* m_saveItem = nullptr;
    QAction* m_saveAsItem = nullptr;
    QAction* m_loadPatternItem = nullptr;
    QAction* m_savePatternItem = nullptr;
    QAction* m_importDepthMapItem = nullptr;
    QAction* m_printerSetupItem = nullptr;
    QAction* m_printItem = nullptr;
    QAction* m_printSettingsItem = nullptr;
    QAction* m_exitItem = nullptr;
    // Go
    QAction* m_goItem = nullptr;
    QAction* m_stopItem = nullptr;
    QAction* m_pauseItem = nullptr;
    QAction* m_proceedItem = nullptr;
    // Edit
    QAction* m_copyItem = nullptr;
    QAction* m_pasteItem = nullptr;
    QAction* m_copyFromPatternItem = nullptr;
    QAction* m_pasteToPatternItem = nullptr;
    // View
    QAction* m_revealDepthItem = nullptr;
    QAction* m_preview3DItem = nullptr;
    // Options
    QAction* m_settingsItem = nullptr;
    QAction* m_saveSettingsAsItem = nullptr;
    QAction* m_loadSettingsItem = nullptr;
    QAction* m_generateListItem = nullptr;
    QAction* m_showStatusBarItem = nullptr;
    QAction* m_showPathBarItem = nullptr;
    QAction* m_showPatternWindowItem = nullptr;
    QAction* m_tilePatternItem = nullptr;
    QAction* m_generateWidthDotsItem = nullptr;
    QAction* m_useRandomPatternItem = nullptr;
    QAction* m_useCurrentPatternItem = nullptr;
    // Help
    QAction* m_aboutItem = nullptr;
    // PopupMenu1
    QAction* m_popupSettingsItem = nullptr;
    QAction* m_popupSaveSettingsAsItem = nullptr;
    QAction* m_popupLoadSettingsItem = nullptr;
    QAction* m_popupGenerateListItem = nullptr;
    QAction* m_popupExitItem = nullptr;

    // The owners of the two shared keys: Ctrl+P reaches whichever of Pause and Proceed is shown,
    // Ctrl+T stops a run that is active and opens Print Settings otherwise.
    QShortcut* m_pauseKey = nullptr;
    QShortcut* m_stopKey = nullptr;
    Activation* m_activation = nullptr;

    // Widgets.
    QScrollArea* m_scrollBox1 = nullptr;
    BevelPanel* m_panel1 = nullptr;
    PictureControl* m_image1 = nullptr;
    PictureControl* m_image2 = nullptr;
    StatusPanels* m_statusBar1 = nullptr;
    StatusPanels* m_statusBar2 = nullptr;
    QLabel* m_dirLabel = nullptr;

    // Dialogs and what they remember while the program runs.
    platform::FileDialog m_openDialog1; // Open and Reopen Last: depth pictures
    platform::FileDialog m_openDialog2; // Load Pattern
    platform::FileDialog m_saveDialog1; // Save As, Save Pattern
    platform::FileDialog m_saveSettingsDialog;
    platform::FileDialog m_loadSettingsDialog;
    std::string m_saveAsFileName;
    platform::FileDialog m_importDialog1 = importDepthMapFileDialog();
    state::DepthMapChoices m_importChoices;
    MediumChoices m_importMedium; // how the last full-depth import was sized, for the next
    // The map Image1 stands for in full depth, or nullptr.
    std::shared_ptr<const engine::FullDepthMap> m_fullDepthMap;
    // The file name the path bar shows.
    std::string m_pathBarName;

    int m_onceOnly = 0;          // the start-up sequence has begun
    bool m_hasStartedUp = false; // and has run
    bool m_exiting = false;      // the exit sequence has begun
    bool m_terminated = false;   // the application was told to end
    std::function<void()> m_terminate;
    QElapsedTimer m_sinceRepaint;       // pictures are repainted at a yield at most once per frame
    QElapsedTimer m_sinceEvents;        // events are processed at a yield at most once per millisecond
    QElapsedTimer m_sinceStatusRepaint; // a status bar is painted at once at most once per frame

    // How the Go2Click that returned last ended, for clickGo2.
    RunEnd m_lastRunEnd = RunEnd::NotStarted;
};

} // namespace tessellon::forms
