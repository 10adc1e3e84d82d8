#include "forms/Generate.h"

#include "engine/Error.h"
#include "engine/OutputNames.h"
#include "forms/GeneratePrivate.h"
#include "forms/OuterBounds.h"
#include "forms/PathLabel.h"
#include "forms/PictureFilters.h"
#include "forms/SpinEdit.h"
#include "platform/desktop/ErrorGuard.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon::forms {

using namespace generate;

namespace {

// The counter example shown as the start counter's hint: "Ex: Filename000.bmp".
constexpr const char* kExampleName = "Ex: Filename";

// A character that cannot stand in one line of the list: a control character (line breaks among
// them), a line or paragraph separator, or one of the two characters the text document uses to
// mark frames.
bool breaksListLine(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
           c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

// Why a selected file cannot become a line of the list, or nullopt. Each line of the list is one
// file, so a name that would break into several lines (or hide its line end) is refused.
std::optional<std::string> listEntryProblem(const QString& name) {
    if (static_cast<std::size_t>(name.size()) > engine::kMaxBatchNameLength) {
        return "A file name is longer than " + std::to_string(engine::kMaxBatchNameLength) +
               " characters, so no file was added to the list: " + shownName(name);
    }
    if (std::any_of(name.begin(), name.end(), breaksListLine)) {
        return "A file name holds a line break or another control character, so no file was added to the list: " +
               shownName(name);
    }
    return std::nullopt;
}

// "Generating List - P% Complete    [Rendering Image: i]", P counting the files finished before
// this one, truncated.
QString progressCaption(std::int64_t index, std::int64_t count) {
    const auto percent = static_cast<std::int64_t>(static_cast<double>(index) / static_cast<double>(count) * 100.0);
    return QStringLiteral("Generating List - %1% Complete    [Rendering Image: %2]").arg(percent).arg(index + 1);
}

// The start counter: Qt's integer spin box, whose typing, cursor and display it keeps, under the
// counter's rule (engine::kStartCounterRule); the window follows its text keystroke by keystroke.
class CountSpinEdit : public QSpinBox {
  public:
    using QSpinBox::QSpinBox;
    QLineEdit* typing() const { return lineEdit(); }
};

} // namespace

namespace generate {

// A name of thousands of characters would fill the screen.
std::string shownName(const QString& name) {
    constexpr qsizetype kShown = 80;
    QString shown = name.size() > kShown ? name.left(kShown) + QStringLiteral("...") : name;
    for (QChar& c : shown) {
        if (breaksListLine(c)) {
            c = QLatin1Char('?');
        }
    }
    return utf8(shown);
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* caption) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(name);
    return label;
}

} // namespace generate

TGenerateListForm::TGenerateListForm(const Services& services, BatchTarget& target, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services), m_target(target) {
    setObjectName("GenerateListForm");
    setWindowTitle(kCaption);
    resize(startWidth(), kDesignHeight);

    m_openPictureDialog1.name = "OpenPictureDialog1";
    m_openPictureDialog1.kind = platform::FileDialogKind::OpenMultiple;
    m_openPictureDialog1.filter = batchAddFilter().text();
    m_openPictureDialog1.defaultExtension = "bmp";
    m_openPictureDialog1.preview = true;

    m_saveDialog1.name = "SaveDialog1";
    m_saveDialog1.kind = platform::FileDialogKind::Save;
    m_saveDialog1.filter = batchPrefixFilter().text();
    m_saveDialog1.overwritePrompt = true;

    createControls();
}

void TGenerateListForm::createControls() {
    auto* layout = new QVBoxLayout(this);

    m_listMemo = new QPlainTextEdit(this);
    m_listMemo->setObjectName("ListMemo");
    m_listMemo->setReadOnly(true);
    m_listMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_listMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_listMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_listMemo, 1);

    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    grid->setColumnStretch(2, 1);

    m_addFilesBtn = makeButton(this, "AddFilesBtn", "&Add File(s)...");
    m_clearBtn = makeButton(this, "ClearBtn", "Clear &List");
    m_clearBtn->setEnabled(false);
    auto* total = new QHBoxLayout;
    total->addStretch(1);
    total->addWidget(makeLabel(this, "Label1", "Total files:"));
    m_countLbl = makeLabel(this, "CountLbl", "0");
    total->addWidget(m_countLbl);
    grid->addWidget(m_addFilesBtn, 0, 0);
    grid->addWidget(m_clearBtn, 0, 1);
    grid->addLayout(total, 0, 2, 1, 2);

    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(makeLabel(this, "Label2", "Status:"));
    m_statusLbl = new PathLabel(QStringLiteral("0 files added"), this);
    m_statusLbl->setObjectName("StatusLbl");
    // The width of the row and a fixed height, whatever its text: a new status text then repaints
    // the line without laying out the window, and a long one is fitted to the line (PathLabel).
    m_statusLbl->setFixedHeight(m_statusLbl->sizeHint().height());
    m_statusLbl->setMinimumWidth(kStatusWidth);
    m_statusLbl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_statusLbl->setMouseTracking(true);
    m_statusLbl->installEventFilter(this);
    m_statusLbl->hide();
    statusRow->addWidget(m_statusLbl, 1);
    grid->addLayout(statusRow, 1, 0, 1, 4);

    m_counterLabel = makeLabel(this, "Label3", "&Start counter at:");
    auto* countEdit = new CountSpinEdit(this);
    m_countEdit = countEdit;
    m_countEdit->setObjectName("CountEdit");
    followRule(*m_countEdit, engine::kStartCounterRule);
    m_countEdit->setValue(0);
    m_countEdit->setToolTip(QStringLiteral("Ex: Filename000.bmp"));
    wheelOnlyWithFocus(*m_countEdit);
    m_counterLabel->setBuddy(m_countEdit);
    grid->addWidget(m_counterLabel, 2, 0);
    grid->addWidget(m_countEdit, 2, 1);

    m_filePrefixBtn = makeButton(this, "FilePrefixBtn", "&File Prefix...");
    m_destinationEdit = new QLineEdit(this);
    m_destinationEdit->setObjectName("DestinationEdit");
    m_extensionLabel = makeLabel(this, "Label4", ".&bmp");
    m_extensionLabel->setBuddy(m_destinationEdit);
    grid->addWidget(m_filePrefixBtn, 3, 0);
    grid->addWidget(m_destinationEdit, 3, 1, 1, 2);
    grid->addWidget(m_extensionLabel, 3, 3);
    // An animation's controls, in the places of the counter's and the prefix's.
    createAnimationControls(*grid);

    // Generate and Stop share one place; only one of them is ever shown.
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    m_overwriteBox = new QCheckBox(QStringLiteral("&Overwrite existing files"), this);
    m_overwriteBox->setObjectName("OverwriteBox");
    buttons->addWidget(m_overwriteBox);
    m_fullDepthCheck = new QCheckBox(QStringLiteral("Greyscale &depth maps in full depth"), this);
    m_fullDepthCheck->setObjectName("FullDepthCheck");
    m_fullDepthCheck->setToolTip(QStringLiteral(
        "Each file is read as a greyscale depth map and rendered in full depth, every grey a depth of its own, "
        "with the choices of File > Import Depth Map (near depth, oversampling, cross-eyed viewing, which end "
        "is near). The main window's path bar marks each map with [full depth]."));
    m_animationCheck = new QCheckBox(QStringLiteral("A&nimation"), this);
    m_animationCheck->setObjectName("AnimationCheck");
    m_animationCheck->setToolTip(QStringLiteral(
        "The files of the list, in its order, are the frames of one animation (a video added to the list gives "
        "all its frames), written into one file: an animated GIF, an MP4, a WebM or an MKV video."));
    // On a line of their own above the buttons: the line of the buttons has no room left.
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_fullDepthCheck);
    checks->addSpacing(12);
    checks->addWidget(m_animationCheck);
    checks->addStretch(1);
    grid->addLayout(checks, 4, 0, 1, 4);
    buttons->addStretch(1);
    auto* runPlace = new QGridLayout;
    m_generateBtn = makeButton(this, "GenerateBtn", "&Generate");
    m_generateBtn->setEnabled(false);
    m_stopBtn = makeButton(this, "StopBtn", "&Stop");
    m_stopBtn->setEnabled(false);
    m_stopBtn->hide();
    runPlace->addWidget(m_generateBtn, 0, 0);
    runPlace->addWidget(m_stopBtn, 0, 0);
    buttons->addLayout(runPlace);
    m_closeBtn = makeButton(this, "CloseBtn", "&Close");
    buttons->addWidget(m_closeBtn);

    m_bufferLbl = makeLabel(this, "BufferLbl", "BufferLbl");
    m_bufferLbl->hide();

    setListBackground(false);
    QWidget* const tabOrder[] = {m_addFilesBtn,
                                 m_clearBtn,
                                 m_countEdit,
                                 m_frameRateEdit,
                                 m_coherentDotsBtn,
                                 m_freshDotsBtn,
                                 m_filePrefixBtn,
                                 m_destinationEdit,
                                 m_animationFileBtn,
                                 m_animationFileEdit,
                                 m_fullDepthCheck,
                                 m_animationCheck,
                                 m_overwriteBox,
                                 m_generateBtn,
                                 m_stopBtn,
                                 m_closeBtn,
                                 m_listMemo};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }

    connect(m_addFilesBtn, &QPushButton::clicked, this, [this] { guarded(&TGenerateListForm::AddFilesBtnClick); });
    connect(m_clearBtn, &QPushButton::clicked, this, [this] { guarded(&TGenerateListForm::ClearBtnClick); });
    connect(m_closeBtn, &QPushButton::clicked, this, [this] { guarded(&TGenerateListForm::CloseBtnClick); });
    connect(m_filePrefixBtn, &QPushButton::clicked, this, [this] { guarded(&TGenerateListForm::FilePrefixBtnClick); });
    connect(m_generateBtn, &QPushButton::clicked, this, [this] { guarded(&TGenerateListForm::GenerateBtnClick); });
    connect(m_stopBtn, &QPushButton::clicked, this, [this] { guarded(&TGenerateListForm::StopBtnClick); });
    connect(m_fullDepthCheck, &QCheckBox::clicked, this, [this] { guarded(&TGenerateListForm::FullDepthCheckClick); });
    connect(m_animationCheck, &QCheckBox::clicked, this, [this] { guarded(&TGenerateListForm::AnimationCheckClick); });
    connect(m_animationFileBtn, &QPushButton::clicked, this, [this] {
        guarded(&TGenerateListForm::AnimationFileBtnClick);
    });
    connect(m_animationFileEdit, &QLineEdit::textChanged, this, [this] {
        guarded(&TGenerateListForm::AnimationFileEditChange);
    });
    connect(m_destinationEdit, &QLineEdit::textChanged, this, [this] {
        guarded(&TGenerateListForm::DestinationEditChange);
    });
    connect(m_overwriteBox, &QCheckBox::toggled, this, [this](bool checked) { m_batch.setOverwrite(checked); });
    // The list and its count show the model's, whoever changed them.
    m_batch.subscribe([this](const engine::BatchModel::Change& change) {
        if (change.kind == engine::BatchModel::Change::Kind::List) {
            showList();
        }
    });
    // Every change of the text: the spin box tells of new values, set or typed; its line edit
    // of typed texts that are no number (yet), which the spin box keeps to itself.
    connect(m_countEdit, &QSpinBox::textChanged, this, [this] { guarded(&TGenerateListForm::CountEditChange); });
    connect(
        countEdit->typing(), &QLineEdit::textChanged, this, [this] { guarded(&TGenerateListForm::CountEditChange); });

    // Set after the connection: a default prefix longer than the hint length gets its hint.
    m_destinationEdit->setText(QString::fromStdString(defaultPrefix()));
    m_animationFileEdit->setText(decodePath(defaultAnimationFile()));
    showOutputKind();
}

// The window's dialogs and message boxes, its error boxes included, belong to it: they stay in
// front of it, and it stays in front of the main window.
void TGenerateListForm::guarded(void (TGenerateListForm::*handler)()) {
    platform::runGuarded(
        m_services.dialogs, [this, handler] { (this->*handler)(); }, this);
}

void TGenerateListForm::showMessage(const std::string& text) {
    m_services.dialogs.showMessage(text, this);
}

int TGenerateListForm::startWidth() {
    // The progress caption of a list of up to 9999 files, at its widest, and an animation's.
    return std::max(
        {kDesignWidth, captionWidth(progressCaption(9998, 9999)), captionWidth(animationCaption(98.5, 100, 99999))});
}

std::string TGenerateListForm::defaultPrefix() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) {
        pictures = QDir::homePath();
    }
    return encodePath(pictures + QStringLiteral("/3DImages/3DImage"));
}

std::optional<std::string> TGenerateListForm::prefixProblem(const QString& prefix) {
    if (static_cast<std::size_t>(prefix.size()) > engine::kMaxPrefixLength) {
        return "The file prefix is longer than " + std::to_string(engine::kMaxPrefixLength) + " characters.";
    }
    // A name without a folder, or relative to one, would land in whatever the current folder
    // happens to be.
    if (prefix.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    const char* problem = prefix.contains(QLatin1Char('/')) ? "is not a full path" : "names no folder";
    return "The file prefix \"" + shownName(prefix) + "\" " + problem +
           ". Give the full path of the files, such as \"" + utf8(decodePath(defaultPrefix())) + "\".";
}

void TGenerateListForm::showList() {
    if (m_batch.count() < m_shownLines) {
        m_listMemo->clear();
        m_shownLines = 0;
    }
    if (m_shownLines < m_batch.count()) {
        // The new entries in one go, a line each: a paragraph per append costs a layout per line.
        QStringList lines;
        for (; m_shownLines < m_batch.count(); ++m_shownLines) {
            lines << decodePath(m_batch.files()[static_cast<std::size_t>(m_shownLines)]);
        }
        m_listMemo->appendPlainText(lines.join(QLatin1Char('\n')));
    }
    m_countLbl->setText(QString::number(m_batch.count()));
}

void TGenerateListForm::setListBackground(bool loaded) {
    QPalette palette = m_listMemo->palette();
    palette.setColor(QPalette::Base, QWidget::palette().color(loaded ? QPalette::Base : QPalette::Button));
    m_listMemo->setPalette(palette);
}

void TGenerateListForm::setCounterEnabled(bool enabled) {
    m_countEdit->setEnabled(enabled);
    // Its label goes with it: "&Start counter at:" and "&Stop" share Alt+S, which must reach
    // Stop while a batch runs.
    m_counterLabel->setEnabled(enabled);
}

bool TGenerateListForm::focusLeftWith(std::initializer_list<const QWidget*> leaving) const {
    const QWidget* focus = focusWidget();
    if (focus == nullptr || focus == this || !focus->isEnabled()) {
        return true;
    }
    for (const QWidget* control : leaving) {
        if (focus == control || control->isAncestorOf(focus)) {
            return true;
        }
    }
    return false;
}

// --- handlers ---

bool TGenerateListForm::showDialog(platform::FileDialog& dialog) {
    return m_services.dialogs.execute(dialog, this);
}

void TGenerateListForm::AddFilesBtnClick() {
    if (!showDialog(m_openPictureDialog1) || m_openPictureDialog1.fileNames.empty()) {
        return;
    }
    QStringList names;
    for (const std::string& file : m_openPictureDialog1.fileNames) {
        names << decodePath(file);
        if (const std::optional<std::string> problem = listEntryProblem(names.back())) {
            showMessage(*problem);
            return;
        }
    }
    m_statusLbl->show();
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) {
        files.push_back(encodePath(name));
    }
    m_batch.add(std::move(files));
    const auto added = names.size();
    m_statusLbl->setPlainText(added == 1 ? QStringLiteral("1 file added to list.")
                                         : QStringLiteral("%1 files added to list.").arg(added));
    m_generateBtn->setEnabled(true);
    m_clearBtn->setEnabled(true);
    setListBackground(true);

    videosAdded(names);
}

void TGenerateListForm::ClearBtnClick() {
    m_batch.clear(); // the list and its count show it
    m_generateBtn->setEnabled(false);
    m_clearBtn->setEnabled(false);
    m_statusLbl->setPlainText(QStringLiteral("List cleared."));
    setListBackground(false);
}

void TGenerateListForm::CloseBtnClick() {
    // A batch under way goes on while the window is hidden.
    hide();
}

void TGenerateListForm::FilePrefixBtnClick() {
    if (!showDialog(m_saveDialog1)) {
        return;
    }
    // Exactly as returned: no extension is added or taken away.
    m_destinationEdit->setText(decodePath(m_saveDialog1.fileName));
}

void TGenerateListForm::FullDepthCheckClick() {
    // Greyscale depth maps come mostly as PNG files, depth pictures as bitmaps: Add File(s) shows
    // the kind the list now takes (either dialog entry still lists only its own kind).
    m_openPictureDialog1.filterIndex = batchAddFilter().entryOf(
        m_fullDepthCheck->isChecked() ? platform::PictureFormat::Png : platform::PictureFormat::Bmp);
}

void TGenerateListForm::DestinationEditChange() {
    const QString text = m_destinationEdit->text();
    m_batch.setPrefix(encodePath(text));
    m_destinationEdit->setToolTip(text.size() > kDestinationHintLength ? text : QString());
}

void TGenerateListForm::StatusLblMouseMove() {
    const QString text = m_statusLbl->text();
    const bool hinted = text.size() > kStatusHintLength || !m_statusLbl->shownWhole();
    m_statusLbl->setToolTip(hinted ? text : QString());
}

void TGenerateListForm::CountEditChange() {
    // The spin value rule: a text that is no whole number (an emptied field, a lone sign) reads
    // as 0 and becomes "0" at once. A sign just typed stays before it, and the 0 is selected, so
    // the next keystroke replaces it: typing 5 into an emptied field gives 5, and typing
    // -2147483648 gives -2147483648. A sign left alone by deleting the 0 after it goes as well.
    const QString typed = m_countEdit->cleanText();
    const engine::SpinRule::Read read = engine::kStartCounterRule.read(typed.toStdString());
    if (read.replacement) {
        const QString digits = QString::fromStdString(*read.replacement);
        const bool loneSign = typed == QLatin1String("-") || typed == QLatin1String("+");
        const QString sign = loneSign && m_counterText != typed + digits ? typed : QString();
        QLineEdit& line = *static_cast<CountSpinEdit*>(m_countEdit)->typing();
        m_counterText = sign + digits;
        line.setText(m_counterText);
        line.setSelection(static_cast<int>(sign.size()), static_cast<int>(digits.size()));
    }
    m_counterText = m_countEdit->cleanText();
    m_batch.setStart(read.value);
    m_countEdit->setToolTip(QString::fromStdString(m_batch.nameFor(kExampleName, read.value)));
}

void TGenerateListForm::GenerateBtnClick() {
    // However the batch ends (the end of the list, a stop, an error), the caption is the
    // window's own again.
    struct Caption {
        QWidget& window;
        ~Caption() { window.setWindowTitle(kCaption); }
    } restoreCaption{*this};
    // A batch renders every file of the list one way: the checks stay as they were, out of reach.
    const bool fullDepth = m_fullDepthCheck->isChecked();
    const bool animation = m_animationCheck->isChecked();
    const std::string animationFile = encodePath(m_animationFileEdit->text());
    if (animation) {
        setWindowTitle(QStringLiteral("Generating Animation - 0% Complete"));
        if (!animationCanStart(animationFile, fullDepth)) {
            setWindowTitle(kCaption);
            return;
        }
    } else {
        setWindowTitle(QStringLiteral("Generating List - 0% Complete"));
        // The folder is checked once, here; the prefix itself is read again for every save.
        if (const std::optional<std::string> problem = prefixProblem(m_destinationEdit->text())) {
            showMessage(*problem);
            setWindowTitle(kCaption);
            return;
        }
        const auto& files = m_batch.files();
        if (std::any_of(
                files.begin(), files.end(), [](const std::string& f) { return platform::isVideoFileName(f); })) {
            showMessage("The list holds a video, whose frames make an animation: tick Animation to render it.");
            setWindowTitle(kCaption);
            return;
        }
        if (!m_target.runCanStart()) {
            showMessage(kRunInProgress);
            setWindowTitle(kCaption);
            return;
        }
        if (const std::optional<std::string> folder = engine::BatchModel::folderNotMade(m_batch.prefix())) {
            showMessage("Cannot create " + utf8(decodePath(*folder)));
            setWindowTitle(kCaption);
            return;
        }
    }

    // The batch's frames carry the dots from one to the next when it is an animation; seeded by the
    // clock, as the random pattern is (tessellon-render --animate --seed takes the same seed for
    // both, and gives the same frames).
    if (animation) {
        const engine::DotMode dots = coherentDots() ? engine::DotMode::Coherent : engine::DotMode::Fresh;
        m_batch.setAnimation(engine::AnimationOptions{m_services.clock(), dots});
    } else {
        m_batch.setAnimation(std::nullopt);
    }
    m_batch.startFrames();
    setState(BatchState::Running);
    try {
        if (animation) {
            renderAnimation(animationFile, fullDepth);
        } else {
            renderList(fullDepth);
        }
    } catch (...) {
        setState(BatchState::Failed);
        throw;
    }
    setWindowTitle(kCaption);
    setState(BatchState::Idle);
}

void TGenerateListForm::renderList(bool fullDepth) {
    m_target.prepareForBatch();
    // The frames, in order; the list, the counter and the prefix's folder stay as they are while
    // the batch runs, since their controls are out of reach.
    const std::int64_t count = m_batch.count();
    for (std::int64_t i = 0; i < count; ++i) {
        setWindowTitle(progressCaption(i, count));
        QCoreApplication::processEvents();
        if (stopSeen()) {
            setWindowTitle(kCaption);
            m_statusLbl->setPlainText(QStringLiteral("Process stopped."));
            break;
        }
        // A list cleared and filled anew by a batch started at a yield may be shorter now.
        const std::string path = i < m_batch.count() ? m_batch.files()[static_cast<std::size_t>(i)] : std::string();
        BatchTarget::RunEnd end = BatchTarget::RunEnd::NotStarted;
        try {
            if (fullDepth) {
                m_target.loadBatchDepthMap(path);
            } else {
                m_target.loadBatchPicture(path);
            }
            end = m_target.runFrame(m_batch.frameState());
        } catch (const std::exception& error) {
            // The window stays running until Stop (which a failed run needs as well).
            fileFailed(path, error.what());
        }
        if (end == BatchTarget::RunEnd::NotStarted) {
            // A run the user started between two files is still active, or ended with an error.
            throw Error(kRunInProgress);
        }
        if (end == BatchTarget::RunEnd::Stopped && !stopSeen()) {
            // Stopped from the main window: the picture is unfinished, and the batch ends as its
            // own Stop ends it. The run is over, so there is nothing left for Stop1 to stop.
            setState(BatchState::Stopping);
        }
        QCoreApplication::processEvents();
        if (!stopSeen()) {
            saveResult(i);
        }
    }
}

void TGenerateListForm::StopBtnClick() {
    m_target.stopRun();
    // A batch under way winds down at its next check; one that an error ended has nothing left to
    // do.
    const BatchState state = m_batch.state();
    const bool winding = state == BatchState::Running || state == BatchState::Stopping;
    setState(winding ? BatchState::Stopping : BatchState::Idle);
}

void TGenerateListForm::setState(BatchState state) {
    m_batch.setState(state);
    switch (state) {
    case BatchState::Running:
        showRunningButtons();
        break;
    case BatchState::Idle:
    case BatchState::Stopping:
        showIdleButtons();
        break;
    case BatchState::Failed:
        // The buttons stay as they are while running, for Stop.
        break;
    }
}

void TGenerateListForm::showRunningButtons() {
    const bool focusToStop = focusLeftWith({m_generateBtn,
                                            m_clearBtn,
                                            m_addFilesBtn,
                                            m_countEdit,
                                            m_fullDepthCheck,
                                            m_animationCheck,
                                            m_frameRateEdit,
                                            m_dotsBox,
                                            m_animationFileBtn,
                                            m_animationFileEdit});
    m_clearBtn->setEnabled(false);
    m_addFilesBtn->setEnabled(false);
    setCounterEnabled(false);
    setAnimationEnabled(false);
    m_generateBtn->hide();
    m_generateBtn->setEnabled(false);
    m_stopBtn->show();
    m_stopBtn->setEnabled(true);
    if (focusToStop) {
        m_stopBtn->setFocus();
    }
}

void TGenerateListForm::showIdleButtons() {
    // The list may have been cleared while a stopped batch wound down.
    const bool loaded = m_batch.count() > 0;
    const bool focusToGenerate = focusLeftWith({m_stopBtn});
    m_clearBtn->setEnabled(loaded);
    m_addFilesBtn->setEnabled(true);
    setCounterEnabled(true);
    setAnimationEnabled(true);
    m_stopBtn->hide();
    m_stopBtn->setEnabled(false);
    m_generateBtn->show();
    m_generateBtn->setEnabled(loaded);
    if (focusToGenerate) {
        m_generateBtn->setFocus();
    }
}

void TGenerateListForm::fileFailed(const std::string& file, std::string_view message) {
    // A message that names the file already ("Cannot create file ...") is kept as it is.
    const std::string name = utf8(decodePath(file));
    const std::string text = platform::errorBoxText(platform::namingFile(name, message));
    // The line shows the reason whole, and the file's name; the folders give way.
    const QString line = QString::fromStdString(text);
    const QString path = QString::fromStdString(name);
    const qsizetype at = line.indexOf(path);
    if (at >= 0) {
        m_statusLbl->setPathText(line.left(at), path, line.mid(at + path.size()));
    } else {
        m_statusLbl->setPlainText(line);
    }
    throw Error(text);
}

bool TGenerateListForm::stopSeen() const {
    // Idle: a batch started (with Generate, shown again by Stop) while this one wound down has
    // finished. A batch that an error ended since leaves this one going, as it leaves Stop shown.
    const BatchState state = m_batch.state();
    return state == BatchState::Stopping || state == BatchState::Idle || m_target.terminated();
}

void TGenerateListForm::saveResult(std::int64_t index) {
    if (const std::optional<std::string> problem = prefixProblem(decodePath(m_batch.prefix()))) {
        throw Error(*problem);
    }
    // With the prefix within its limit the name stays far below engine::kMaxBatchNameLength.
    const std::string name = m_batch.outputName(index);
    if (m_batch.keepsExisting(name)) {
        m_statusLbl->setPlainText(
            QString::fromUtf8(engine::BatchModel::kNotSavedMessage.data(),
                              static_cast<qsizetype>(engine::BatchModel::kNotSavedMessage.size())));
        return;
    }
    try {
        m_target.saveResult(name);
    } catch (const std::exception& error) {
        fileFailed(name, error.what());
    }
    m_bufferLbl->setText(decodePath(name));
    m_statusLbl->setPathText(QStringLiteral("Saved as: "), decodePath(name));
}

void TGenerateListForm::setVisible(bool visible) {
    if (visible && !m_placed) {
        m_placed = true;
        QRect place(QPoint(), size());
        const QWidget& owner = m_target.batchOwner();
        place.moveCenter(owner.frameGeometry().center());
        if (const QScreen* screen = owner.screen()) {
            const QRect available = screen->availableGeometry();
            place.moveLeft(std::clamp(
                place.left(), available.left(), std::max(available.left(), available.right() - place.width())));
            place.moveTop(std::clamp(
                place.top(), available.top(), std::max(available.top(), available.bottom() - place.height())));
        }
        move(place.topLeft());
    }
    QWidget::setVisible(visible);
}

bool TGenerateListForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_statusLbl && event->type() == QEvent::MouseMove) {
        guarded(&TGenerateListForm::StatusLblMouseMove);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessellon::forms
