/*
 * Builds the main window's menus from two tables and decides at run time which items may be
 * chosen. The constructor makes the menus first, then one action per table row, and records each
 * action's own enabled flag next to the menu it sits in. That flag and the menu's state are
 * combined in one place, so changing either goes through a setter that recomputes what Qt sees. A
 * choice made with the mouse, a shortcut, a shared key or a key passed in from another window ends
 * in the action's triggered signal, which calls the window's chooser with the row's handler.
 */
#include "forms/MainMenu.h"

#include "forms/Main.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace tessellon::forms {

// One row per menu item, in menu order; a row without a name is a separator. A row ties the
// member that holds the item (named for what it is) to the design's name, its object name.
struct MainMenu::ItemRow {
    // Bits combined in ItemRow::start. Checked contains the Checkable bit (4 | 2 = 6), so a test
    // for it must compare against the whole mask: a merely checkable row has 2 & 6 = 2, which is
    // not 6. Disabled is the absence of Enabled, not a bit of its own.
    enum Start : unsigned {
        Disabled = 0,
        Enabled = 1,
        Checkable = 2,
        Checked = 4 | Checkable,
        Hidden = 8,
    };
    // Null in a separator row. Code that walks the table tests this field, not the name, before it
    // uses the row as an item.
    QAction* Items::*member;
    const char* name;
    const char* caption;
    Menu menu;
    unsigned start;
    Handler handler;
    // Left at its default for items without a key and for those with a shared key; the constructor
    // then sets no shortcut.
    QKeyCombination key = {}; // the item's own key
    const char* sharedKey =
        ""; // a key two items share: shown after a tab, owned by MainMenu (pauseOrProceedKey, stopOrPrintSettingsKey)
};

// The rows are built on the first call and shared by every later one. Items appear in their menu
// in row order, so moving a row moves the item.
const std::vector<MainMenu::ItemRow>& MainMenu::itemTable() {
    using T = TMainForm;
    using I = Items;
    constexpr Menu File = Menu::File;
    constexpr Menu Go = Menu::Go;
    constexpr Menu Edit = Menu::Edit;
    constexpr Menu View = Menu::View;
    constexpr Menu Options = Menu::Options;
    constexpr Menu Help = Menu::Help;
    constexpr Menu Popup = Menu::Popup;
    constexpr unsigned On = ItemRow::Enabled;
    constexpr unsigned Off = ItemRow::Disabled;
    constexpr unsigned Checkable = ItemRow::Checkable;
    constexpr unsigned Checked = ItemRow::Checked;
    constexpr unsigned Hidden = ItemRow::Hidden;
    constexpr auto Ctrl = Qt::CTRL;
    const auto separator = [](Menu menu) { return ItemRow{nullptr, nullptr, nullptr, menu, On, nullptr}; };
    // clang-format off
    static const std::vector<ItemRow> rows{
        {&I::open, "Open1", "&Open...", File, On, &T::Open1Click, Ctrl | Qt::Key_O},
        {&I::reopenLast, "Reopen1", "&Reopen Last", File, Off, &T::Reopen1Click, Ctrl | Qt::Key_R},
        {&I::save, "Save1", "&Save", File, Off, &T::Save1Click, Ctrl | Qt::Key_S},
        {&I::saveAs, "SaveAs1", "Save &As...", File, Off, &T::SaveAs1Click, Ctrl | Qt::Key_A},
        separator(File),
        {&I::loadPattern, "LoadPattern1", "&Load Pattern...", File, On, &T::LoadPattern1Click, Ctrl | Qt::Key_L},
        {&I::savePattern, "SavePattern1", "Sav&e Pattern...", File, Off, &T::SavePattern1Click, Ctrl | Qt::Key_E},
        separator(File),
        {&I::importDepthMap, "ImportDepthMap1", "&Import Depth Map...", File, On, &T::ImportDepthMap1Click},
        separator(File),
        {&I::printerSetup, "PrinterSetup1", "Printer Setup...", File, On, &T::PrinterSetup1Click},
        {&I::print, "Print1", "&Print...", File, Off, &T::Print1Click},
        {&I::printSettings, "PrintSettings1", "Print Se&ttings...", File, On, &T::PrintSettings1Click, {},
         "Ctrl+T"},
        separator(File),
        {&I::exit, "Exit1", "E&xit", File, On, &T::Exit1Click, Qt::ALT | Qt::Key_F4},

        {&I::go, "Go2", "&Go", Go, On, &T::Go2Click, Ctrl | Qt::Key_G},
        {&I::stop, "Stop1", "S&top", Go, Off, &T::Stop1Click, {}, "Ctrl+T"},
        {&I::pause, "Pause1", "&Pause", Go, Off, &T::Pause1Click, {}, "Ctrl+P"},
        {&I::proceed, "Proceed1", "&Proceed", Go, On | Hidden, &T::Proceed1Click, {}, "Ctrl+P"},

        {&I::copy, "Copy1", "&Copy", Edit, Off, &T::Copy1Click, Ctrl | Qt::Key_C},
        {&I::paste, "Paste1", "&Paste", Edit, Off, &T::Paste1Click, Ctrl | Qt::Key_V},
        {&I::copyFromPattern, "CopyPattern1", "C&opy From Pattern", Edit, Off, &T::CopyPattern1Click},
        {&I::pasteToPattern, "PasteToPattern1", "P&aste To Pattern", Edit, Off, &T::PasteToPattern1Click},

        {&I::revealDepth, "RevealDepth1", "&Reveal Depth", View, On, &T::RevealDepth1Click},
        {&I::preview3D, "N3DPreview1", "&3D Preview", View, On, &T::N3DPreview1Click},
        {&I::playAnimation, "PlayAnimation1", "&Play Animation", View, On, &T::PlayAnimation1Click},

        {&I::settings, "Settings1", "&Settings...", Options, On, &T::Settings1Click, Ctrl | Qt::Key_I},
        {&I::saveSettingsAs, "SaveSettingsAs1", "Save Settings &As...", Options, On, &T::SaveSettingsAs1Click},
        {&I::loadSettings, "LoadSettings1", "&Load Settings...", Options, On, &T::LoadSettings1Click},
        separator(Options),
        {&I::generateList, "GenerateList1", "&Generate List...", Options, On, &T::GenerateList1Click},
        separator(Options),
        {&I::showStatusBar, "ShowStatusBar1", "Show Status &Bar", Options, On | Checked, &T::ShowStatusBar1Click},
        {&I::showPathBar, "ShowPathBar1", "S&how Path Bar", Options, On | Checked, &T::ShowPathBar1Click},
        {&I::showPatternWindow, "Showpattern1", "Show &Pattern Window", Options, On | Checked,
         &T::Showpattern1Click},
        separator(Options),
        {&I::tilePattern, "TilePattern1", "&Tile Pattern", Options, On | Checked, &T::TilePattern1Click},
        {&I::generateWidthDots, "GenerateWidthDots1", "Generate &Width Dots", Options, On | Checkable,
         &T::GenerateWidthDots1Click},
        separator(Options),
        {&I::useRandomPattern, "RndmPattern1", "Use &Random Pattern", Options, Off | Checked,
         &T::RndmPattern1Click},
        {&I::useCurrentPattern, "CurrentPattern1", "Use &Current Pattern", Options, Off | Checkable,
         &T::CurrentPattern1Click},

        {&I::gettingStarted, "GettingStarted1", "&Getting Started", Help, On, &T::GettingStarted1Click},
        {&I::howToView, "HowToView1", "How to &View a Stereogram", Help, On, &T::HowToView1Click},
        separator(Help),
        {&I::about, "About2", "&About...", Help, On, &T::About2Click},

        {&I::popupSettings, "Settings2", "&Settings...", Popup, On, &T::Settings1Click},
        {&I::popupSaveSettingsAs, "N6", "Save Settings &As", Popup, On, &T::SaveSettingsAs1Click},
        {&I::popupLoadSettings, "LoadSettings2", "&Load Settings", Popup, On, &T::LoadSettings1Click},
        separator(Popup),
        {&I::popupGenerateList, "GenerateList2", "&Generate List...", Popup, On, &T::GenerateList2Click},
        separator(Popup),
        {&I::popupExit, "SaveAs2", "E&xit", Popup, On, &T::Exit1Click},
    };
    // clang-format on
    return rows;
}

// The chooser is copied into each action's connection, so the caller's object need not outlive
// this call.
MainMenu::MainMenu(QMainWindow& window, const Chooser& choose) : m_window(window) {
    struct MenuRow {
        const char* name;
        const char* title;
        bool enabled;
    };
    // The Go menu waits for the first picture.
    static constexpr std::array<MenuRow, kMenuCount> kMenus{{
        {"File1", "&File", true},
        {"Go1", "&Go", false},
        {"Edit1", "&Edit", true},
        {"View1", "&View", true},
        {"Options1", "&Options", true},
        {"About1", "&Help", true},
        {"PopupMenu1", "", true},
    }};
    for (std::size_t i = 0; i < kMenus.size(); ++i) {
        // The index doubles as the Menu value, so kMenus must keep the order of the enum; menu()
        // looks the pointers up the same way.
        const bool popup = static_cast<Menu>(i) == Menu::Popup;
        // The pop-up menu is only parented to the window and stays out of the menu bar, so its
        // title is not used.
        QMenu* created = popup ? new QMenu(&window) : window.menuBar()->addMenu(kMenus[i].title);
        created->setObjectName(kMenus[i].name);
        created->setEnabled(kMenus[i].enabled);
        m_menus[i] = created;
    }
    menu(Menu::Go).menuAction()->setObjectName("Go1Item");

    // Runs after all menus exist, because refresh() reads the enabled state of the item's menu.
    for (const ItemRow& row : itemTable()) {
        QMenu& into = menu(row.menu);
        if (row.member == nullptr) {
            into.addSeparator();
            continue;
        }
        QString caption = QString::fromUtf8(row.caption);
        // The text after the tab is only displayed in the shortcut column. Giving both actions the
        // real shortcut would make the key ambiguous in Qt, and neither would be triggered.
        if (*row.sharedKey != '\0') {
            caption += '\t' + QString::fromUtf8(row.sharedKey);
        }
        auto* created = new QAction(caption, &window);
        created->setObjectName(row.name);
        if (row.key != QKeyCombination()) {
            created->setShortcut(QKeySequence(row.key));
        }
        created->setCheckable((row.start & ItemRow::Checkable) != 0);
        // For example, Use Random Pattern starts as Off | Checked = 6: checkable, checked and
        // disabled. Generate Width Dots starts as On | Checkable = 3: checkable, unchecked and
        // enabled.
        created->setChecked((row.start & ItemRow::Checked) == ItemRow::Checked);
        created->setVisible((row.start & ItemRow::Hidden) == 0);
        into.addAction(created);
        m_items.*row.member = created;
        m_states.push_back({created, row.menu, (row.start & ItemRow::Enabled) != 0});
        // Applies the menu's state at once: Go is enabled in its row, but its menu starts
        // disabled, so the action starts disabled too.
        refresh(m_states.back());
        // Qt flips a checkable action before it emits triggered, so the handler already sees the
        // new check state.
        QObject::connect(created, &QAction::triggered, &window, [choose, created, handler = row.handler] {
            choose(created, handler);
        });
    }

    // Ctrl+P and Ctrl+T: one owner each, which passes the key to the item the state calls for.
    m_pauseKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), &window);
    m_pauseKey->setObjectName("PauseProceedKey");
    // The lambda holds this, so the MainMenu has to exist for as long as the window can deliver
    // the key.
    QObject::connect(m_pauseKey, &QShortcut::activated, &window, [this] { pauseOrProceedKey(); });

    m_stopKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), &window);
    m_stopKey->setObjectName("StopPrintSettingsKey");
    QObject::connect(m_stopKey, &QShortcut::activated, &window, [this] { stopOrPrintSettingsKey(); });
}

// Chooses by Pause's visibility alone, and click() then applies the enabled test. At start Pause
// is visible but disabled, so the key does nothing.
void MainMenu::pauseOrProceedKey() {
    click(m_items.pause->isVisible() ? m_items.pause : m_items.proceed);
}

// Chooses by whether Stop can be chosen, not by visibility. At start Stop is disabled, so the key
// goes to Print Settings.
void MainMenu::stopOrPrintSettingsKey() {
    click(canChoose(m_items.stop) ? m_items.stop : m_items.printSettings);
}

bool MainMenu::menuKey(QKeyCombination key) {
    // The two shared keys are handled before the table search, since their rows leave the key
    // field empty and would not match.
    if (key == (Qt::CTRL | Qt::Key_P)) {
        pauseOrProceedKey();
        return true;
    }
    if (key == (Qt::CTRL | Qt::Key_T)) {
        stopOrPrintSettingsKey();
        return true;
    }
    for (const ItemRow& row : itemTable()) {
        // Exit is recognised by its member pointer, so its key falls through to the false at the
        // end and remains the caller's to handle.
        if (row.member != nullptr && row.member != &Items::exit && row.key == key) {
            click(m_items.*row.member);
            // True even when click() did nothing because the item is disabled: the result says the
            // key is claimed, not that a command ran.
            return true;
        }
    }
    return false;
}

MainMenu::ItemState* MainMenu::state(const QAction* item) {
    // std::as_const selects the const overload; without it this function would call itself
    // forever. Casting the const away is sound because the entry belongs to this non-const object.
    return const_cast<ItemState*>(std::as_const(*this).state(item));
}

// Finds the entry by action pointer. A null or foreign action gives nullptr, which the callers
// treat as not enabled or ignore. Entries are added only in the constructor, so a returned pointer
// stays valid afterwards.
const MainMenu::ItemState* MainMenu::state(const QAction* item) const {
    for (const ItemState& entry : m_states) {
        if (entry.action == item) {
            return &entry;
        }
    }
    return nullptr;
}

bool MainMenu::itemEnabled(const QAction* item) const {
    const ItemState* entry = state(item);
    return entry != nullptr && entry->enabled;
}

// Reads the stored flag rather than QAction::isEnabled(), which would report a hidden item as
// disabled. Visibility therefore plays no part: Proceed can be chosen while hidden once the Go
// menu is enabled.
bool MainMenu::canChoose(const QAction* item) const {
    const ItemState* entry = state(item);
    return entry != nullptr && entry->enabled && menu(entry->menu).isEnabled();
}

void MainMenu::refresh(const ItemState& item) {
    item.action->setEnabled(item.enabled && menu(item.menu).isEnabled());
}

void MainMenu::setItemEnabled(QAction* item, bool enabled) {
    if (ItemState* entry = state(item)) {
        // The item's own flag is stored even while its menu is disabled, and takes effect when the
        // menu is enabled.
        entry->enabled = enabled;
        refresh(*entry);
    }
}

void MainMenu::setMenuEnabled(QMenu& which, bool enabled) {
    // Must come before the loop, as refresh() reads the menu's new state. The items' own flags are
    // left alone, so enabling the Go menu for the first time makes Go available while Stop stays
    // disabled.
    which.setEnabled(enabled);
    for (const ItemState& entry : m_states) {
        if (&menu(entry.menu) == &which) {
            refresh(entry);
        }
    }
}

void MainMenu::click(QAction* item) {
    if (item != nullptr && canChoose(item)) {
        // Emits triggered, so the command takes the same path through the chooser as a mouse
        // click, including the flip of a checkable item.
        item->trigger();
    }
}

QAction* MainMenu::action(std::string_view name) const {
    // The constructor parents the actions to the window, so a search of direct children is enough.
    // The length is passed explicitly because a string_view need not end in a zero byte.
    return m_window.findChild<QAction*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                                        Qt::FindDirectChildrenOnly);
}

} // namespace tessellon::forms
