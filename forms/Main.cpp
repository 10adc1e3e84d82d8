#include "forms/Main.h"

#include "forms/About.h"
#include "forms/Generate.h"
#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/PrintSettings.h"
#include "forms/Settings.h"
#include "forms/StatusPanels.h"
#include "forms/TitlePicture.h"
#include "platform/desktop/ErrorGuard.h"
#include "state/PrintSettings.h"
#include "state/SettingsFile.h"
#include "state/WindowAttributes.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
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

Qt::WindowStates qtWindowState(std::int32_t stored) {
    switch (state::windowStateFromValue(stored)) {
    case state::WindowState::Minimized:
        return Qt::WindowMinimized;
    case state::WindowState::Maximized:
        return Qt::WindowMaximized;
    case state::WindowState::Normal:
        break;
    }
    return Qt::WindowNoState;
}

state::WindowGeometry storedGeometry(const QWidget& window) {
    state::WindowGeometry geometry;
    geometry.state = window.isMinimized() ? 1 : (window.isMaximized() ? 2 : 0);
    geometry.width = window.width();
    geometry.height = window.height();
    geometry.left = window.x();
    geometry.top = window.y();
    return geometry;
}

void applyGeometry(QWidget& window, const state::WindowGeometry& geometry) {
    // Bounds first, then the state: a maximised window keeps the stored bounds to return to.
    window.resize(geometry.width, geometry.height);
    window.move(geometry.left, geometry.top);
    window.setWindowState(qtWindowState(geometry.state));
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
    resize(kDesignWidth, kDesignHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        move(desktop.x() + (desktop.width() - kDesignWidth) / 2, desktop.y() + (desktop.height() - kDesignHeight) / 2);
    }

    createWidgets();
    createActions();
    createFileMenu();
    createGoMenu();
    createEditMenu();
    createOptionsMenu();
    createHelpMenu();
    createPopup1();
    createSharedKeys();

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            m_leftProgram = true;
        }
    });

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
    // Panel1 fills the scroll box until start-up takes it out of that alignment.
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
    m_scrollBox1->setWidget(m_panel1);
    m_scrollBox1->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_scrollBox1, 1);

    // Bottom-aligned bars: the status bar at the bottom edge, the path bar directly above it.
    m_statusBar2 = new StatusPanels({0}, false, central);
    m_statusBar2->setObjectName("StatusBar2");
    layout->addWidget(m_statusBar2);
    m_statusBar1 = new StatusPanels({78, 205, 195, 50}, true, central);
    m_statusBar1->setObjectName("StatusBar1");
    m_statusBar1->fitFont(0, "100% Complete");
    m_statusBar1->fitFont(1, "Pattern Width: 9999, Pattern Height: 9999");
    m_statusBar1->fitFont(2, "Image Width: 9999, Image Height: 9999");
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

QAction* TMainForm::makeAction(const char* name, const char* caption, const QKeySequence& shortcut) {
    auto* item = new QAction(QString::fromUtf8(caption), this);
    item->setObjectName(name);
    if (!shortcut.isEmpty()) {
        item->setShortcut(shortcut);
    }
    return item;
}

void TMainForm::createActions() {
    // A shared key shows in both items' captions after a tab; its one owner is a QShortcut
    // (createSharedKeys), because Qt fires neither of two enabled items with the same key.
    m_Open1 = makeAction("Open1", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O));
    m_Reopen1 = makeAction("Reopen1", "&Reopen Last", QKeySequence(Qt::CTRL | Qt::Key_R));
    m_Save1 = makeAction("Save1", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S));
    m_SaveAs1 = makeAction("SaveAs1", "Save &As...", QKeySequence(Qt::CTRL | Qt::Key_A));
    m_LoadPattern1 = makeAction("LoadPattern1", "&Load Pattern...", QKeySequence(Qt::CTRL | Qt::Key_L));
    m_SavePattern1 = makeAction("SavePattern1", "Sav&e Pattern...", QKeySequence(Qt::CTRL | Qt::Key_E));
    m_ImportDepthMap1 = makeAction("ImportDepthMap1", "&Import Depth Map...");
    m_PrinterSetup1 = makeAction("PrinterSetup1", "Printer Setup...");
    m_Print1 = makeAction("Print1", "&Print...");
    m_PrintSettings1 = makeAction("PrintSettings1", "Print Se&ttings...\tCtrl+T");
    m_Exit1 = makeAction("Exit1", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4));

    m_Go2 = makeAction("Go2", "&Go", QKeySequence(Qt::CTRL | Qt::Key_G));
    m_Stop1 = makeAction("Stop1", "S&top\tCtrl+T");
    m_Pause1 = makeAction("Pause1", "&Pause\tCtrl+P");
    m_Proceed1 = makeAction("Proceed1", "&Proceed\tCtrl+P");

    m_Copy1 = makeAction("Copy1", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    m_Paste1 = makeAction("Paste1", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    m_CopyPattern1 = makeAction("CopyPattern1", "C&opy From Pattern");
    m_PasteToPattern1 = makeAction("PasteToPattern1", "P&aste To Pattern");

    m_Settings1 = makeAction("Settings1", "&Settings...", QKeySequence(Qt::CTRL | Qt::Key_I));
    m_SaveSettingsAs1 = makeAction("SaveSettingsAs1", "Save Settings &As...");
    m_LoadSettings1 = makeAction("LoadSettings1", "&Load Settings...");
    m_GenerateList1 = makeAction("GenerateList1", "&Generate List...");
    m_ShowStatusBar1 = makeAction("ShowStatusBar1", "Show Status &Bar");
    m_ShowPathBar1 = makeAction("ShowPathBar1", "S&how Path Bar");
    m_Showpattern1 = makeAction("Showpattern1", "Show &Pattern Window");
    m_TilePattern1 = makeAction("TilePattern1", "&Tile Pattern");
    m_GenerateWidthDots1 = makeAction("GenerateWidthDots1", "Generate &Width Dots");
    m_RndmPattern1 = makeAction("RndmPattern1", "Use &Random Pattern");
    m_CurrentPattern1 = makeAction("CurrentPattern1", "Use &Current Pattern");
    m_About2 = makeAction("About2", "&About...");

    m_Settings2 = makeAction("Settings2", "&Settings...");
    m_N6 = makeAction("N6", "Save Settings &As");
    m_LoadSettings2 = makeAction("LoadSettings2", "&Load Settings");
    m_GenerateList2 = makeAction("GenerateList2", "&Generate List...");
    m_SaveAs2 = makeAction("SaveAs2", "E&xit");

    for (QAction* check : {m_ShowStatusBar1,
                           m_ShowPathBar1,
                           m_Showpattern1,
                           m_TilePattern1,
                           m_GenerateWidthDots1,
                           m_RndmPattern1,
                           m_CurrentPattern1}) {
        check->setCheckable(true);
    }

    // The states at start.
    for (QAction* off : {m_Reopen1,
                         m_Save1,
                         m_SaveAs1,
                         m_SavePattern1,
                         m_Print1,
                         m_Stop1,
                         m_Pause1,
                         m_Copy1,
                         m_Paste1,
                         m_CopyPattern1,
                         m_PasteToPattern1,
                         m_RndmPattern1,
                         m_CurrentPattern1}) {
        off->setEnabled(false);
    }
    // The run state's items are only ever set through setItemEnabled (the run host).
    setItemEnabled(m_Go2, true);
    setItemEnabled(m_Stop1, false);
    setItemEnabled(m_Pause1, false);
    setItemEnabled(m_Proceed1, true);
    m_Proceed1->setVisible(false);
    for (QAction* on : {m_ShowStatusBar1, m_ShowPathBar1, m_Showpattern1, m_TilePattern1, m_RndmPattern1}) {
        on->setChecked(true);
    }
}

void TMainForm::createFileMenu() {
    m_file1 = menuBar()->addMenu("&File");
    m_file1->setObjectName("File1");
    m_file1->addActions({m_Open1, m_Reopen1, m_Save1, m_SaveAs1});
    m_file1->addSeparator();
    m_file1->addActions({m_LoadPattern1, m_SavePattern1});
    m_file1->addSeparator();
    m_file1->addAction(m_ImportDepthMap1);
    m_file1->addSeparator();
    m_file1->addActions({m_PrinterSetup1, m_Print1, m_PrintSettings1});
    m_file1->addSeparator();
    m_file1->addAction(m_Exit1);

    bind(m_Open1, &TMainForm::Open1Click);
    bind(m_Reopen1, &TMainForm::Reopen1Click);
    bind(m_Save1, &TMainForm::Save1Click);
    bind(m_SaveAs1, &TMainForm::SaveAs1Click);
    bind(m_LoadPattern1, &TMainForm::LoadPattern1Click);
    bind(m_SavePattern1, &TMainForm::SavePattern1Click);
    bind(m_ImportDepthMap1, &TMainForm::ImportDepthMap1Click);
    bind(m_PrinterSetup1, &TMainForm::PrinterSetup1Click);
    bind(m_Print1, &TMainForm::Print1Click);
    bind(m_PrintSettings1, &TMainForm::PrintSettings1Click);
    bind(m_Exit1, &TMainForm::Exit1Click);
}

void TMainForm::createGoMenu() {
    m_go1 = menuBar()->addMenu("&Go");
    m_go1->setObjectName("Go1");
    m_go1->addActions({m_Go2, m_Stop1, m_Pause1, m_Proceed1});
    m_go1->setEnabled(false);
    m_go1->menuAction()->setObjectName("Go1Item");

    bind(m_Go2, &TMainForm::Go2Click, m_go1);
    bind(m_Stop1, &TMainForm::Stop1Click, m_go1);
    bind(m_Pause1, &TMainForm::Pause1Click, m_go1);
    bind(m_Proceed1, &TMainForm::Proceed1Click, m_go1);
}

void TMainForm::createEditMenu() {
    m_edit1 = menuBar()->addMenu("&Edit");
    m_edit1->setObjectName("Edit1");
    m_edit1->addActions({m_Copy1, m_Paste1, m_CopyPattern1, m_PasteToPattern1});

    bind(m_Copy1, &TMainForm::Copy1Click);
    bind(m_Paste1, &TMainForm::Paste1Click);
    bind(m_CopyPattern1, &TMainForm::CopyPattern1Click);
    bind(m_PasteToPattern1, &TMainForm::PasteToPattern1Click);
}

void TMainForm::createOptionsMenu() {
    m_options1 = menuBar()->addMenu("&Options");
    m_options1->setObjectName("Options1");
    m_options1->addActions({m_Settings1, m_SaveSettingsAs1, m_LoadSettings1});
    m_options1->addSeparator();
    m_options1->addAction(m_GenerateList1);
    m_options1->addSeparator();
    m_options1->addActions({m_ShowStatusBar1, m_ShowPathBar1, m_Showpattern1});
    m_options1->addSeparator();
    m_options1->addActions({m_TilePattern1, m_GenerateWidthDots1});
    m_options1->addSeparator();
    m_options1->addActions({m_RndmPattern1, m_CurrentPattern1});

    bind(m_Settings1, &TMainForm::Settings1Click);
    bind(m_SaveSettingsAs1, &TMainForm::SaveSettingsAs1Click);
    bind(m_LoadSettings1, &TMainForm::LoadSettings1Click);
    bind(m_GenerateList1, &TMainForm::GenerateList1Click);
    bind(m_ShowStatusBar1, &TMainForm::ShowStatusBar1Click);
    bind(m_ShowPathBar1, &TMainForm::ShowPathBar1Click);
    bind(m_Showpattern1, &TMainForm::Showpattern1Click);
    bind(m_TilePattern1, &TMainForm::TilePattern1Click);
    bind(m_GenerateWidthDots1, &TMainForm::GenerateWidthDots1Click);
    bind(m_RndmPattern1, &TMainForm::RndmPattern1Click);
    bind(m_CurrentPattern1, &TMainForm::CurrentPattern1Click);
}

void TMainForm::createHelpMenu() {
    m_about1 = menuBar()->addMenu("&Help");
    m_about1->setObjectName("About1");
    m_about1->addAction(m_About2);
    bind(m_About2, &TMainForm::About2Click);
}

void TMainForm::createPopup1() {
    m_popupMenu1 = new QMenu(this);
    m_popupMenu1->setObjectName("PopupMenu1");
    m_popupMenu1->addActions({m_Settings2, m_N6, m_LoadSettings2});
    m_popupMenu1->addSeparator();
    m_popupMenu1->addAction(m_GenerateList2);
    m_popupMenu1->addSeparator();
    m_popupMenu1->addAction(m_SaveAs2);

    bind(m_Settings2, &TMainForm::Settings1Click);
    bind(m_N6, &TMainForm::SaveSettingsAs1Click);
    bind(m_LoadSettings2, &TMainForm::LoadSettings1Click);
    bind(m_GenerateList2, &TMainForm::GenerateList2Click);
    bind(m_SaveAs2, &TMainForm::Exit1Click);

    connect(m_scrollBox1->viewport(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        m_popupMenu1->popup(m_scrollBox1->viewport()->mapToGlobal(pos));
    });
}

void TMainForm::createSharedKeys() {
    m_pauseKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    m_pauseKey->setObjectName("PauseProceedKey");
    connect(m_pauseKey, &QShortcut::activated, this, [this] { click(m_Pause1->isVisible() ? m_Pause1 : m_Proceed1); });

    m_stopKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    m_stopKey->setObjectName("StopPrintSettingsKey");
    connect(m_stopKey, &QShortcut::activated, this, [this] {
        const bool runActive = m_go1->isEnabled() && itemEnabled(m_Stop1);
        click(runActive ? m_Stop1 : m_PrintSettings1);
    });
}

void TMainForm::bind(QAction* item, void (TMainForm::*handler)(), QMenu* gate) {
    connect(item, &QAction::triggered, this, [this, item, handler, gate] {
        if (item->isCheckable()) {
            // Undo Qt's own toggle: each handler sets its item's check mark itself.
            item->setChecked(!item->isChecked());
        }
        if (gate != nullptr && !gate->isEnabled()) {
            return;
        }
        guarded([this, handler] { (this->*handler)(); });
    });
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
    m_patternForm->attach(*m_statusBar1, *m_Showpattern1, *m_popupMenu1);
    m_settingsForm->setProgramDirectory([this] { return programDirectory(); });
}

std::string TMainForm::programDirectory() const {
    return m_dirLabel->text().toStdString();
}

std::string TMainForm::stateFilePath(std::string_view fileName) const {
    return programDirectory() + "//" + std::string(fileName);
}

namespace {
constexpr const char* kEnabledProperty = "itemEnabled";
} // namespace

bool TMainForm::itemEnabled(const QAction* item) const {
    const QVariant enabled = item->property(kEnabledProperty);
    return enabled.isValid() ? enabled.toBool() : item->isEnabled();
}

void TMainForm::setItemEnabled(QAction* item, bool enabled) {
    item->setProperty(kEnabledProperty, enabled);
    item->setEnabled(enabled);
}

void TMainForm::click(QAction* item) {
    if (item == nullptr || !itemEnabled(item)) {
        return;
    }
    item->trigger();
}

QAction* TMainForm::action(std::string_view name) const {
    return findChild<QAction*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                               Qt::FindDirectChildrenOnly);
}

// --- start-up and shut-down ---

void TMainForm::FormCreate() {
    // Qt has no application-wide hint pause; the hint helper installed by the program's entry
    // reads kHintHidePauseMs (HintPause).
}

void TMainForm::FormActivate() {
    if (m_onceOnly == 0) {
        startUp();
    }
    pasteCheck();
}

void TMainForm::startUp() {
    m_onceOnly = 1;
    m_dirLabel->setText(QDir::currentPath());
    m_services.settings.presetDotChoices();

    // The state files are opened by their bare names: the current directory is the program
    // directory at this moment.
    if (QFileInfo::exists("WinSett.kvf")) {
        if (const std::optional<state::WindowAttributes> attributes = state::LoadWindowAttributes("WinSett.kvf")) {
            applyGeometry(*this, attributes->main);
            m_ShowPathBar1->setChecked(attributes->showPathBar);
            m_ShowStatusBar1->setChecked(attributes->showStatusBar);
            m_Showpattern1->setChecked(attributes->showPattern);
            m_TilePattern1->setChecked(attributes->tilePattern);
            m_GenerateWidthDots1->setChecked(attributes->generateWidthDots);
            if (m_patternForm != nullptr) {
                applyGeometry(*m_patternForm, attributes->pattern);
            }
        }
        m_services.settingsModel.setResetAttribEnabled(true);
    }
    if (QFileInfo::exists("Settings.kvf")) {
        state::LoadSettingsFile("Settings.kvf", m_services.settingsModel);
    }
    if (QFileInfo::exists("PrintSet.kvf") && m_printSettingsForm != nullptr) {
        const state::LoadedPrintSettings loaded = state::LoadPrintSettings("PrintSet.kvf");
        const std::pair<const std::optional<std::string>*, QLineEdit*> fields[] = {
            {&loaded.x, &m_printSettingsForm->xEdit()},
            {&loaded.y, &m_printSettingsForm->yEdit()},
            {&loaded.widthRatio, &m_printSettingsForm->wRatioEdit()},
            {&loaded.heightRatio, &m_printSettingsForm->hRatioEdit()},
        };
        for (const auto& [word, edit] : fields) {
            if (word->has_value()) {
                edit->setText(QString::fromStdString(**word));
            }
        }
    }
    if (m_Showpattern1->isChecked() && m_patternForm != nullptr) {
        m_patternForm->show();
    }
    if (!m_ShowPathBar1->isChecked()) {
        m_statusBar2->hide();
    }
    if (!m_ShowStatusBar1->isChecked()) {
        m_statusBar1->hide();
    }
    m_services.settingsModel.setSaveEnabled(false);
    // From now on only the image commands size Panel1.
    const QSize panelSize = m_panel1->size();
    m_scrollBox1->setWidgetResizable(false);
    m_panel1->resize(panelSize);
    activateWindow();
    setFocus();
}

void TMainForm::pasteCheck() {
    const bool bitmap = m_services.clipboard.hasBitmap();
    m_Paste1->setEnabled(bitmap);
    m_PasteToPattern1->setEnabled(bitmap);
}

void TMainForm::Exit1Click() {
    if (m_exiting) {
        return;
    }
    m_exiting = true;
    click(m_Stop1);
    if (m_services.settings.flag(engine::Flag::SaveWindowAttributes)) {
        writeWindowAttributes();
    }
    m_terminated = true;
    // Ends the event loop once the current event is handled; a run stopped above returns first.
    if (m_terminate) {
        m_terminate();
    } else {
        QCoreApplication::exit(0);
    }
}

void TMainForm::writeWindowAttributes() {
    state::WindowAttributes attributes;
    attributes.main = storedGeometry(*this);
    attributes.showPathBar = m_ShowPathBar1->isChecked();
    attributes.showStatusBar = m_ShowStatusBar1->isChecked();
    attributes.showPattern = m_Showpattern1->isChecked();
    attributes.tilePattern = m_TilePattern1->isChecked();
    attributes.generateWidthDots = m_GenerateWidthDots1->isChecked();
    if (m_patternForm != nullptr) {
        attributes.pattern = storedGeometry(*m_patternForm);
    }
    // A failure is not reported: the program ends all the same.
    state::WriteWindowAttributes(stateFilePath("WinSett.kvf"), attributes);
}

void TMainForm::FormClose() {
    click(m_Exit1);
}

bool TMainForm::event(QEvent* event) {
    if (event->type() == QEvent::Show && m_onceOnly == 0) {
        // Without a window manager a shown window may never be activated; the first showing
        // counts as the first activation then. The start-up sequence runs once either way.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_onceOnly == 0) {
                    guarded([this] { FormActivate(); });
                }
            },
            Qt::QueuedConnection);
    }
    if (event->type() == QEvent::WindowActivate) {
        // Coming back from another program is no activation of this window; the first one is.
        if (m_onceOnly == 0 || !m_leftProgram) {
            guarded([this] { FormActivate(); });
        }
        m_leftProgram = false;
    }
    return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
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
