#pragma once

#include "engine/RunControl.h"
#include "engine/RunHost.h"
#include "forms/Services.h"
#include "platform/desktop/Dialogs.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <string>
#include <string_view>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QShortcut;

namespace tessellon::forms {

class BevelPanel;
class PictureControl;
class StatusPanels;
class TAboutForm;
class TGenerateListForm;
class TPatternForm;
class TPrintSettingsForm;
class TSettingsForm;

// The main window: the depth picture and stereogram (Image1), the menus, the two bars, and the
// host a run talks to. Its handlers carry the names of the program's design (Open1Click,
// Go2Click, ...); every menu item is a QAction whose object name is the item's name.
//
// The run state lives in the Go menu's actions and nowhere else: a run is active while Stop1 is
// enabled, paused while Proceed1 is visible, and Go may start while Go2 is enabled.
//
// Handlers let tessellon::Error through to their caller; the actions' connections run them inside
// the error guard, which shows the error box and goes on.
class TMainForm : public QMainWindow, public engine::RunHost {
    Q_OBJECT
  public:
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

    // The program directory, DirLabel's caption (empty before the first activation), and a
    // state file in it, formed "%s//%s".
    std::string programDirectory() const;
    std::string stateFilePath(std::string_view fileName) const;

    // Clicks a menu item as the user would: nothing happens when the item is disabled, or when
    // it sits in a menu that is disabled (the Go menu before the first picture).
    void click(QAction* item);

    // An item's own enabled state. Qt reports a hidden action as disabled; the program's items
    // keep their enabled state while hidden (Proceed1 is enabled and hidden at start, Pause1
    // enabled and hidden while a run is paused).
    bool itemEnabled(const QAction* item) const;
    void setItemEnabled(QAction* item, bool enabled);
    QAction* action(std::string_view name) const;

    // Whether the exit sequence has told the application to end.
    bool terminated() const { return m_terminated; }
    // What telling the application to end does: QCoreApplication::exit(0) unless replaced (a test
    // that must go on running event loops after an exit replaces it).
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }

    // --- handlers ---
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
    void About2Click();

    void Image1MouseMove(int x, int y);
    void Panel1MouseMove();

    // The two steps every loading command wraps around its load.
    void fitPanelPlacement();
    void fitPanelToImage();

    // The image size text for panel 2: "Image Width: w, Image Height: h".
    static std::string imageSizeText(std::int32_t width, std::int32_t height);

    // Loads a depth picture as Open does after its dialog (used by the batch window as well):
    // placement, load, fit, the menu states of Open with the given filter index, the image size
    // text and the path bar.
    void loadDepthPicture(const std::string& fileName, int filterIndex);

    // --- what the batch window drives ---

    // How a run started through Go2 ended.
    enum class RunEnd {
        NotStarted, // Go2 or the Go menu was disabled, so the click did nothing
        Completed,  // Image1 holds the finished stereogram
        Stopped,    // Stop (or Exit) ended it; Image1 holds what was rendered so far
        Failed,     // an error ended it: the error box has been shown, and the Go menu stays in the
                    // running state until Stop
    };
    // Clicks Go2 as the user would and tells how the run it started ended. The item's error guard
    // shows a failure as for any click; the result lets the caller end its own work there.
    RunEnd clickGo2();

    // Loads a depth picture as Open does after its dialog but without changing any menu item:
    // placement, load, fit, the image size text and the path bar. Throws Error as
    // Picture::load does; a picture that fails to load changes nothing.
    void loadBatchPicture(const std::string& fileName);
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
    QMenu& popupMenu1() { return *m_popupMenu1; }
    QMenu& goMenu() { return *m_go1; }

    // The file dialogs; each keeps the name and filter it returned last.
    platform::FileDialog& openDialog1() { return m_openDialog1; }
    platform::FileDialog& openDialog2() { return m_openDialog2; }
    platform::FileDialog& saveDialog1() { return m_saveDialog1; }
    platform::FileDialog& saveSettingsDialog() { return m_saveSettingsDialog; }
    platform::FileDialog& loadSettingsDialog() { return m_loadSettingsDialog; }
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

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createActions();
    void createFileMenu();
    void createGoMenu();
    void createEditMenu();
    void createOptionsMenu();
    void createHelpMenu();
    void createPopup1();
    void createWidgets();
    void createSharedKeys();

    // Runs a handler in the error guard.
    void guarded(const std::function<void()>& handler);
    // Binds an item's trigger to its handler. A checkable item keeps the check state its handler
    // gives it: the handlers toggle their own check marks.
    // With a gate, the item does nothing while that menu is disabled (its shortcut included).
    void bind(QAction* item, void (TMainForm::*handler)(), QMenu* gate = nullptr);

    QAction* makeAction(const char* name, const char* caption, const QKeySequence& shortcut = {});
    QAction* item(engine::Item item) const;
    StatusPanels& bar(engine::StatusBar bar);
    PictureControl& patternImage();

    void startUp();
    void pasteCheck();
    void applyWindowAttributes();
    void writeWindowAttributes();
    void setPathBar(const std::string& fileName);
    void repaintPicturesIfDue(bool now);

    Services m_services;
    engine::RunControl m_run;
    TAboutForm* m_aboutForm = nullptr;
    TSettingsForm* m_settingsForm = nullptr;
    TPatternForm* m_patternForm = nullptr;
    TPrintSettingsForm* m_printSettingsForm = nullptr;
    TGenerateListForm* m_generateListForm = nullptr;

    // Menus.
    QMenu* m_file1 = nullptr;
    QMenu* m_go1 = nullptr;
    QMenu* m_edit1 = nullptr;
    QMenu* m_options1 = nullptr;
    QMenu* m_about1 = nullptr;
    QMenu* m_popupMenu1 = nullptr;

    // Items (object names as the member names without the prefix).
    QAction* m_Open1 = nullptr;
    QAction* m_Reopen1 = nullptr;
    QAction* m_Save1 = nullptr;
    QAction* m_SaveAs1 = nullptr;
    QAction* m_LoadPattern1 = nullptr;
    QAction* m_SavePattern1 = nullptr;
    QAction* m_PrinterSetup1 = nullptr;
    QAction* m_Print1 = nullptr;
    QAction* m_PrintSettings1 = nullptr;
    QAction* m_Exit1 = nullptr;
    QAction* m_Go2 = nullptr;
    QAction* m_Stop1 = nullptr;
    QAction* m_Pause1 = nullptr;
    QAction* m_Proceed1 = nullptr;
    QAction* m_Copy1 = nullptr;
    QAction* m_Paste1 = nullptr;
    QAction* m_CopyPattern1 = nullptr;
    QAction* m_PasteToPattern1 = nullptr;
    QAction* m_Settings1 = nullptr;
    QAction* m_SaveSettingsAs1 = nullptr;
    QAction* m_LoadSettings1 = nullptr;
    QAction* m_GenerateList1 = nullptr;
    QAction* m_ShowStatusBar1 = nullptr;
    QAction* m_ShowPathBar1 = nullptr;
    QAction* m_Showpattern1 = nullptr;
    QAction* m_TilePattern1 = nullptr;
    QAction* m_GenerateWidthDots1 = nullptr;
    QAction* m_RndmPattern1 = nullptr;
    QAction* m_CurrentPattern1 = nullptr;
    QAction* m_About2 = nullptr;
    QAction* m_Settings2 = nullptr;
    QAction* m_N6 = nullptr;
    QAction* m_LoadSettings2 = nullptr;
    QAction* m_GenerateList2 = nullptr;
    QAction* m_SaveAs2 = nullptr;

    // The owners of the two shared keys: Ctrl+P reaches whichever of Pause and Proceed is shown,
    // Ctrl+T stops a run that is active and opens Print Settings otherwise.
    QShortcut* m_pauseKey = nullptr;
    QShortcut* m_stopKey = nullptr;

    // Widgets.
    QScrollArea* m_scrollBox1 = nullptr;
    BevelPanel* m_panel1 = nullptr;
    PictureControl* m_image1 = nullptr;
    PictureControl* m_image2 = nullptr;
    StatusPanels* m_statusBar1 = nullptr;
    StatusPanels* m_statusBar2 = nullptr;
    QLabel* m_dirLabel = nullptr;

    // Dialogs and what they remember while the program runs.
    platform::FileDialog m_openDialog1;
    platform::FileDialog m_openDialog2;
    platform::FileDialog m_saveDialog1;
    platform::FileDialog m_saveSettingsDialog;
    platform::FileDialog m_loadSettingsDialog;
    std::string m_saveAsFileName;

    int m_onceOnly = 0;         // the start-up sequence has run
    bool m_leftProgram = false; // the program lost the focus to another program since
    bool m_exiting = false;     // the exit sequence has begun
    bool m_terminated = false;  // the application was told to end
    std::function<void()> m_terminate;
    int m_runDepth = 0;                 // Go2Click frames on the stack
    QElapsedTimer m_sinceRepaint;       // pictures are repainted at a yield at most once per frame
    QElapsedTimer m_sinceEvents;        // events are processed at a yield at most once per millisecond
    QElapsedTimer m_sinceStatusRepaint; // a status bar is painted at once at most once per frame

    // How the Go2Click that returned last ended, for clickGo2.
    RunEnd m_lastRunEnd = RunEnd::NotStarted;
};

} // namespace tessellon::forms
