#include "forms/Generate.h"

#include "engine/Error.h"
#include "engine/OutputNames.h"
#include "forms/AnimationEncoder.h"
#include "forms/OuterBounds.h"
#include "forms/PathLabel.h"
#include "forms/PictureFilters.h"
#include "forms/SpinEdit.h"
#include "platform/desktop/ErrorGuard.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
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
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <numeric>

namespace tessellon::forms {

namespace {

// The counter example shown as the start counter's hint: "Ex: Filename000.bmp".
constexpr const char* kExampleName = "Ex: Filename";

// File names travel as the file system's bytes; the controls show them as text.
QString decodePath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string encodePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// A character that cannot stand in one line of the list: a control character (line breaks among
// them), a line or paragraph separator, or one of the two characters the text document uses to
// mark frames.
bool breaksListLine(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
           c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

// A name as a message shows it: a name of thousands of characters would fill the screen.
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

// Go cannot start while a run is active, which is also the state a run leaves when an error ends
// it. A batch would then save the depth pictures themselves as its results.
constexpr const char* kRunInProgress = "The list cannot be generated while a run is in progress or has ended with an "
                                       "error. Choose Stop in the Go menu first.";

// "Generating List - P% Complete    [Rendering Image: i]", P counting the files finished before
// this one, truncated.
QString progressCaption(std::int64_t index, std::int64_t count) {
    const auto percent = static_cast<std::int64_t>(static_cast<double>(index) / static_cast<double>(count) * 100.0);
    return QStringLiteral("Generating List - %1% Complete    [Rendering Image: %2]").arg(percent).arg(index + 1);
}

// "Generating Animation - P% Complete    [Rendering Frame: f]", P counting the list entries
// finished before this one (and the part of a video whose frames it announces), truncated.
QString animationCaption(double done, std::int64_t count, std::int64_t frame) {
    const auto percent = static_cast<std::int64_t>(done / static_cast<double>(count) * 100.0);
    return QStringLiteral("Generating Animation - %1% Complete    [Rendering Frame: %2]").arg(percent).arg(frame);
}

// Add File(s) lists videos after the pictures while the Animation check is ticked.
constexpr const char* kVideoFilterEntry = "Videos and animated GIFs (*.mp4;*.webm;*.mkv;*.mov;*.m4v;*.gif)|"
                                          "*.mp4;*.webm;*.mkv;*.mov;*.m4v;*.gif";
// The kinds of an animation's file, in the order of its dialog's entries.
constexpr const char* kAnimationFilter = "Animated GIF pictures (*.gif)|*.gif|MP4 videos, H.264 (*.mp4)|*.mp4|"
                                         "WebM videos, VP9 (*.webm)|*.webm|MKV videos, FFV1 (*.mkv)|*.mkv";
constexpr std::array<const char*, 4> kAnimationExtensions{"gif", "mp4", "webm", "mkv"};

int animationFilterEntry(const std::string& fileName) {
    const std::optional<platform::VideoFormat> format = platform::videoFormatOf(fileName);
    if (!format) {
        return 1;
    }
    switch (*format) {
    case platform::VideoFormat::Gif:
        return 1;
    case platform::VideoFormat::Mp4:
        return 2;
    case platform::VideoFormat::WebM:
        return 3;
    case platform::VideoFormat::Mkv:
        return 4;
    }
    return 1;
}

// "29.97", "30", "12.5": a rate as people write it, without trailing zeros.
QString rateText(double rate, int decimals) {
    QString text = QString::number(rate, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

// The frame rate: Qt's decimal spin box, showing no trailing zeros.
class RateSpinEdit : public QDoubleSpinBox {
  public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QString textFromValue(double value) const override { return rateText(value, decimals()); }
};

// The start counter: Qt's integer spin box, whose typing, cursor and display it keeps, under the
// counter's rule (engine::kStartCounterRule); the window follows its text keystroke by keystroke.
class CountSpinEdit : public QSpinBox {
  public:
    using QSpinBox::QSpinBox;
    QLineEdit* typing() const { return lineEdit(); }
};

void keepRoomWhenHidden(QWidget& widget) {
    QSizePolicy policy = widget.sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget.setSizePolicy(policy);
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

} // namespace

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

    m_animationSaveDialog.name = "AnimationSaveDialog";
    m_animationSaveDialog.kind = platform::FileDialogKind::Save;
    m_animationSaveDialog.filter = kAnimationFilter;
    m_animationSaveDialog.overwritePrompt = true;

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
    m_frameRateLabel = makeLabel(this, "FrameRateLbl", "Frame &rate:");
    auto* frameRate = new RateSpinEdit(this);
    m_frameRateEdit = frameRate;
    m_frameRateEdit->setObjectName("FrameRateEdit");
    m_frameRateEdit->setDecimals(3);
    m_frameRateEdit->setRange(1.0 / 1000, platform::kMaxFramesPerSecond);
    m_frameRateEdit->setValue(kDefaultFrameRate);
    m_frameRateEdit->setSuffix(QStringLiteral(" a second"));
    m_frameRateEdit->setToolTip(
        QStringLiteral("Frames a second; a video added to the list sets its own. A GIF plays at "
                       "most 50."));
    wheelOnlyWithFocus(*m_frameRateEdit);
    m_frameRateLabel->setBuddy(m_frameRateEdit);
    grid->addWidget(m_frameRateLabel, 2, 0);
    grid->addWidget(m_frameRateEdit, 2, 1);
    m_dotsBox = new QWidget(this);
    m_dotsBox->setObjectName("DotsBox");
    auto* dots = new QHBoxLayout(m_dotsBox);
    dots->setContentsMargins(0, 0, 0, 0);
    m_coherentDotsBtn = new QRadioButton(QStringLiteral("Coh&erent dots"), m_dotsBox);
    m_coherentDotsBtn->setObjectName("CoherentDotsBtn");
    m_coherentDotsBtn->setChecked(true);
    m_coherentDotsBtn->setToolTip(QStringLiteral("Dots keep their colours from frame to frame wherever the surface "
                                                 "they show stays: the animation does not flicker."));
    m_freshDotsBtn = new QRadioButton(QStringLiteral("Fres&h dots"), m_dotsBox);
    m_freshDotsBtn->setObjectName("FreshDotsBtn");
    m_freshDotsBtn->setToolTip(QStringLiteral("New random dots every frame, as still pictures have: the animation "
                                              "flickers like static. For comparison."));
    dots->addWidget(m_coherentDotsBtn);
    dots->addWidget(m_freshDotsBtn);
    dots->addStretch(1);
    grid->addWidget(m_dotsBox, 2, 2, 1, 2);
    m_animationFileBtn = makeButton(this, "AnimationFileBtn", "Output f&ile...");
    m_animationFileEdit = new QLineEdit(this);
    m_animationFileEdit->setObjectName("AnimationFileEdit");
    grid->addWidget(m_animationFileBtn, 3, 0);
    grid->addWidget(m_animationFileEdit, 3, 1, 1, 3);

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

std::string TGenerateListForm::defaultAnimationFile() {
    const std::string prefix = defaultPrefix();
    return prefix.substr(0, prefix.rfind('/')) + "/3DAnimation.gif";
}

std::optional<std::string> TGenerateListForm::animationFileProblem(const QString& fileName) {
    if (static_cast<std::size_t>(fileName.size()) > engine::kMaxPrefixLength) {
        return "The animation's file name is longer than " + std::to_string(engine::kMaxPrefixLength) + " characters.";
    }
    if (!fileName.startsWith(QLatin1Char('/'))) {
        return "The animation's file \"" + shownName(fileName) + "\" is not a full path. Give the full path of the " +
               "file, such as \"" + utf8(decodePath(defaultAnimationFile())) + "\".";
    }
    if (!platform::videoFormatOf(encodePath(fileName))) {
        return "The animation's file \"" + shownName(fileName) +
               "\" must end in .gif (an animated GIF), .mp4 (H.264), .webm (VP9) or .mkv (FFV1).";
    }
    return std::nullopt;
}

platform::FrameRate TGenerateListForm::frameRate() const {
    const double shown = m_frameRateEdit->value();
    if (m_videoRate &&
        rateText(m_videoRate->value(), m_frameRateEdit->decimals()) == rateText(shown, m_frameRateEdit->decimals())) {
        return *m_videoRate;
    }
    const int thousandths = static_cast<int>(std::lround(shown * 1000));
    const int divisor = std::gcd(thousandths, 1000);
    return {thousandths / divisor, 1000 / divisor};
}

bool TGenerateListForm::coherentDots() const {
    return m_coherentDotsBtn->isChecked();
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

void TGenerateListForm::setAnimationEnabled(bool enabled) {
    // What a batch reads once, at its start.
    for (QWidget* control : std::initializer_list<QWidget*>{m_fullDepthCheck,
                                                            m_animationCheck,
                                                            m_frameRateLabel,
                                                            m_frameRateEdit,
                                                            m_dotsBox,
                                                            m_animationFileBtn,
                                                            m_animationFileEdit}) {
        control->setEnabled(enabled);
    }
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

    // A video is an animation's frames, as greyscale depth maps: the checks say so at once, and
    // the frame rate becomes the video's own.
    for (const QString& name : names) {
        const std::string file = encodePath(name);
        if (!platform::isVideoFileName(file)) {
            continue;
        }
        if (!m_animationCheck->isChecked()) {
            m_animationCheck->setChecked(true);
            AnimationCheckClick();
        }
        m_fullDepthCheck->setChecked(true);
        try {
            const platform::FrameRate rate = platform::VideoReader(file).info().rate;
            if (!platform::videoProblem(platform::VideoFormat::Mkv, 1, 1, {rate, std::nullopt})) {
                m_videoRate = rate;
                m_frameRateEdit->setValue(rate.value());
            }
        } catch (const std::exception&) {
            // A video that cannot be read says so when the list is generated, naming itself.
        }
    }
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

void TGenerateListForm::AnimationCheckClick() {
    showOutputKind();
    setAddFilter();
}

void TGenerateListForm::setAddFilter() {
    const std::string pictures = batchAddFilter().text();
    if (m_animationCheck->isChecked()) {
        m_openPictureDialog1.filter = pictures + "|" + kVideoFilterEntry;
        return;
    }
    m_openPictureDialog1.filter = pictures;
    if (m_openPictureDialog1.filterIndex > static_cast<int>(platform::parseFileFilter(pictures).size())) {
        FullDepthCheckClick();
    }
}

void TGenerateListForm::showOutputKind() {
    const bool animation = m_animationCheck->isChecked();
    // Each set keeps its room while the other shows, so that nothing moves when they change places.
    for (QWidget* numbered : std::initializer_list<QWidget*>{
             m_counterLabel, m_countEdit, m_filePrefixBtn, m_destinationEdit, m_extensionLabel}) {
        keepRoomWhenHidden(*numbered);
        numbered->setVisible(!animation);
    }
    for (QWidget* animated : std::initializer_list<QWidget*>{
             m_frameRateLabel, m_frameRateEdit, m_dotsBox, m_animationFileBtn, m_animationFileEdit}) {
        keepRoomWhenHidden(*animated);
        animated->setVisible(animation);
    }
}

void TGenerateListForm::AnimationFileBtnClick() {
    const std::string current = encodePath(m_animationFileEdit->text());
    m_animationSaveDialog.fileName = current;
    m_animationSaveDialog.filterIndex = animationFilterEntry(current);
    m_animationSaveDialog.defaultExtension =
        kAnimationExtensions[static_cast<std::size_t>(m_animationSaveDialog.filterIndex - 1)];
    if (!showDialog(m_animationSaveDialog)) {
        return;
    }
    std::string name = m_animationSaveDialog.fileName;
    if (!platform::videoFormatOf(name)) {
        // A name typed without one of the four extensions is of the kind chosen in the dialog.
        const int entry =
            std::clamp(m_animationSaveDialog.filterIndex, 1, static_cast<int>(kAnimationExtensions.size()));
        name.append(".").append(kAnimationExtensions[static_cast<std::size_t>(entry - 1)]);
    }
    m_animationFileEdit->setText(decodePath(name));
}

void TGenerateListForm::AnimationFileEditChange() {
    const QString text = m_animationFileEdit->text();
    m_animationFileEdit->setToolTip(text.size() > kDestinationHintLength ? text : QString());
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

bool TGenerateListForm::animationCanStart(const std::string& file, bool fullDepth) {
    if (const std::optional<std::string> problem = animationFileProblem(decodePath(file))) {
        showMessage(*problem);
        return false;
    }
    const auto& files = m_batch.files();
    if (!fullDepth &&
        std::any_of(files.begin(), files.end(), [](const std::string& f) { return platform::isVideoFileName(f); })) {
        showMessage("The frames of a video are greyscale depth maps: tick \"Greyscale depth maps in full depth\" "
                    "to render them.");
        return false;
    }
    // The rate alone: the frames' size is known at the first.
    const platform::VideoFormat format = *platform::videoFormatOf(file);
    if (const std::optional<std::string> problem = platform::videoProblem(format, 1, 1, {frameRate(), std::nullopt})) {
        showMessage(*problem);
        return false;
    }
    if (!m_target.runCanStart()) {
        showMessage(kRunInProgress);
        return false;
    }
    if (const std::optional<std::string> folder = engine::BatchModel::folderNotMade(file)) {
        showMessage("Cannot create " + utf8(decodePath(*folder)));
        return false;
    }
    if (m_batch.keepsExisting(file)) {
        // Nothing is rendered for a file that would not be written.
        m_statusLbl->setPlainText(
            QString::fromUtf8(engine::BatchModel::kNotSavedMessage.data(),
                              static_cast<qsizetype>(engine::BatchModel::kNotSavedMessage.size())));
        return false;
    }
    return true;
}

void TGenerateListForm::renderAnimation(const std::string& file, bool fullDepth) {
    const platform::VideoFormat format = *platform::videoFormatOf(file);
    const platform::VideoOptions options{frameRate(), std::nullopt};
    const std::uint32_t seed = m_batch.animation() ? m_batch.animation()->seed : 0;
    m_target.prepareForBatch();
    // Encodes on a thread of its own while the next frame renders. The file is there only once it
    // has ended after close(); abandoned before (a stop, an error), it leaves nothing.
    AnimationEncoder encoder(file, format, options);
    const auto failed = [this](const AnimationEncoder::Failure& failure) { fileFailed(failure.file, failure.message); };
    // The window goes on handling events while the encoder catches up; false when a stop was
    // seen meanwhile.
    const auto whileWaiting = [this](const std::function<bool()>& ready) {
        do {
            QCoreApplication::processEvents();
            if (stopSeen()) {
                return false;
            }
        } while (!ready());
        return true;
    };
    constexpr std::chrono::milliseconds kPatience{20};
    std::int64_t frames = 0;
    engine::PictureSize firstSize;
    const std::int64_t count = m_batch.count();

    // One frame: its picture loaded into the main window, its run, its stereogram into the file.
    // False when a stop was seen.
    const auto renderFrame = [&](double done, const std::string& source, const std::function<void()>& load) {
        setWindowTitle(animationCaption(done, count, frames + 1));
        QCoreApplication::processEvents();
        if (stopSeen()) {
            return false;
        }
        BatchTarget::RunEnd end = BatchTarget::RunEnd::NotStarted;
        try {
            load();
            // The dots follow one another only over frames of one size.
            const engine::Bitmap& loaded = m_target.batchPicture();
            if (frames == 0) {
                firstSize = {loaded.width(), loaded.height()};
            } else if (loaded.width() != firstSize.width || loaded.height() != firstSize.height) {
                std::string message = "Frame ";
                message.append(std::to_string(frames + 1))
                    .append(" is ")
                    .append(std::to_string(loaded.width()))
                    .append(" x ")
                    .append(std::to_string(loaded.height()))
                    .append(" pixels, another size than the first (")
                    .append(std::to_string(firstSize.width))
                    .append(" x ")
                    .append(std::to_string(firstSize.height))
                    .append(")");
                throw Error(message);
            }
            end = m_target.runFrame(m_batch.frameState());
        } catch (const std::exception& error) {
            fileFailed(source, error.what());
        }
        if (end == BatchTarget::RunEnd::NotStarted) {
            throw Error(kRunInProgress);
        }
        if (end == BatchTarget::RunEnd::Stopped && !stopSeen()) {
            setState(BatchState::Stopping);
        }
        QCoreApplication::processEvents();
        if (stopSeen()) {
            return false;
        }
        const engine::Bitmap* picture = nullptr;
        try {
            picture = &m_target.batchPicture();
        } catch (const std::exception& error) {
            fileFailed(source, error.what());
        }
        if (!whileWaiting([&] { return encoder.ready(kPatience); })) {
            return false;
        }
        // A copy: Image1 holds the next frame while this one is encoded.
        if (const std::optional<AnimationEncoder::Failure> failure = encoder.add(*picture, source)) {
            failed(*failure);
        }
        ++frames;
        return true;
    };

    const auto stopped = [this] {
        setWindowTitle(kCaption);
        m_statusLbl->setPlainText(QStringLiteral("Process stopped."));
    };
    for (std::int64_t i = 0; i < count && i < m_batch.count(); ++i) {
        const std::string path = m_batch.files()[static_cast<std::size_t>(i)];
        if (!platform::isVideoFileName(path)) {
            const auto load = [&] {
                if (fullDepth) {
                    m_target.loadBatchDepthMap(path);
                } else {
                    m_target.loadBatchPicture(path);
                }
            };
            if (!renderFrame(static_cast<double>(i), path, load)) {
                stopped();
                return;
            }
            continue;
        }
        // A video: its frames one after the other, decoded as they are due.
        std::unique_ptr<platform::VideoReader> reader;
        try {
            reader = std::make_unique<platform::VideoReader>(path);
        } catch (const std::exception& error) {
            fileFailed(path, error.what());
        }
        const std::int64_t announced = reader->info().frames;
        for (;;) {
            engine::GreyImage grey;
            bool got = false;
            try {
                got = reader->nextGrey(grey);
            } catch (const std::exception& error) {
                fileFailed(path, error.what());
            }
            if (!got) {
                break;
            }
            const std::int64_t n = reader->framesRead();
            const double done =
                static_cast<double>(i) +
                (announced > 0 ? static_cast<double>(std::min(n - 1, announced)) / static_cast<double>(announced) : 0);
            const std::string name = path + ", frame " + std::to_string(n);
            if (!renderFrame(done, path, [&] { m_target.loadBatchDepthFrame(std::move(grey), name); })) {
                stopped();
                return;
            }
        }
    }
    if (frames == 0) {
        throw Error("The list gave no frame");
    }
    setWindowTitle(QStringLiteral("Generating Animation - Writing the file"));
    encoder.close();
    if (!whileWaiting([&] { return encoder.ended(kPatience); }) && !encoder.abandon()) {
        // Stopped before the file was being put in place: nothing is written.
        stopped();
        return;
    }
    if (const std::optional<AnimationEncoder::Failure> failure = encoder.failure()) {
        failed(*failure);
    }
    m_bufferLbl->setText(decodePath(file));
    m_lastAnimation = file;
    ++m_animationsMade;
    // The seed makes the same animation again, here or with tessellon-render --animate --seed.
    QString after = QStringLiteral(" (seed %1)").arg(seed);
    if (const std::int64_t reduced = encoder.reducedFrames(); reduced > 0) {
        after = QStringLiteral(" (seed %1; %2 of %3 frames had more than 256 colours: reduced)")
                    .arg(seed)
                    .arg(reduced)
                    .arg(frames);
    }
    m_statusLbl->setPathText(QStringLiteral("Saved as: "), decodePath(file), after);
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
