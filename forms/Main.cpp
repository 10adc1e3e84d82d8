/*
 * Builds the main window and routes what reaches it. The constructor makes the widgets, places the
 * window, then creates the menu, the run host over menu, picture and status bar, and the run
 * control over that host; FormCreate comes last, when all of these exist. attachWindows later
 * connects the windows created after this one. A chosen menu item passes through choose, which
 * checks that it can be chosen and runs its handler in the error guard; mouse moves over the
 * window's surfaces reach their handlers through eventFilter and the same guard. Most other
 * methods hand out members or forward to the menu.
 */
#include "forms/Main.h"

#include "forms/About.h"
#include "forms/Activation.h"
#include "forms/ContextMenu.h"
#include "forms/Generate.h"
#include "forms/MainPrivate.h"
#include "forms/OuterBounds.h"
#include "forms/Pattern.h"
#include "forms/PictureControl.h"
#include "forms/PictureFilters.h"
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
#include <QVBoxLayout>

namespace tessellon::forms {

namespace {

// Descriptions and patterns alternate between the bars, so this text makes two entries. The
// dialogs that save and load settings share it.
constexpr const char* kSettingsFilter = "OXL Settings (*.oxl)|*.oxl|All Files (*.*)|*.*";

// Open and Load Pattern differ only in name and title, so both list the same picture kinds in the
// same order.
platform::FileDialog pictureOpenDialog(const char* name, const char* title) {
    platform::FileDialog dialog;
    dialog.name = name;
    dialog.title = title;
    dialog.kind = platform::FileDialogKind::Open;
    dialog.filter = pictureOpenFilter().text();
    dialog.defaultExtension = "bmp";
    dialog.preview = true;
    return dialog;
}

// Leaves the title and the preview at their defaults; the Private constructor turns the preview on
// for SaveDialog1 afterwards.
platform::FileDialog
fileDialog(const char* name, platform::FileDialogKind kind, const std::string& filter, const char* extension) {
    platform::FileDialog dialog;
    dialog.name = name;
    dialog.kind = kind;
    dialog.filter = filter;
    dialog.defaultExtension = extension;
    // Only a save can replace a file, so a dialog of the Open kind is made without the prompt.
    dialog.overwritePrompt = kind == platform::FileDialogKind::Save;
    return dialog;
}

// The bounds of a first start: the design size, made wider where the status bar needs more to
// show its texts whole in the desktop's font (the design was made for a smaller one), centred on
// the screen by the outer size.
QRect startBounds(int statusBarWidth) {
    // Room for the window manager's side borders, which are not known before the window is framed.
    constexpr int kFrameAllowance = 10;
    // A status bar 600 wide gives max(574, 610) = 610; one 500 wide leaves the design width of
    // 574.
    QRect bounds(0, 0, std::max(TMainForm::kDesignWidth, statusBarWidth + kFrameAllowance), TMainForm::kDesignHeight);
    // Without a primary screen the bounds stay at 0, 0 and the width is not limited.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        // The width is cut to the desktop's, but never below the design width: 1200 becomes 1024
        // on a desktop 1024 wide, while on one 500 wide it stays 574 and centring puts the left
        // edge 37 pixels outside. The height is not limited. Adding desktop.x() and desktop.y()
        // matters where the primary screen does not begin at 0, 0.
        bounds.setWidth(std::min(bounds.width(), std::max(TMainForm::kDesignWidth, desktop.width())));
        bounds.moveTopLeft(QPoint(desktop.x() + (desktop.width() - bounds.width()) / 2,
                                  desktop.y() + (desktop.height() - bounds.height()) / 2));
    }
    return bounds;
}

} // namespace

TMainForm::Private::Private(const Services& services)
    : services(services), openDialog1(pictureOpenDialog("OpenDialog1", "Open")),
      openDialog2(pictureOpenDialog("OpenDialog2", "Load Pattern")),
      saveDialog1(fileDialog("SaveDialog1", platform::FileDialogKind::Save, pictureSaveFilter().text(), "bmp")),
      saveSettingsDialog(fileDialog("SaveSettingsDialog", platform::FileDialogKind::Save, kSettingsFilter, "oxl")),
      loadSettingsDialog(fileDialog("LoadSettingsDialog", platform::FileDialogKind::Open, kSettingsFilter, "oxl")) {
    saveDialog1.preview = true;
}

TMainForm::TMainForm(const Services& services, QWidget* parent)
    : QMainWindow(parent), d(std::make_unique<Private>(services)) {
    setObjectName("MainForm");
    setWindowTitle(QString::fromUtf8(kCaption.data(), static_cast<qsizetype>(kCaption.size())));

    // Must come first: the bounds below ask the status bar for its width, and the run host is
    // given the image and the bar by reference.
    createWidgets();
    setOuterBounds(*this, startBounds(d->statusBar1->wholeWidth()));
    d->menu =
        std::make_unique<MainMenu>(*this, [this](QAction* item, MainMenu::Handler handler) { choose(item, handler); });
    d->runHost = std::make_unique<MainRunHost>(*d->menu, *d->image1, *d->statusBar1);
    d->run = std::make_unique<engine::RunControl>(*d->runHost, services.settings, services.clock);
    // popupMenu1() reads d->menu, so this has to follow the menu's creation.
    new ContextMenu(*this, *d->scrollBox1, popupMenu1());
    d->activation = new Activation(*this, [this] { guarded([this] { FormActivate(); }); });
    // Paste follows the clipboard as soon as it changes, whichever program changed it, and not
    // only at the next mouse move or activation.
    d->services.clipboard.setChangeListener([this] { guarded([this] { pasteCheck(); }); });

    FormCreate();
}

TMainForm::~TMainForm() {
    // The listener captures this window, while the clipboard comes from the services passed in and
    // can outlive it. Left in place, the next clipboard change would call into a destroyed window.
    d->services.clipboard.setChangeListener({});
}

void TMainForm::createWidgets() {
    auto* central = new QWidget(this);
    central->setObjectName("ClientArea");
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    d->scrollBox1 = new QScrollArea(central);
    d->scrollBox1->setObjectName("ScrollBox1");
    d->scrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Panel1 fills the scroll box until the first picture sizes it (showInImage1): an empty
    // panel leaves nothing to scroll, however the window's size changes before then.
    d->scrollBox1->setWidgetResizable(true);
    // Made without a parent: setWidget() below hands the panel to the scroll area, which owns it
    // from then on.
    d->panel1 = new BevelPanel;
    d->panel1->setObjectName("Panel1");
    d->image1 = new PictureControl(d->panel1);
    d->image1->setObjectName("Image1");
    d->image1->setAutoSize(true);
    d->image1->move(BevelPanel::kBorder, BevelPanel::kBorder);
    // Shares its position in Panel1 with Image1, so it has to be hidden once Image1 has a picture
    // to show; enableAsPasted() does that for a pasted one.
    d->image2 = new PictureControl(d->panel1);
    d->image2->setObjectName("Image2");
    d->image2->setAutoSize(true);
    d->image2->setPicture(titlePicture());
    d->image2->move(BevelPanel::kBorder, BevelPanel::kBorder);
    // The start-up picture is all there is to scroll until a picture comes.
    d->panel1->setMinimumSize(d->image2->size() + QSize(2 * BevelPanel::kBorder, 2 * BevelPanel::kBorder));
    d->scrollBox1->setWidget(d->panel1);
    // The stretch of 1 gives the scroll box all the height the two bars leave, so resizing the
    // window resizes the picture area and not the bars.
    layout->addWidget(d->scrollBox1, 1);

    // Bottom-aligned bars: the status bar at the bottom edge, the path bar directly above it.
    d->statusBar2 = new StatusPanels({0}, false, central);
    d->statusBar2->setObjectName("StatusBar2");
    layout->addWidget(d->statusBar2);
    d->statusBar1 = new StatusPanels({78, 205, 195, 50}, true, central);
    d->statusBar1->setObjectName("StatusBar1");
    // The texts for pictures and patterns up to 99,999 pixels.
    d->statusBar1->setWidestText(0, "100% Complete");
    d->statusBar1->setWidestText(1, "Pattern Width: 99999, Pattern Height: 99999");
    d->statusBar1->setWidestText(2, "Image Width: 99999, Image Height: 99999");
    d->statusBar1->setWidestText(3, "X: 99999, Y: 99999");
    layout->addWidget(d->statusBar1);

    d->dirLabel = new QLabel("Directory", central);
    d->dirLabel->setObjectName("DirLabel");
    d->dirLabel->hide();

    // The surfaces whose mouse moves re-check the paste commands.
    for (QWidget* surface : std::initializer_list<QWidget*>{
             this, central, d->scrollBox1->viewport(), d->panel1, d->image1, d->image2, d->statusBar1, d->statusBar2}) {
        // Without tracking, Qt reports mouse moves only while a button is held, and the filter
        // would miss plain movement.
        surface->setMouseTracking(true);
        surface->installEventFilter(this);
    }
}

// The callback given to the menu ends here.
void TMainForm::choose(QAction* item, void (TMainForm::*handler)()) {
    // An item that was checked arrives unchecked and is set back to checked. This comes before the
    // canChoose() test, so a refused choice leaves the mark as it was too.
    if (item->isCheckable()) {
        // Qt has already toggled the check mark; each handler sets its item's mark itself.
        item->setChecked(!item->isChecked());
    }
    if (canChoose(item)) {
        guarded([this, handler] { (this->*handler)(); });
    }
}

// Anything Qt calls back has to go through here when it can throw: Qt does not support exceptions
// that leave a slot or an event filter.
void TMainForm::guarded(const std::function<void()>& handler) {
    platform::runGuarded(d->services.dialogs, handler);
}

// Keeps only the addresses, so the windows must stay alive for as long as this one uses them. The
// run host and the activation watcher were made before the pattern window existed and learn of it
// here.
void TMainForm::attachWindows(const Windows& windows) {
    d->aboutForm = &windows.about;
    d->settingsForm = &windows.settings;
    d->patternForm = &windows.pattern;
    d->printSettingsForm = &windows.printSettings;
    d->generateListForm = &windows.generateList;
    d->runHost->attachPatternWindow(*d->patternForm);
    d->patternForm->attach(*d->statusBar1, *d->items().showPatternWindow, popupMenu1(), [this](QKeyCombination key) {
        return menuKey(key);
    });
    d->activation->watchPatternWindow(*d->patternForm, [this] { d->patternForm->FormActivate(); });
    // The depth page says when its depths do not apply to the picture in the window.
    connect(this, &TMainForm::fullDepthChanged, d->settingsForm, &TSettingsForm::showFullDepthNote);
    // The signal reports changes only, so the note's first state is set by hand.
    d->settingsForm->showFullDepthNote(inFullDepth());
}

bool TMainForm::itemEnabled(const QAction* item) const {
    return d->menu->itemEnabled(item);
}

bool TMainForm::canChoose(const QAction* item) const {
    return d->menu->canChoose(item);
}

void TMainForm::setItemEnabled(QAction* item, bool enabled) {
    d->menu->setItemEnabled(item, enabled);
}

void TMainForm::setMenuEnabled(QMenu& which, bool enabled) {
    d->menu->setMenuEnabled(which, enabled);
}

void TMainForm::click(QAction* item) {
    d->menu->click(item);
}

QAction* TMainForm::action(std::string_view name) const {
    return d->menu->action(name);
}

bool TMainForm::menuKey(QKeyCombination key) {
    return d->menu->menuKey(key);
}

bool TMainForm::hasStartedUp() const {
    return d->hasStartedUp;
}

bool TMainForm::terminated() const {
    return d->terminated;
}

void TMainForm::setTerminate(std::function<void()> terminate) {
    d->terminate = std::move(terminate);
}

PictureControl& TMainForm::image1() {
    return *d->image1;
}
PictureControl& TMainForm::image2() {
    return *d->image2;
}
StatusPanels& TMainForm::statusBar1() {
    return *d->statusBar1;
}
StatusPanels& TMainForm::statusBar2() {
    return *d->statusBar2;
}
BevelPanel& TMainForm::panel1() {
    return *d->panel1;
}
QScrollArea& TMainForm::scrollBox1() {
    return *d->scrollBox1;
}
QMenu& TMainForm::popupMenu1() {
    return d->menu->menu(MainMenu::Menu::Popup);
}
QMenu& TMainForm::goMenu() {
    return d->menu->menu(MainMenu::Menu::Go);
}
Activation& TMainForm::activation() {
    return *d->activation;
}

platform::FileDialog& TMainForm::openDialog1() {
    return d->openDialog1;
}
platform::FileDialog& TMainForm::openDialog2() {
    return d->openDialog2;
}
platform::FileDialog& TMainForm::saveDialog1() {
    return d->saveDialog1;
}
platform::FileDialog& TMainForm::saveSettingsDialog() {
    return d->saveSettingsDialog;
}
platform::FileDialog& TMainForm::loadSettingsDialog() {
    return d->loadSettingsDialog;
}
platform::FileDialog& TMainForm::importDialog1() {
    return d->importDialog1;
}
// Returns a reference to the live choices: a caller that needs them unchanged across a later
// import must take a copy.
const state::DepthMapChoices& TMainForm::importChoices() const {
    return d->importChoices;
}
const std::string& TMainForm::saveAsFileName() const {
    return d->saveAsFileName;
}

// Sees the events of the surfaces registered in createWidgets() before they do. Image1 alone needs
// the position, converted to a picture pixel; a move over any other surface, Image2 included,
// counts as one over the panel.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        if (watched == d->image1) {
            const QPoint pos = PictureControl::pixelAt(static_cast<QMouseEvent*>(event)->position());
            guarded([this, pos] { Image1MouseMove(pos.x(), pos.y()); });
        } else {
            guarded([this] { Panel1MouseMove(); });
        }
        // Consumes the move. Passed on, it could travel from a child to its parent, which has this
        // filter as well, and one movement would be handled twice.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tessellon::forms
