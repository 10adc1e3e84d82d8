#include "forms/Main.h"

#include "forms/About.h"
#include "forms/Activation.h"
#include "forms/ContextMenu.h"
#include "forms/Generate.h"
#include "forms/OuterBounds.h"
#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/PrintSettings.h"
#include "forms/Settings.h"
#include "forms/StatusPanels.h"
#include "forms/TitlePicture.h"
#include "platform/desktop/ErrorGuard.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace tessellon::forms {

namespace {

// The picture open dialogs' filter: eight entries, numbered from 1 (PictureFilters.h).
constexpr const char* kPictureFilter =
    "Bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|"
    "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|Icons (*.ico)|*.ico|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|PNG pictures (*.png)|*.png";
constexpr const char* kPictureSaveFilter = "Bitmaps (*.bmp)|*.bmp|PNG pictures (*.png)|*.png";
constexpr const char* kSettingsFilter = "OXL Settings (*.oxl)|*.oxl|All Files (*.*)|*.*";

platform::FileDialog pictureOpenDialog(const char* name) {
    platform::FileDialog dialog;
    dialog.name = name;
    dialog.kind = platform::FileDialogKind::Open;
    dialog.filter = kPictureFilter;
    dialog.defaultExtension = "bmp";
    dialog.preview = true;
    return dialog;
}

platform::FileDialog
fileDialog(const char* name, platform::FileDialogKind kind, const char* filter, const char* extension) {
    platform::FileDialog dialog;
    dialog.name = name;
    dialog.kind = kind;
    dialog.filter = filter;
    dialog.defaultExtension = extension;
    dialog.overwritePrompt = kind == platform::FileDialogKind::Save;
    return dialog;
}

// The bounds of a first start: the design size, made wider where the status bar needs more to
// show its texts whole in the desktop's font (the design was made for a smaller one), centred on
// the screen by the outer size.
QRect startBounds(int statusBarWidth) {
    // Room for the window manager's side borders, which are not known before the window is framed.
    constexpr int kFrameAllowance = 10;
    QRect bounds(0, 0, std::max(TMainForm::kDesignWidth, statusBarWidth + kFrameAllowance), TMainForm::kDesignHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        bounds.setWidth(std::min(bounds.width(), std::max(TMainForm::kDesignWidth, desktop.width())));
        bounds.moveTopLeft(QPoint(desktop.x() + (desktop.width() - bounds.width()) / 2,
                                  desktop.y() + (desktop.height() - bounds.height()) / 2));
    }
    return bounds;
}

} // namespace

TMainForm::TMainForm(const Services& services, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_run(*this, services.settings, services.clock),
      m_openDialog1(pictureOpenDialog("OpenDialog1")), m_openDialog2(pictureOpenDialog("OpenDialog2")),
      m_saveDialog1(fileDialog("SaveDialog1", platform::FileDialogKind::Save, kPictureSaveFilter, "bmp")),
      m_saveSettingsDialog(fileDialog("SaveSettingsDialog", platform::FileDialogKind::Save, kSettingsFilter, "oxl")),
      m_loadSettingsDialog(fileDialog("LoadSettingsDialog", platform::FileDialogKind::Open, kSettingsFilter, "oxl")) {
    m_saveDialog1.preview = true;
    setObjectName("MainForm");
    setWindowTitle(QString::fromUtf8(kCaption.data(), static_cast<qsizetype>(kCaption.size())));

    createWidgets();
    setOuterBounds(*this, startBounds(m_statusBar1->wholeWidth()));
    createMenus();
    createSharedKeys();
    new ContextMenu(*this, *m_scrollBox1, popupMenu1());
    m_activation = new Activation(*this, [this] { guarded([this] { FormActivate(); }); });

    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::createWidgets() {
    auto* central = new QWidget(this);
    central->setObjectName("ClientArea");
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scrollBox1 = new QScrollArea(central);
    m_scrollBox1->setObjectName("ScrollBox1");
    m_scrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Panel1 fills the scroll box until the first picture sizes it (showInImage1): an empty
    // panel leaves nothing to scroll, however the window's size changes before then.
    m_scrollBox1->setWidgetResizable(true);
    m_panel1 = new BevelPanel;
    m_panel1->setObjectName("Panel1");
    m_image1 = new PictureControl(m_panel1);
    m_image1->setObjectName("Image1");
    m_image1->setAutoSize(true);
    m_image1->move(BevelPanel::kBorder, BevelPanel::kBorder);
    m_image2 = new PictureControl(m_panel1);
    m_image2->setObjectName("Image2");
    m_image2->setAutoSize(true);
    m_image2->setPicture(titlePicture());
    m_image2->move(BevelPanel::kBorder, BevelPanel::kBorder);
    // The start-up picture is all there is to scroll until a picture comes.
    m_panel1->setMinimumSize(m_image2->size() + QSize(2 * BevelPanel::kBorder, 2 * BevelPanel::kBorder));
    m_scrollBox1->setWidget(m_panel1);
    layout->addWidget(m_scrollBox1, 1);

    // Bottom-aligned bars: the status bar at the bottom edge, the path bar directly above it.
    m_statusBar2 = new StatusPanels({0}, false, central);
    m_statusBar2->setObjectName("StatusBar2");
    layout->addWidget(m_statusBar2);
    m_statusBar1 = new StatusPanels({78, 205, 195, 50}, true, central);
    m_statusBar1->setObjectName("StatusBar1");
    // The texts for pictures and patterns up to 99,999 pixels.
    m_statusBar1->setWidestText(0, "100% Complete");
    m_statusBar1->setWidestText(1, "Pattern Width: 99999, Pattern Height: 99999");
    m_statusBar1->setWidestText(2, "Image Width: 99999, Image Height: 99999");
    m_statusBar1->setWidestText(3, "X: 99999, Y: 99999");
    layout->addWidget(m_statusBar1);

    m_dirLabel = new QLabel("Directory", central);
    m_dirLabel->setObjectName("DirLabel");
    m_dirLabel->hide();

    // The surfaces whose mouse moves re-check the paste commands.
    for (QWidget* surface : std::initializer_list<QWidget*>{
             this, central, m_scrollBox1->viewport(), m_panel1, m_image1, m_image2, m_statusBar1, m_statusBar2}) {
        surface->setMouseTracking(true);
        surface->installEventFilter(this);
    }
}

// One row per menu item, in menu order; a row without a name is a separator. A row ties the
// member that holds the item (named for what it is) to the design's name, its object name.
struct TMainForm::ItemRow {
    enum Start : unsigned {
        Disabled = 0,
        Enabled = 1,
        Checkable = 2,
        Checked = 4 | Checkable,
        Hidden = 8,
    };
    QAction* TMainForm::*member;
    const char* name;
    const char* caption;
    Menu menu;
    unsigned start;
    void (TMainForm::*handler)();
    QKeyCombination key = {};   // the item's own key
    const char* sharedKey = ""; // a key two items share: shown after a tab, owned by createSharedKeys()
};

const std::vector<TMainForm::ItemRow>& TMainForm::itemTable() {
    using T = TMainForm;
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
        {&T::m_openItem, "Open1", "&Open...", File, On, &T::Open1Click, Ctrl | Qt::Key_O},
        {&T::m_reopenLastItem, "Reopen1", "&Reopen Last", File, Off, &T::Reopen1Click, Ctrl | Qt::Key_R},
        {&T::m_saveItem, "Save1", "&Save", File, Off, &T::Save1Click, Ctrl | Qt::Key_S},
        {&T::m_saveAsItem, "SaveAs1", "Save &As...", File, Off, &T::SaveAs1Click, Ctrl | Qt::Key_A},
        separator(File),
        {&T::m_loadPatternItem, "LoadPattern1", "&Load Pattern...", File, On, &T::LoadPattern1Click, Ctrl | Qt::Key_L},
        {&T::m_savePatternItem, "SavePattern1", "Sav&e Pattern...", File, Off, &T::SavePattern1Click, Ctrl | Qt::Key_E},
        separator(File),
        {&T::m_importDepthMapItem, "ImportDepthMap1", "&Import Depth Map...", File, On, &T::ImportDepthMap1Click},
        separator(File),
        {&T::m_printerSetupItem, "PrinterSetup1", "Printer Setup...", File, On, &T::PrinterSetup1Click},
        {&T::m_printItem, "Print1", "&Print...", File, Off, &T::Print1Click},
        {&T::m_printSettingsItem, "PrintSettings1", "Print Se&ttings...", File, On, &T::PrintSettings1Click, {},
         "Ctrl+T"},
        separator(File),
        {&T::m_exitItem, "Exit1", "E&xit", File, On, &T::Exit1Click, Qt::ALT | Qt::Key_F4},

        {&T::m_goItem, "Go2", "&Go", Go, On, &T::Go2Click, Ctrl | Qt::Key_G},
        {&T::m_stopItem, "Stop1", "S&top", Go, Off, &T::Stop1Click, {}, "Ctrl+T"},
        {&T::m_pauseItem, "Pause1", "&Pause", Go, Off, &T::Pause1Click, {}, "Ctrl+P"},
        {&T::m_proceedItem, "Proceed1", "&Proceed", Go, On | Hidden, &T::Proceed1Click, {}, "Ctrl+P"},

        {&T::m_copyItem, "Copy1", "&Copy", Edit, Off, &T::Copy1Click, Ctrl | Qt::Key_C},
        {&T::m_pasteItem, "Paste1", "&Paste", Edit, Off, &T::Paste1Click, Ctrl | Qt::Key_V},
        {&T::m_copyFromPatternItem, "CopyPattern1", "C&opy From Pattern", Edit, Off, &T::CopyPattern1Click},
        {&T::m_pasteToPatternItem, "PasteToPattern1", "P&aste To Pattern", Edit, Off, &T::PasteToPattern1Click},

        {&T::m_revealDepthItem, "RevealDepth1", "&Reveal Depth", View, On, &T::RevealDepth1Click},
        {&T::m_preview3DItem, "N3DPreview1", "&3D Preview", View, On, &T::N3DPreview1Click},

        {&T::m_settingsItem, "Settings1", "&Settings...", Options, On, &T::Settings1Click, Ctrl | Qt::Key_I},
        {&T::m_saveSettingsAsItem, "SaveSettingsAs1", "Save Settings &As...", Options, On, &T::SaveSettingsAs1Click},
        {&T::m_loadSettingsItem, "LoadSettings1", "&Load Settings...", Options, On, &T::LoadSettings1Click},
        separator(Options),
        {&T::m_generateListItem, "GenerateList1", "&Generate List...", Options, On, &T::GenerateList1Click},
        separator(Options),
        {&T::m_showStatusBarItem, "ShowStatusBar1", "Show Status &Bar", Options, On | Checked, &T::ShowStatusBar1Click},
        {&T::m_showPathBarItem, "ShowPathBar1", "S&how Path Bar", Options, On | Checked, &T::ShowPathBar1Click},
        {&T::m_showPatternWindowItem, "Showpattern1", "Show &Pattern Window", Options, On | Checked,
         &T::Showpattern1Click},
        separator(Options),
        {&T::m_tilePatternItem, "TilePattern1", "&Tile Pattern", Options, On | Checked, &T::TilePattern1Click},
        {&T::m_generateWidthDotsItem, "GenerateWidthDots1", "Generate &Width Dots", Options, On | Checkable,
         &T::GenerateWidthDots1Click},
        separator(Options),
        {&T::m_useRandomPatternItem, "RndmPattern1", "Use &Random Pattern", Options, Off | Checked,
         &T::RndmPattern1Click},
        {&T::m_useCurrentPatternItem, "CurrentPattern1", "Use &Current Pattern", Options, Off | Checkable,
         &T::CurrentPattern1Click},

        {&T::m_aboutItem, "About2", "&About...", Help, On, &T::About2Click},

        {&T::m_popupSettingsItem, "Settings2", "&Settings...", Popup, On, &T::Settings1Click},
        {&T::m_popupSaveSettingsAsItem, "N6", "Save Settings &As", Popup, On, &T::SaveSettingsAs1Click},
        {&T::m_popupLoadSettingsItem, "LoadSettings2", "&Load Settings", Popup, On, &T::LoadSettings1Click},
        separator(Popup),
        {&T::m_popupGenerateListItem, "GenerateList2", "&Generate List...", Popup, On, &T::GenerateList2Click},
        separator(Popup),
        {&T::m_popupExitItem, "SaveAs2", "E&xit", Popup, On, &T::Exit1Click},
    };
    // clang-format on
    return rows;
}

void TMainForm::createMenus() {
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
        const bool popup = static_cast<Menu>(i) == Menu::Popup;
        QMenu* created = popup ? new QMenu(this) : menuBar()->addMenu(kMenus[i].title);
        created->setObjectName(kMenus[i].name);
        created->setEnabled(kMenus[i].enabled);
        m_menus[i] = created;
    }
    goMenu().menuAction()->setObjectName("Go1Item");

    for (const ItemRow& row : itemTable()) {
        QMenu& into = menu(row.menu);
        if (row.member == nullptr) {
            into.addSeparator();
            continue;
        }
        QString caption = QString::fromUtf8(row.caption);
        if (*row.sharedKey != '\0') {
            caption += '\t' + QString::fromUtf8(row.sharedKey);
        }
        auto* created = new QAction(caption, this);
        created->setObjectName(row.name);
        if (row.key != QKeyCombination()) {
            created->setShortcut(QKeySequence(row.key));
        }
        created->setCheckable((row.start & ItemRow::Checkable) != 0);
        created->setChecked((row.start & ItemRow::Checked) == ItemRow::Checked);
        created->setVisible((row.start & ItemRow::Hidden) == 0);
        into.addAction(created);
        this->*row.member = created;
        m_items.push_back({created, row.menu, (row.start & ItemRow::Enabled) != 0});
        refresh(m_items.back());
        connect(
            created, &QAction::triggered, this, [this, created, handler = row.handler] { choose(created, handler); });
    }
}

void TMainForm::createSharedKeys() {
    m_pauseKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    m_pauseKey->setObjectName("PauseProceedKey");
    connect(m_pauseKey, &QShortcut::activated, this, &TMainForm::pauseOrProceedKey);

    m_stopKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    m_stopKey->setObjectName("StopPrintSettingsKey");
    connect(m_stopKey, &QShortcut::activated, this, &TMainForm::stopOrPrintSettingsKey);
}

void TMainForm::pauseOrProceedKey() {
    click(m_pauseItem->isVisible() ? m_pauseItem : m_proceedItem);
}

void TMainForm::stopOrPrintSettingsKey() {
    click(canChoose(m_stopItem) ? m_stopItem : m_printSettingsItem);
}

bool TMainForm::menuKey(QKeyCombination key) {
    if (key == (Qt::CTRL | Qt::Key_P)) {
        pauseOrProceedKey();
        return true;
    }
    if (key == (Qt::CTRL | Qt::Key_T)) {
        stopOrPrintSettingsKey();
        return true;
    }
    for (const ItemRow& row : itemTable()) {
        if (row.member != nullptr && row.member != &TMainForm::m_exitItem && row.key == key) {
            click(this->*row.member);
            return true;
        }
    }
    return false;
}

void TMainForm::choose(QAction* item, void (TMainForm::*handler)()) {
    if (item->isCheckable()) {
        // Qt has already toggled the check mark; each handler sets its item's mark itself.
        item->setChecked(!item->isChecked());
    }
    if (canChoose(item)) {
        guarded([this, handler] { (this->*handler)(); });
    }
}

void TMainForm::guarded(const std::function<void()>& handler) {
    platform::runGuarded(m_services.dialogs, handler);
}

void TMainForm::attachWindows(const Windows& windows) {
    m_aboutForm = &windows.about;
    m_settingsForm = &windows.settings;
    m_patternForm = &windows.pattern;
    m_printSettingsForm = &windows.printSettings;
    m_generateListForm = &windows.generateList;
    m_patternForm->attach(
        *m_statusBar1, *m_showPatternWindowItem, popupMenu1(), [this](QKeyCombination key) { return menuKey(key); });
    m_activation->watchPatternWindow(*m_patternForm, [this] { m_patternForm->FormActivate(); });
    // The depth page says when its depths do not apply to the picture in the window.
    connect(this, &TMainForm::fullDepthChanged, m_settingsForm, &TSettingsForm::showFullDepthNote);
    m_settingsForm->showFullDepthNote(inFullDepth());
}

TMainForm::ItemState* TMainForm::state(const QAction* item) {
    return const_cast<ItemState*>(std::as_const(*this).state(item));
}

const TMainForm::ItemState* TMainForm::state(const QAction* item) const {
    for (const ItemState& entry : m_items) {
        if (entry.action == item) {
            return &entry;
        }
    }
    return nullptr;
}

bool TMainForm::itemEnabled(const QAction* item) const {
    const ItemState* entry = state(item);
    return entry != nullptr && entry->enabled;
}

bool TMainForm::canChoose(const QAction* item) const {
    const ItemState* entry = state(item);
    return entry != nullptr && entry->enabled && menu(entry->menu).isEnabled();
}

void TMainForm::refresh(const ItemState& item) {
    item.action->setEnabled(item.enabled && menu(item.menu).isEnabled());
}

void TMainForm::setItemEnabled(QAction* item, bool enabled) {
    if (ItemState* entry = state(item)) {
        entry->enabled = enabled;
        refresh(*entry);
    }
}

void TMainForm::setMenuEnabled(QMenu& which, bool enabled) {
    which.setEnabled(enabled);
    for (const ItemState& entry : m_items) {
        if (&menu(entry.menu) == &which) {
            refresh(entry);
        }
    }
}

void TMainForm::click(QAction* item) {
    if (item != nullptr && canChoose(item)) {
        item->trigger();
    }
}

QAction* TMainForm::action(std::string_view name) const {
    return findChild<QAction*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                               Qt::FindDirectChildrenOnly);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        if (watched == m_image1) {
            const QPoint pos = PictureControl::pixelAt(static_cast<QMouseEvent*>(event)->position());
            guarded([this, pos] { Image1MouseMove(pos.x(), pos.y()); });
        } else {
            guarded([this] { Panel1MouseMove(); });
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tessellon::forms
