#pragma once

#include <QKeyCombination>

#include <array>
#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QShortcut;

namespace tessellon::forms {

class TMainForm;

// The main window's menu registry: its menus and items made from one table (itemTable() in
// MainMenu.cpp: name, caption, key, menu, start state and handler of every item), the items'
// states, and the owners of the two keys that two items share.
//
// Every item is a QAction whose object name is the item's design name (Open1, Go2, SaveAs2), held
// in a field of Items named for what the item is (open, go, popupExit). Whether an item can be
// chosen is the item's own enabled state and its menu's (the Go menu is disabled until there is a
// picture); both are set only through setItemEnabled() and setMenuEnabled(), which give Qt's
// actions the state that results, so a disabled item's key does nothing either. Qt reports a
// hidden action as disabled; an item keeps its own state while hidden (Proceed1 is enabled and
// hidden at start).
class MainMenu {
  public:
    // The menus, in menu bar order, then the pop-up menu.
    enum class Menu { File, Go, Edit, View, Options, Help, Popup };
    static constexpr int kMenuCount = 7;

    // The items, named for what they are: the menu's item, or the pop-up menu's (popup...).
    struct Items {
        // File
        QAction* open = nullptr;
        QAction* reopenLast = nullptr;
        QAction* save = nullptr;
        QAction* saveAs = nullptr;
        QAction* loadPattern = nullptr;
        QAction* savePattern = nullptr;
        QAction* importDepthMap = nullptr;
        QAction* printerSetup = nullptr;
        QAction* print = nullptr;
        QAction* printSettings = nullptr;
        QAction* exit = nullptr;
        // Go
        QAction* go = nullptr;
        QAction* stop = nullptr;
        QAction* pause = nullptr;
        QAction* proceed = nullptr;
        // Edit
        QAction* copy = nullptr;
        QAction* paste = nullptr;
        QAction* copyFromPattern = nullptr;
        QAction* pasteToPattern = nullptr;
        // View
        QAction* revealDepth = nullptr;
        QAction* preview3D = nullptr;
        QAction* playAnimation = nullptr;
        // Options
        QAction* settings = nullptr;
        QAction* saveSettingsAs = nullptr;
        QAction* loadSettings = nullptr;
        QAction* generateList = nullptr;
        QAction* showStatusBar = nullptr;
        QAction* showPathBar = nullptr;
        QAction* showPatternWindow = nullptr;
        QAction* tilePattern = nullptr;
        QAction* generateWidthDots = nullptr;
        QAction* useRandomPattern = nullptr;
        QAction* useCurrentPattern = nullptr;
        // Help
        QAction* gettingStarted = nullptr;
        QAction* howToView = nullptr;
        QAction* about = nullptr;
        // PopupMenu1
        QAction* popupSettings = nullptr;
        QAction* popupSaveSettingsAs = nullptr;
        QAction* popupLoadSettings = nullptr;
        QAction* popupGenerateList = nullptr;
        QAction* popupExit = nullptr;
    };

    using Handler = void (TMainForm::*)();
    // What choosing an item does; the window runs the handler in its error guard when the item can
    // be chosen (canChoose).
    using Chooser = std::function<void(QAction* item, Handler handler)>;

    // Makes the menus in the window's menu bar (the pop-up menu apart), their items in the window,
    // each item's triggering bound to `choose`, and the owners of the shared keys.
    MainMenu(QMainWindow& window, const Chooser& choose);
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    const Items& items() const { return m_items; }
    QMenu& menu(Menu which) const { return *m_menus[static_cast<std::size_t>(which)]; }

    // An item's own enabled state, whatever its visibility and its menu's state.
    bool itemEnabled(const QAction* item) const;
    void setItemEnabled(QAction* item, bool enabled);
    // Whether the menu (File1, Go1, ... PopupMenu1) lets its items be chosen.
    void setMenuEnabled(QMenu& menu, bool enabled);
    // Whether an item can be chosen now: its own state and its menu's.
    bool canChoose(const QAction* item) const;
    // Clicks an item as the user would: nothing happens unless canChoose(item).
    void click(QAction* item);
    // An item by its design name, or nullptr.
    QAction* action(std::string_view name) const;

    // The two shared keys: Ctrl+P reaches whichever of Pause and Proceed is shown, Ctrl+T stops a
    // run that is active and opens Print Settings otherwise.
    void pauseOrProceedKey();
    void stopOrPrintSettingsKey();
    // A key pressed where the main menu's keys do not reach (the pattern window): the item with that
    // key is clicked. Exit's Alt+F4 stays with the window it was pressed in. Returns whether the
    // key belongs to the main menu.
    bool menuKey(QKeyCombination key);

  private:
    struct ItemRow;
    static const std::vector<ItemRow>& itemTable();
    struct ItemState {
        QAction* action;
        Menu menu;
        bool enabled; // the item's own state
    };
    ItemState* state(const QAction* item);
    const ItemState* state(const QAction* item) const;
    // Gives Qt's action the state that results from the item's and its menu's.
    void refresh(const ItemState& item);

    QMainWindow& m_window;
    std::array<QMenu*, kMenuCount> m_menus{};
    Items m_items;
    std::vector<ItemState> m_states;
    QShortcut* m_pauseKey = nullptr;
    QShortcut* m_stopKey = nullptr;
};

} // namespace tessellon::forms
