/*
 * Checks the main window's menus, shared keys, bars, pattern window and pop-up menu by working
 * them through the harness. A table of expected items is compared with the real menus at start-up;
 * other tests trigger items, send Qt events or post keys and look at the widgets and status texts
 * that result. An item's own enabled state, kept by the main window, is told apart from whether it
 * can be chosen now, which also depends on its menu. Where a modal dialog is opened, the timer or
 * answer that closes it is queued first, because the opening call returns only after the dialog
 * has closed.
 */
#include "Harness.h"

#include "forms/Generate.h"
#include "state/SettingsFile.h"
#include "tests/support/FileFaults.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTest>
#include <QTimer>

namespace tessellon::forms::testing {
namespace {

// The shortcut an item shows: its own, or the one its caption shows after a tab (a shared key,
// whose owner is a separate shortcut of the window).
std::string shownShortcut(const QAction& action) {
    // With a caption of S&top, a tab and Ctrl+T, the part after the tab is the result. &Open...
    // has no tab, so its Ctrl+O comes from the action's own shortcut.
    const QString text = action.text();
    const qsizetype tab = text.indexOf('\t');
    // toString() without an argument gives Qt's portable form, so the text reads the same on every
    // platform, as the table needs.
    return tab >= 0 ? text.mid(tab + 1).toStdString() : action.shortcut().toString().toStdString();
}

std::string caption(const QAction& action) {
    // The part before the tab, or the whole text when there is none, with the & marks left in.
    return action.text().section('\t', 0, 0).toStdString();
}

// One expected row. An empty name stands for a separator, whose other fields are not compared. The
// enabled field is the item's own state, not whether it can be chosen at the moment.
struct MenuItem {
    const char* name;
    const char* caption;
    const char* shortcut;
    bool enabled;
    bool checked;
    bool visible;
};

// The items have to stand in the order of the menu's actions, as the two are compared by index. An
// empty caption leaves the title unchecked, as for the pop-up menu.
struct Menu {
    const char* name;
    const char* caption;
    std::vector<MenuItem> items;
};

// Built at the first call and kept for the rest of the run. Ctrl+T stands at both Print Settings
// and Stop, and Ctrl+P at both Pause and Proceed: these are the shared keys. Go is listed as
// enabled although its menu is disabled at the start, since the table holds each item's own state.
// The pop-up menu comes last and is no part of the menu bar.
const std::vector<Menu>& mainMenu() {
    static const std::vector<Menu> menus = {
        {"File1",
         "&File",
         {{"Open1", "&Open...", "Ctrl+O", true, false, true},
          {"Reopen1", "&Reopen Last", "Ctrl+R", false, false, true},
          {"Save1", "&Save", "Ctrl+S", false, false, true},
          {"SaveAs1", "Save &As...", "Ctrl+A", false, false, true},
          {"", "", "", true, false, true},
          {"LoadPattern1", "&Load Pattern...", "Ctrl+L", true, false, true},
          {"SavePattern1", "Sav&e Pattern...", "Ctrl+E", false, false, true},
          {"", "", "", true, false, true},
          {"ImportDepthMap1", "&Import Depth Map...", "", true, false, true},
          {"", "", "", true, false, true},
          {"PrinterSetup1", "Printer Setup...", "", true, false, true},
          {"Print1", "&Print...", "", false, false, true},
          {"PrintSettings1", "Print Se&ttings...", "Ctrl+T", true, false, true},
          {"", "", "", true, false, true},
          {"Exit1", "E&xit", "Alt+F4", true, false, true}}},
        {"Go1",
         "&Go",
         {{"Go2", "&Go", "Ctrl+G", true, false, true},
          {"Stop1", "S&top", "Ctrl+T", false, false, true},
          {"Pause1", "&Pause", "Ctrl+P", false, false, true},
          {"Proceed1", "&Proceed", "Ctrl+P", true, false, false}}},
        {"Edit1",
         "&Edit",
         {{"Copy1", "&Copy", "Ctrl+C", false, false, true},
          {"Paste1", "&Paste", "Ctrl+V", false, false, true},
          {"CopyPattern1", "C&opy From Pattern", "", false, false, true},
          {"PasteToPattern1", "P&aste To Pattern", "", false, false, true}}},
        {"View1",
         "&View",
         {{"RevealDepth1", "&Reveal Depth", "", true, false, true},
          {"N3DPreview1", "&3D Preview", "", true, false, true},
          {"PlayAnimation1", "&Play Animation", "", true, false, true}}},
        {"Options1",
         "&Options",
         {{"Settings1", "&Settings...", "Ctrl+I", true, false, true},
          {"SaveSettingsAs1", "Save Settings &As...", "", true, false, true},
          {"LoadSettings1", "&Load Settings...", "", true, false, true},
          {"", "", "", true, false, true},
          {"GenerateList1", "&Generate List...", "", true, false, true},
          {"", "", "", true, false, true},
          {"ShowStatusBar1", "Show Status &Bar", "", true, true, true},
          {"ShowPathBar1", "S&how Path Bar", "", true, true, true},
          {"Showpattern1", "Show &Pattern Window", "", true, true, true},
          {"", "", "", true, false, true},
          {"TilePattern1", "&Tile Pattern", "", true, true, true},
          {"GenerateWidthDots1", "Generate &Width Dots", "", true, false, true},
          {"", "", "", true, false, true},
          {"RndmPattern1", "Use &Random Pattern", "", false, true, true},
          {"CurrentPattern1", "Use &Current Pattern", "", false, false, true}}},
        {"About1",
         "&Help",
         {{"GettingStarted1", "&Getting Started", "", true, false, true},
          {"HowToView1", "How to &View a Stereogram", "", true, false, true},
          {"", "", "", true, false, true},
          {"About2", "&About...", "", true, false, true}}},
        {"PopupMenu1",
         "",
         {{"Settings2", "&Settings...", "", true, false, true},
          {"N6", "Save Settings &As", "", true, false, true},
          {"LoadSettings2", "&Load Settings", "", true, false, true},
          {"", "", "", true, false, true},
          {"GenerateList2", "&Generate List...", "", true, false, true},
          {"", "", "", true, false, true},
          {"SaveAs2", "E&xit", "", true, false, true}}},
    };
    return menus;
}

TEST(Menu, EveryItemHasItsCaptionShortcutAndStartState) {
    Harness h;
    h.start();
    std::vector<std::string> bar;
    // Checks the order of the menus in the bar by object name; the loop below finds each menu by
    // name and would not notice two that changed places.
    for (QAction* action : h.main().menuBar()->actions()) {
        bar.push_back(action->menu()->objectName().toStdString());
    }
    EXPECT_EQ(bar, (std::vector<std::string>{"File1", "Go1", "Edit1", "View1", "Options1", "About1"}));

    for (const Menu& expected : mainMenu()) {
        const QMenu* menu = h.main().findChild<QMenu*>(expected.name);
        ASSERT_NE(menu, nullptr) << expected.name;
        if (*expected.caption != '\0') {
            EXPECT_EQ(menu->title().toStdString(), expected.caption);
        }
        const QList<QAction*> actions = menu->actions();
        // Equal sizes are asserted, not just expected, because the loop indexes both lists with i.
        ASSERT_EQ(static_cast<std::size_t>(actions.size()), expected.items.size()) << expected.name;
        for (std::size_t i = 0; i < expected.items.size(); ++i) {
            const MenuItem& item = expected.items[i];
            const QAction& action = *actions[static_cast<qsizetype>(i)];
            SCOPED_TRACE(std::string(expected.name) + " item " + std::to_string(i));
            if (*item.name == '\0') {
                EXPECT_TRUE(action.isSeparator());
                continue;
            }
            EXPECT_EQ(action.objectName().toStdString(), item.name);
            EXPECT_EQ(caption(action), item.caption);
            EXPECT_EQ(shownShortcut(action), item.shortcut);
            // Asks the main window and not the QAction: for Go the action itself reads as disabled
            // while the Go menu is off, and the table expects true.
            EXPECT_EQ(h.main().itemEnabled(&action), item.enabled);
            EXPECT_EQ(action.isChecked(), item.checked);
            EXPECT_EQ(action.isVisible(), item.visible);
        }
    }
    EXPECT_FALSE(h.main().goMenu().isEnabled());
}

// Tries Go by key, by the action and through the harness while no picture is loaded, and expects
// no run from any of them. It also pins down three answers for one item: its own state is on, it
// cannot be chosen, and its action shows as disabled.
TEST(Menu, GoMenuItemsDoNothingWhileTheGoMenuIsDisabled) {
    Harness h;
    h.start();
    QTest::keyClick(&h.main(), Qt::Key_G, Qt::ControlModifier);
    h.item("Go2").trigger();
    h.click("Go2");
    EXPECT_TRUE(h.main().itemEnabled(&h.item("Go2"))) << "its own state stays";
    EXPECT_FALSE(h.main().canChoose(&h.item("Go2")));
    EXPECT_FALSE(h.item("Go2").isEnabled()) << "shown as it can be chosen";
    EXPECT_FALSE(h.main().itemEnabled(&h.item("Stop1")));
    // A completed run leaves 100% Complete in this panel, so the empty text shows that none went
    // through.
    EXPECT_EQ(h.panel(0), "");
}

TEST(Menu, SharedKeysReachTheItemTheStateCalls) {
    Harness h;
    h.start();
    // Qt treats one key held by two enabled actions as ambiguous and triggers neither, so each
    // shared key is a shortcut object of its own, found here by name. Emitting activated() then
    // stands in for the key press.
    QShortcut* pauseKey = h.main().findChild<QShortcut*>("PauseProceedKey");
    QShortcut* stopKey = h.main().findChild<QShortcut*>("StopPrintSettingsKey");
    ASSERT_NE(pauseKey, nullptr);
    ASSERT_NE(stopKey, nullptr);
    // The Go menu starts disabled, and its items do nothing until it is on.
    h.main().setMenuEnabled(h.main().goMenu(), true);
    // Running state without a run on the stack: enough to see where the keys go.
    h.main().setItemEnabled(&h.item("Stop1"), true);
    h.main().setItemEnabled(&h.item("Pause1"), true);
    h.main().setItemEnabled(&h.item("Go2"), false);

    // The same key swaps the two items each time: Pause gives way to Proceed, and the second press
    // brings Pause back.
    emit pauseKey->activated();
    EXPECT_FALSE(h.item("Pause1").isVisible());
    EXPECT_TRUE(h.item("Proceed1").isVisible());
    emit pauseKey->activated();
    EXPECT_TRUE(h.item("Pause1").isVisible());
    EXPECT_FALSE(h.item("Proceed1").isVisible());

    emit stopKey->activated(); // a run is active: Stop
    EXPECT_FALSE(h.item("Stop1").isEnabled());
    EXPECT_TRUE(h.item("Go2").isEnabled());
    EXPECT_TRUE(h.dialogs.dialogsShown().empty());

    // Idle: Ctrl+T opens Print Settings (closed at once from inside its own loop).
    TPrintSettingsForm& print = h.program.printSettingsForm();
    bool opened = false;
    // Has to be queued before the key is activated: the emit below does not return until the
    // dialog closes, so this timer, firing inside the dialog's loop, is what ends it.
    QTimer::singleShot(0, &print, [&] {
        opened = print.isVisible();
        print.reject();
    });
    emit stopKey->activated();
    EXPECT_TRUE(opened);
    EXPECT_EQ(print.result(), QDialog::Rejected);
}

// Hides and shows the two bars in different orders. Whichever comes back last, the status bar has
// to take the bottom edge with the path bar directly above it.
TEST(Menu, StatusAndPathBarsKeepTheirOrder) {
    Harness h;
    h.start();
    StatusPanels& status = h.main().statusBar1();
    StatusPanels& path = h.main().statusBar2();
    // Measured anew at each call, so the checks use the height as it is then.
    auto bottom = [&] { return h.main().centralWidget()->height(); };

    h.click("ShowStatusBar1");
    // Lets the waiting layout events run, so that the geometry read next is the new one.
    Harness::pump();
    EXPECT_FALSE(status.isVisible());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. A bar of height 19
    // at row 100 has bottom 118, and 118 + 1 = 119 is the edge below it.
    EXPECT_EQ(path.geometry().bottom() + 1, bottom()) << "the path bar moves to the bottom edge";

    h.click("ShowStatusBar1");
    Harness::pump();
    EXPECT_TRUE(h.item("ShowStatusBar1").isChecked());
    EXPECT_EQ(status.geometry().bottom() + 1, bottom());
    EXPECT_EQ(path.geometry().bottom() + 1, status.geometry().top());

    // Leaves both bars hidden for a moment and then shows the status bar first, so the path bar is
    // the one added later and still has to go above it.
    h.click("ShowStatusBar1");
    h.click("ShowPathBar1");
    h.click("ShowStatusBar1");
    Harness::pump();
    EXPECT_TRUE(status.isVisible());
    EXPECT_FALSE(path.isVisible());
    h.click("ShowPathBar1");
    Harness::pump();
    EXPECT_EQ(status.geometry().bottom() + 1, bottom());
    EXPECT_EQ(path.geometry().bottom() + 1, status.geometry().top());
    EXPECT_EQ(status.height(), 19);
    EXPECT_EQ(path.height(), 19);
}

TEST(Menu, PatternWindowClosesByHidingAndComesBack) {
    Harness h;
    h.start();
    // A 5 by 7 picture marks the window's content: finding width 5 after closing and showing again
    // proves that the picture was kept.
    h.pattern().patternImage().setPicture(platform::Picture::fromBitmap(engine::Bitmap(5, 7, engine::clLime)));
    h.pattern().close();
    EXPECT_FALSE(h.pattern().isVisible());
    EXPECT_FALSE(h.item("Showpattern1").isChecked());

    h.click("Showpattern1");
    EXPECT_TRUE(h.pattern().isVisible());
    EXPECT_TRUE(h.item("Showpattern1").isChecked());
    EXPECT_EQ(h.pattern().patternImage().picture().width(), 5);

    // The item works as a switch: with the window visible, the same click hides it.
    h.click("Showpattern1");
    EXPECT_FALSE(h.pattern().isVisible());
}

TEST(Menu, MousePositionFromBothPictures) {
    Harness h;
    h.start();
    h.clipboard.offer(platform::Picture::fromBitmap(engine::Bitmap(400, 300)));
    h.click("Paste1");
    Harness::pump();

    // The last pixel of a 400 by 300 picture, as positions count from 0. The event goes straight
    // to the picture widget, so the real mouse pointer plays no part.
    QMouseEvent move(
        QEvent::MouseMove, QPointF(399, 299), QPointF(399, 299), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&h.main().image1(), &move);
    EXPECT_EQ(h.panel(3), "X: 399, Y: 299");

    // Calls the pattern window's handler directly with a position; the text still has to appear in
    // the main window's panel.
    h.pattern().PatternImageMouseMove(12, 40);
    EXPECT_EQ(h.panel(3), "X: 12, Y: 40");

    // Over the panel the text stays, and only the paste commands are checked.
    h.clipboard.clear();
    // With the clipboard emptied just before, a move over the panel has to turn Paste off, while
    // the last position stays on show.
    QMouseEvent overPanel(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&h.main().panel1(), &overPanel);
    EXPECT_EQ(h.panel(3), "X: 12, Y: 40");
    EXPECT_FALSE(h.item("Paste1").isEnabled());
}

// The pop-up menu and the Options menu each have an item for the list; the second click finds the
// window already open and has to leave it visible.
TEST(Menu, GenerateListFromThePopupShowsTheBatchWindow) {
    Harness h;
    h.start();
    h.click("GenerateList2");
    EXPECT_TRUE(h.program.generateListForm().isVisible());
    h.click("GenerateList1");
    EXPECT_TRUE(h.program.generateListForm().isVisible());
}

// A key pressed as the user presses it: into the active window, through the platform.
void pressIn(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // The activation takes effect through events, so they are run before the key is sent. The
    // window must have been shown already, because windowHandle() is null before the native window
    // exists.
    window.activateWindow();
    Harness::pump();
    QTest::keyClick(window.windowHandle(), key, modifiers);
}

// The pop-up menu opens over both scroll boxes from the mouse, and from the keyboard (the Menu
// key, Shift+F10) in both windows, but not over a status bar.
TEST(PopupMenu, OpensOverBothScrollBoxesAndFromTheKeyboard) {
    Harness h;
    h.start();
    QMenu& popup = h.main().popupMenu1();
    // Sends the event to the centre of the target and gives the same point in screen coordinates
    // too, as QContextMenuEvent carries both.
    auto request = [](QWidget& target, QContextMenuEvent::Reason reason) {
        const QPoint pos = target.rect().center();
        QContextMenuEvent event(reason, pos, target.mapToGlobal(pos));
        QApplication::sendEvent(&target, &event);
    };
    // One way of asking for the menu, and whether it has to open.
    struct Case {
        const char* name;
        std::function<void()> act;
        bool opens;
    };
    // Mouse requests go to the viewport, the child widget that covers a scroll area's content and
    // receives its mouse events. Keyboard requests go to the window or to the scroll box itself.
    const Case cases[] = {
        {"right click over Image2",
         [&] { request(*h.main().scrollBox1().viewport(), QContextMenuEvent::Mouse); },
         true},
        {"right click over the pattern",
         [&] { request(*h.pattern().scrollBox1().viewport(), QContextMenuEvent::Mouse); },
         true},
        {"Menu key in the main window", [&] { request(h.main(), QContextMenuEvent::Keyboard); }, true},
        {"Menu key on the scroll box", [&] { request(h.main().scrollBox1(), QContextMenuEvent::Keyboard); }, true},
        {"Shift+F10 in the main window", [&] { pressIn(h.main(), Qt::Key_F10, Qt::ShiftModifier); }, true},
        {"Shift+F10 in the pattern window", [&] { pressIn(h.pattern(), Qt::Key_F10, Qt::ShiftModifier); }, true},
        {"right click over the status bar", [&] { request(h.main().statusBar1(), QContextMenuEvent::Mouse); }, false},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(popup.isVisible(), c.opens) << c.name;
        // Closed after each case, so that a menu left open cannot satisfy the next one or spoil
        // the status bar case, which expects none.
        popup.hide();
    }
    // Its items are the commands of the Options and File menus.
    h.dialogs.cancel();
    h.item("N6").trigger();
    ASSERT_EQ(h.dialogs.dialogsShown().size(), 1u);
    EXPECT_EQ(h.dialogs.dialogsShown()[0].name, "SaveSettingsDialog");
}

// A key as a window receives it from the platform, through the event loop: a window under a
// modal dialog is blocked at that point.
void postKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // postEvent() takes ownership of the event and deletes it after delivery, so it has to come
    // from new. Delivery waits for the event loop, so the call returns before the key has any
    // effect.
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
}

// Keys the pattern window has no use for reach the main menu, but not while a modal dialog is
// up, and Alt+F4 stays with the pattern window.
TEST(PatternWindow, MainMenuKeysWorkFromIt) {
    Harness h;
    h.start();
    // Opening a picture turns the Go menu on; without it Ctrl+G would do nothing, dialog or not.
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 120, 90));
    h.pattern().activateWindow();
    Harness::pump();
    QWindow* pattern = h.pattern().windowHandle();
    ASSERT_NE(pattern, nullptr);

    // Under the settings dialog (modal) the key does nothing.
    TSettingsForm& settings = h.program.settingsForm();
    // Two timers in a row: the first posts the key while the dialog is up, the second closes the
    // dialog on a later turn of its loop. Closing it in the first would let the key arrive after
    // the dialog had gone.
    QTimer::singleShot(0, &settings, [&] {
        postKey(pattern, Qt::Key_G, Qt::ControlModifier);
        QTimer::singleShot(0, &settings, [&] { settings.reject(); });
    });
    h.click("Settings1");
    Harness::pump();
    EXPECT_EQ(h.panel(0), "");

    // Go, then Pause and Proceed during the run, all from the pattern window: each change of the
    // Go menu answers with the next key.
    bool paused = false;
    bool proceeded = false;
    // Proceed becomes visible when the run pauses, which posts Ctrl+P again to go on. When it
    // hides after that, the run has proceeded; the check of the first flag keeps an earlier hiding
    // from counting.
    QObject::connect(&h.item("Proceed1"), &QAction::visibleChanged, &h.main(), [&] {
        if (h.item("Proceed1").isVisible()) {
            paused = true;
            postKey(pattern, Qt::Key_P, Qt::ControlModifier);
        } else if (paused) {
            proceeded = true;
        }
    });
    // Stop is enabled when a run starts, and that posts the Ctrl+P that pauses it. The change back
    // at the end of the run comes with false and posts nothing.
    QObject::connect(&h.item("Stop1"), &QAction::enabledChanged, &h.main(), [&](bool running) {
        if (running) {
            postKey(pattern, Qt::Key_P, Qt::ControlModifier); // seen at the run's first yield
        }
    });
    // Starts the whole chain: Ctrl+G begins the run, Stop's signal posts the pausing key,
    // Proceed's signal posts the next one, and the run then goes on to its end, all inside the
    // pump below.
    postKey(pattern, Qt::Key_G, Qt::ControlModifier);
    Harness::pump();
    EXPECT_TRUE(paused);
    EXPECT_TRUE(proceeded);
    EXPECT_EQ(h.panel(0), "100% Complete") << "Ctrl+G ran Go to its end";

    // Exit in the File menu has this key too. If the pattern window handed it on, closing that
    // window would end the program.
    postKey(pattern, Qt::Key_F4, Qt::AltModifier);
    Harness::pump();
    EXPECT_FALSE(h.main().terminated());
    EXPECT_FALSE(h.main().menuKey(Qt::ALT | Qt::Key_F4));
    // No item in the menus has Ctrl+Q, so menuKey() reports it as not used.
    EXPECT_FALSE(h.main().menuKey(Qt::CTRL | Qt::Key_Q));
}

// Covers both bars of the main window and the one of the pattern window against the application's
// font.
TEST(StatusBars, UseTheProgramsNormalFont) {
    Harness h;
    h.start();
    EXPECT_EQ(h.main().statusBar1().font(), QApplication::font());
    EXPECT_EQ(h.main().statusBar2().font(), QApplication::font());
    EXPECT_EQ(h.pattern().statusBar1().font(), QApplication::font());
}

// A save that leaves an older file of that name is a failed save.
TEST(SaveSettingsAs, SaysSoUnlessTheNewSettingsAreInPlace) {
    Harness h;
    h.start();
    const std::string path = h.directory.file("mine.oxl");
    writeFile(path, "older");
    // A changed depth; the first save must fail to write it, and the second has to put it in the
    // file.
    h.settings.setText(engine::Box::RedDepth, "9");

    h.dialogs.acceptFile(path);
    {
        // The inner block ends the limit before the file is read and before the second save, which
        // has to succeed.
        const testsupport::FileSizeLimit limit(16); // the write fails part way
        h.click("SaveSettingsAs1");
    }

    ASSERT_EQ(h.dialogs.messages().size(), 1u);
    EXPECT_EQ(h.dialogs.messages()[0].title, "Error");
    EXPECT_EQ(h.dialogs.messages()[0].text, "Unable to save settings to file.");
    // The failed write must leave the old five letters whole, neither cut short nor mixed with new
    // text.
    EXPECT_EQ(readFile(path), "older");

    // Clears the recorded error, so that the empty message list below speaks for the second save
    // alone.
    h.dialogs.clearRecords();
    h.dialogs.acceptFile(path);
    // The pop-up menu's item runs the same command, this time without a limit.
    h.click("N6");
    EXPECT_TRUE(h.dialogs.messages().empty());
    EXPECT_EQ(readFile(path), state::formatSettingsFile(h.settings));
}

} // namespace
} // namespace tessellon::forms::testing
