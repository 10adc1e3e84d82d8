/*
 * Asks how a grey picture is to be turned into depth and shows the effect while the user chooses.
 * Two refreshers keep the dialog current: updatePreview redraws the picture and the line of
 * depths, and updateSizes works out sizes for a screen or a print. They meet in the near depth
 * box: a plan writes its value there, and the box's change signal then refreshes the preview. The
 * controls themselves hold the state, so choices(), medium() and sizePlan() read them afresh at
 * each call.
 */
#include "forms/ImportDepthMap.h"

#include "engine/FullDepth.h"
#include "forms/PictureFilters.h"
#include "forms/SpinEdit.h"
#include "platform/io/Picture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

namespace tessellon::forms {

// Only describes the dialog; showing it is left to the caller.
platform::FileDialog importDepthMapFileDialog() {
    platform::FileDialog dialog;
    dialog.name = "ImportDialog1";
    dialog.kind = platform::FileDialogKind::Open;
    dialog.filter = importFilter().text();
    dialog.defaultExtension = "png";
    dialog.preview = true;
    dialog.title = "Import Depth Map";
    return dialog;
}

namespace {

// The buddy gives the ampersand in the caption its meaning: Alt and that letter move the focus to
// the field. The label is returned so that it can be greyed together with its field.
QLabel* fieldLabel(const char* caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// Keeps a copy of the picture shrunk to the preview's size, so that each refresh costs the same
// however large the original is. Of the full picture only the colour flag is read besides.
TImportDepthMapForm::TImportDepthMapForm(const engine::GreyImage& grey,
                                         const state::DepthMapChoices& choices,
                                         QWidget* parent)
    : QDialog(parent), m_preview(engine::shrinkGrey(grey, kPreviewSize, kPreviewSize)) {
    setObjectName("ImportDepthMapForm");
    setWindowTitle("Import Depth Map");
    // Replaces the default flags, leaving a title bar with the system menu and the close button.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);

    auto* left = new QVBoxLayout;
    row->addLayout(left);

    // Radio buttons exclude each other within one parent. Each set therefore has a group box of
    // its own; in a common parent, choosing White would clear the import mode.
    auto* modeGroup = new QGroupBox("Import as", this);
    modeGroup->setObjectName("ModeGroupBox");
    auto* modeLayout = new QVBoxLayout(modeGroup);
    // The ampersand letters differ across all the captions of this dialog, which explains odd ones
    // such as "F&ull depth" and "T&his screen". A new caption needs a letter that is still free.
    m_depthColoursBtn = new QRadioButton("&Depth colours (16 levels)", modeGroup);
    m_depthColoursBtn->setObjectName("DepthColoursBtn");
    m_depthColoursBtn->setToolTip("A depth picture in the sixteen depth colours, one colour for each level, with the "
                                  "levels' depths in the depth boxes of the settings.");
    m_fullDepthBtn = new QRadioButton("F&ull depth", modeGroup);
    m_fullDepthBtn->setObjectName("FullDepthBtn");
    m_fullDepthBtn->setToolTip("The grey map itself: Go shows every grey at a depth of its own, finer than a "
                               "pixel, and leaves out what either eye cannot see.");
    modeLayout->addWidget(m_depthColoursBtn);
    modeLayout->addWidget(m_fullDepthBtn);
    (choices.mode == state::DepthMapMode::FullDepth ? m_fullDepthBtn : m_depthColoursBtn)->setChecked(true);
    left->addWidget(modeGroup);

    auto* fields = new QFormLayout;
    left->addLayout(fields);
    // The range comes before the value, since a spin box clamps a value to the range it has at
    // that moment: with the default range of 0 to 99, a negative depth would become 0.
    auto spinBox = [this](const char* name, int min, int max, int value, const char* hint) {
        auto* box = new QSpinBox(this);
        box->setObjectName(name);
        box->setRange(min, max);
        box->setValue(value);
        box->setToolTip(hint);
        wheelOnlyWithFocus(*box);
        return box;
    };
    const engine::GreyDepthOptions& levels = choices.grey;
    m_levelsEdit = spinBox("LevelsEdit",
                           engine::kMinGreyLevels,
                           engine::kMaxGreyLevels,
                           levels.levels,
                           "How many steps of depth the grey scale is cut into; each gets one depth colour.");
    m_nearDepthEdit = spinBox(
        "NearDepthEdit", -kDepthLimit, kDepthLimit, levels.nearDepth, "The depth of the nearest level, in pixels.");
    m_farDepthEdit = spinBox(
        "FarDepthEdit", -kDepthLimit, kDepthLimit, levels.farDepth, "The depth of the farthest level, in pixels.");
    m_oversampleEdit = spinBox("OversampleEdit",
                               engine::kMinOversample,
                               engine::kMaxOversample,
                               choices.oversample,
                               "Each row is rendered at this many subpixels a pixel, so that depth comes in steps "
                               "of a fraction of a pixel; 1 writes only the pattern's own colours.");
    // These three labels are kept in variables because they are greyed with their boxes when the
    // mode changes. The near depth's label is not, as both modes use that depth.
    QLabel* levelsLabel = fieldLabel("&Levels:", m_levelsEdit, this);
    QLabel* farLabel = fieldLabel("&Far depth:", m_farDepthEdit, this);
    QLabel* oversampleLabel = fieldLabel("O&versampling:", m_oversampleEdit, this);
    fields->addRow(levelsLabel, m_levelsEdit);
    fields->addRow(fieldLabel("&Near depth:", m_nearDepthEdit, this), m_nearDepthEdit);
    fields->addRow(farLabel, m_farDepthEdit);
    fields->addRow(oversampleLabel, m_oversampleEdit);

    m_crossEyedCheck = new QCheckBox("C&ross-eyed viewing", this);
    m_crossEyedCheck->setObjectName("CrossEyedCheck");
    m_crossEyedCheck->setToolTip("Near and far swap, for eyes crossed in front of the picture.");
    m_crossEyedCheck->setChecked(choices.crossEyed);
    left->addWidget(m_crossEyedCheck);

    auto* nearGroup = new QGroupBox("Near is", this);
    nearGroup->setObjectName("NearGroupBox");
    auto* nearLayout = new QVBoxLayout(nearGroup);
    m_whiteNearBtn = new QRadioButton("&White", nearGroup);
    m_whiteNearBtn->setObjectName("WhiteNearBtn");
    m_blackNearBtn = new QRadioButton("&Black", nearGroup);
    m_blackNearBtn->setObjectName("BlackNearBtn");
    nearLayout->addWidget(m_whiteNearBtn);
    nearLayout->addWidget(m_blackNearBtn);
    (levels.whiteNear ? m_whiteNearBtn : m_blackNearBtn)->setChecked(true);
    left->addWidget(nearGroup);

    left->addStretch(1);
    // What belongs to one mode only; showMode enables one list and disables the other. The near
    // depth and the choice of white or black are in neither list, so the mode does not grey them.
    m_depthColoursOnly = {levelsLabel, m_levelsEdit, farLabel, m_farDepthEdit};
    m_fullDepthOnly = {oversampleLabel, m_oversampleEdit, m_crossEyedCheck};

    m_previewImage = new QLabel(this);
    m_previewImage->setObjectName("PreviewImage");
    // Four pixels more than the largest preview, which leaves two on each side for the frame. The
    // fixed size keeps the dialog from shifting with the picture's shape.
    m_previewImage->setFixedSize(kPreviewSize + 4, kPreviewSize + 4);
    m_previewImage->setAlignment(Qt::AlignCenter);
    m_previewImage->setFrameShape(QFrame::StyledPanel);
    auto* right = new QVBoxLayout;
    row->addLayout(right);
    right->addWidget(m_previewImage, 0, Qt::AlignTop);
    // Has to come before the lines below that use m_mediumGroup, m_sizesLbl and m_sizeWarningLbl,
    // since this call creates all three.
    right->addWidget(createMediumGroup());
    right->addStretch(1);
    m_fullDepthOnly.insert(m_fullDepthOnly.end(), {m_mediumGroup, m_sizesLbl, m_sizeWarningLbl});

    m_depthsLbl = new QLabel(this);
    m_depthsLbl->setObjectName("DepthsLbl");
    layout->addWidget(m_depthsLbl);
    layout->addWidget(m_sizesLbl);
    layout->addWidget(m_sizeWarningLbl);

    m_colourNoteLbl = new QLabel("The picture has colours: they are read as greys by their luminance.", this);
    m_colourNoteLbl->setObjectName("ColourNoteLbl");
    // The note depends on the picture alone, so it is settled here once and no refresher touches
    // it.
    m_colourNoteLbl->setVisible(grey.colour);
    layout->addWidget(m_colourNoteLbl);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("ButtonBox");
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OkBtn");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
    layout->addWidget(buttons);
    // accept is virtual, so the OK button reaches this class's override, and with it the accept
    // check, although the base class is named here.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Connected only after the controls have their starting values, so that filling them sets off
    // no refresh of a half-built dialog. The cross-eyed box is not connected, as neither the
    // preview nor the size plan depends on it.
    for (QSpinBox* box : {m_levelsEdit, m_nearDepthEdit, m_farDepthEdit, m_oversampleEdit}) {
        connect(box, &QSpinBox::valueChanged, this, &TImportDepthMapForm::updatePreview);
    }
    // One button of the pair is enough: choosing Black unchecks White, which emits toggled as
    // well. The same holds for the two mode buttons.
    connect(m_whiteNearBtn, &QRadioButton::toggled, this, &TImportDepthMapForm::updatePreview);
    connect(m_fullDepthBtn, &QRadioButton::toggled, this, &TImportDepthMapForm::showMode);
    connect(m_fullDepthBtn, &QRadioButton::toggled, this, &TImportDepthMapForm::updateSizes);
    connect(m_oversampleEdit, &QSpinBox::valueChanged, this, &TImportDepthMapForm::updateSizes);
    // Brings the enabled states, the preview and the size lines into step with the starting
    // values, for which no signal was sent.
    showMode();
    updateSizes();
}

// Reads the greyed controls too, so the settings of the mode not chosen are handed back rather
// than lost. With a size plan in force, the near depth is the planned one.
state::DepthMapChoices TImportDepthMapForm::choices() const {
    state::DepthMapChoices choices;
    choices.mode = m_fullDepthBtn->isChecked() ? state::DepthMapMode::FullDepth : state::DepthMapMode::DepthColours;
    choices.grey.levels = m_levelsEdit->value();
    choices.grey.nearDepth = m_nearDepthEdit->value();
    choices.grey.farDepth = m_farDepthEdit->value();
    choices.grey.whiteNear = m_whiteNearBtn->isChecked();
    choices.oversample = m_oversampleEdit->value();
    choices.crossEyed = m_crossEyedCheck->isChecked();
    return choices;
}

// An empty function removes the check; OK then closes the dialog unconditionally.
void TImportDepthMapForm::setAcceptCheck(std::function<bool(const state::DepthMapChoices&)> check) {
    m_acceptCheck = std::move(check);
}

// When the check returns false the dialog stays open with its entries untouched, so the user can
// correct them. Nothing is shown here to say why; that is up to the check.
void TImportDepthMapForm::accept() {
    if (m_acceptCheck && !m_acceptCheck(choices())) {
        return;
    }
    QDialog::accept();
}

// Disables rather than hides, so the layout stays still when the mode changes. It refreshes the
// preview itself, which is why the mode button needs no separate connection to updatePreview.
void TImportDepthMapForm::showMode() {
    const bool fullDepth = m_fullDepthBtn->isChecked();
    for (QWidget* widget : m_depthColoursOnly) {
        widget->setEnabled(!fullDepth);
    }
    for (QWidget* widget : m_fullDepthOnly) {
        widget->setEnabled(fullDepth);
    }
    updatePreview();
}

// Besides the group it creates the two size labels, which the constructor places outside the
// group, and it connects the group's controls to updateSizes. The values set here are only a
// start; setMedium replaces them.
QGroupBox* TImportDepthMapForm::createMediumGroup() {
    m_mediumGroup = new QGroupBox("Size for", this);
    m_mediumGroup->setObjectName("MediumGroupBox");
    auto* layout = new QVBoxLayout(m_mediumGroup);
    m_sizeForMediumCheck = new QCheckBox("&Size for the medium", m_mediumGroup);
    m_sizeForMediumCheck->setObjectName("SizeForMediumCheck");
    m_sizeForMediumCheck->setToolTip("Choose the pattern width (half the eye separation) and the near depth (the depth "
                                     "range) for a screen or a print, so that the repeats measure what the eyes fuse.");
    layout->addWidget(m_sizeForMediumCheck);
    m_screenMediumBtn = new QRadioButton("T&his screen", m_mediumGroup);
    m_screenMediumBtn->setObjectName("ScreenMediumBtn");
    layout->addWidget(m_screenMediumBtn);
    auto* printRow = new QHBoxLayout;
    // Its parent is the group box even though it sits in a nested row, so it still excludes the
    // screen button.
    m_printMediumBtn = new QRadioButton("Print &at", m_mediumGroup);
    m_printMediumBtn->setObjectName("PrintMediumBtn");
    m_printDpiEdit = new QSpinBox(m_mediumGroup);
    m_printDpiEdit->setObjectName("PrintDpiEdit");
    m_printDpiEdit->setRange(static_cast<int>(engine::kMinDpi), static_cast<int>(engine::kMaxDpi));
    m_printDpiEdit->setValue(300);
    m_printDpiEdit->setSuffix(" dpi");
    wheelOnlyWithFocus(*m_printDpiEdit);
    printRow->addWidget(m_printMediumBtn);
    printRow->addWidget(m_printDpiEdit);
    layout->addLayout(printRow);
    auto* fields = new QFormLayout;
    m_eyeSeparationEdit = new QDoubleSpinBox(m_mediumGroup);
    m_eyeSeparationEdit->setObjectName("EyeSeparationEdit");
    m_eyeSeparationEdit->setRange(engine::kMinEyeSeparationMm, engine::kMaxEyeSeparationMm);
    // Set before the value, because the box rounds what it is given to its decimals: 63.54 becomes
    // 63.5.
    m_eyeSeparationEdit->setDecimals(1);
    m_eyeSeparationEdit->setSingleStep(0.5);
    m_eyeSeparationEdit->setValue(engine::kDefaultEyeSeparationMm);
    m_eyeSeparationEdit->setSuffix(" mm");
    m_eyeSeparationEdit->setToolTip("The distance between the viewer's eyes; 63.5 mm for most adults.");
    wheelOnlyWithFocus(*m_eyeSeparationEdit);
    // A text field, as the range may be a length or a share. Any text can be typed; sizePlan
    // parses it at each change. With eyes 63.5 mm apart and a far separation of half that, 31.75
    // mm, the entry 6.35 mm means the same as 0.2 or 20%.
    m_depthRangeEdit = new QLineEdit("6.35 mm", m_mediumGroup);
    m_depthRangeEdit->setObjectName("DepthRangeEdit");
    m_depthRangeEdit->setToolTip("How much shorter the nearest repeat is than the farthest: millimetres on the medium "
                                 "(6.35 mm, a quarter of an inch) or a share of the far separation (0.2, 20%).");
    fields->addRow(fieldLabel("E&ye separation:", m_eyeSeparationEdit, m_mediumGroup), m_eyeSeparationEdit);
    fields->addRow(fieldLabel("Depth ran&ge:", m_depthRangeEdit, m_mediumGroup), m_depthRangeEdit);
    layout->addLayout(fields);
    // Shown under the depths, the dialog's width: the plan in one line.
    m_sizesLbl = new QLabel(this);
    m_sizesLbl->setObjectName("SizesLbl");
    m_sizesLbl->setWordWrap(true);
    m_sizeWarningLbl = new QLabel(this);
    m_sizeWarningLbl->setObjectName("SizeWarningLbl");
    m_sizeWarningLbl->setWordWrap(true);
    m_sizeWarningLbl->setStyleSheet("color: #B00000");
    m_screenMediumBtn->setChecked(true);

    // The list's type is spelt out because the pointers are of different classes and the braces
    // alone would not compile. A change of medium toggles two buttons and so runs updateSizes
    // twice, with the same result.
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{m_sizeForMediumCheck, m_screenMediumBtn, m_printMediumBtn}) {
        connect(button, &QAbstractButton::toggled, this, &TImportDepthMapForm::updateSizes);
    }
    connect(m_printDpiEdit, &QSpinBox::valueChanged, this, &TImportDepthMapForm::updateSizes);
    connect(m_eyeSeparationEdit, &QDoubleSpinBox::valueChanged, this, &TImportDepthMapForm::updateSizes);
    connect(m_depthRangeEdit, &QLineEdit::textChanged, this, &TImportDepthMapForm::updateSizes);
    return m_mediumGroup;
}

// Fills the group from saved choices and adds what the dialog cannot know itself: the screen's
// resolution and, if there is one, a pattern width that the plan has to take as given.
void TImportDepthMapForm::setMedium(const MediumChoices& medium,
                                    double screenDpi,
                                    std::optional<std::int64_t> fixedPatternWidth) {
    // Stored before the controls are touched, because the setters below can already set off
    // updateSizes, which reads both members through sizePlan.
    m_screenDpi = screenDpi;
    m_fixedPatternWidth = fixedPatternWidth;
    // Rounded for the caption only: 95.7 shows as 96 dpi, while the plan goes on using 95.7.
    m_screenMediumBtn->setText(QString("T&his screen (%1 dpi)").arg(std::lround(screenDpi)));
    m_printDpiEdit->setValue(medium.printDpi);
    m_eyeSeparationEdit->setValue(medium.eyeSeparationMm);
    m_depthRangeEdit->setText(QString::fromStdString(medium.depthRange));
    (medium.print ? m_printMediumBtn : m_screenMediumBtn)->setChecked(true);
    // Switched on last. If sizing was off until now, the refreshes set off by the lines above make
    // no plan from half-entered values, and so leave the near depth alone.
    m_sizeForMediumCheck->setChecked(medium.enabled);
    // Needed even so: when no control changes its value no signal is sent, yet the screen's
    // resolution or the fixed width may be new.
    updateSizes();
}

// The counterpart of setMedium. The depth range is returned as typed, not parsed, so it may be
// text that sizePlan refuses.
MediumChoices TImportDepthMapForm::medium() const {
    MediumChoices medium;
    medium.enabled = m_sizeForMediumCheck->isChecked();
    medium.print = m_printMediumBtn->isChecked();
    medium.printDpi = m_printDpiEdit->value();
    medium.eyeSeparationMm = m_eyeSeparationEdit->value();
    medium.depthRange = m_depthRangeEdit->text().toStdString();
    return medium;
}

// The print resolution is a whole number from its box; the screen's is the unrounded value given
// to setMedium.
double TImportDepthMapForm::mediumDpi() const {
    return m_printMediumBtn->isChecked() ? m_printDpiEdit->value() : m_screenDpi;
}

// Has three outcomes. Empty means that no sizing is asked for: the mode is depth colours or the
// box is off. A plan with a problem was refused, either here for an unreadable depth range or by
// planSizes, and its sizes must not be used. Otherwise the plan's sizes hold.
std::optional<engine::SizePlan> TImportDepthMapForm::sizePlan() const {
    if (!m_fullDepthBtn->isChecked() || !m_sizeForMediumCheck->isChecked()) {
        return std::nullopt;
    }
    engine::SizeRequest request;
    request.dpi = mediumDpi();
    request.eyeSeparationMm = m_eyeSeparationEdit->value();
    request.oversample = m_oversampleEdit->value();
    request.patternWidth = m_fixedPatternWidth;
    const std::optional<engine::DepthRange> range = engine::parseDepthRange(m_depthRangeEdit->text().toStdString());
    if (!range) {
        engine::SizePlan refused;
        // Ends without a full stop, because updateSizes adds one to every problem it shows.
        refused.problem = "The depth range (" + m_depthRangeEdit->text().toStdString() +
                          ") must be millimetres (6.35 mm) or a share of the far separation (0.2, 20%)";
        return refused;
    }
    request.depthRange = *range;
    return engine::planSizes(request);
}

void TImportDepthMapForm::updateSizes() {
    const bool on = m_sizeForMediumCheck->isChecked();
    // Follows the check box alone. In the depth colours mode the whole group is disabled by
    // showMode, which greys these controls whatever is set here.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_screenMediumBtn, m_printMediumBtn, m_printDpiEdit, m_eyeSeparationEdit, m_depthRangeEdit}) {
        widget->setEnabled(on);
    }
    const std::optional<engine::SizePlan> plan = sizePlan();
    // A refused plan counts as a plan too: the box is locked and keeps its last value until the
    // entry is corrected. When sizing is switched off, the box opens again with the planned value
    // still in it.
    m_nearDepthEdit->setEnabled(!plan);
    if (!plan) {
        // Empty when the box is ticked but the mode is depth colours, where the sentence about
        // standing values would contradict the tick.
        m_sizesLbl->setText(on ? "" : "The pattern width and near depth as they stand.");
        m_sizeWarningLbl->clear();
        return;
    }
    if (plan->problem) {
        m_sizesLbl->clear();
        m_sizeWarningLbl->setText(QString::fromStdString(*plan->problem) + ".");
        return;
    }
    // A changed value makes the box emit valueChanged, which runs updatePreview. That box is not
    // connected to updateSizes, so there is no loop.
    m_nearDepthEdit->setValue(plan->nearDepth);
    m_sizesLbl->setText(QString::fromStdString(engine::sizePlanText(*plan, m_oversampleEdit->value()) + "."));
    std::string warnings;
    for (const std::string& warning : plan->warnings) {
        // Each warning gets a full stop and a line of its own: "A" and "B" become "A." and, below
        // it, "B.".
        warnings.append(warnings.empty() ? "" : "\n").append(warning).append(".");
    }
    // Set even when there are no warnings, since the empty text removes those of an earlier plan.
    m_sizeWarningLbl->setText(QString::fromStdString(warnings));
}

// Works from choices(), so what is shown matches what the caller will read. The cut into levels is
// made afresh from m_preview each time and never from an earlier result, so changes do not pile
// up.
void TImportDepthMapForm::updatePreview() {
    const state::DepthMapChoices shown = choices();
    const bool fullDepth = shown.mode == state::DepthMapMode::FullDepth;
    std::string depths;
    if (fullDepth) {
        depths = "Every grey a depth of its own, from 0 to ";
        depths.append(std::to_string(shown.grey.nearDepth)).append(" pixels, in ");
        // With near depth 20 and oversampling 4 the line reads "from 0 to 20 pixels, in steps of
        // 1/4 pixel."; this case keeps an oversampling of 1 from reading "1/1 pixel".
        if (shown.oversample == 1) {
            depths.append("whole pixels.");
        } else {
            depths.append("steps of 1/").append(std::to_string(shown.oversample)).append(" pixel.");
        }
    } else {
        depths = "Depths from dark to light:";
        for (const engine::LevelDepth& level : engine::levelDepths(shown.grey)) {
            depths.append(" ").append(std::to_string(level.depth));
        }
    }
    m_depthsLbl->setText(QString::fromStdString(depths));

    // The levels keep their edges sharp (nearest pixels); the grey map itself is a smooth surface.
    const QImage picture = platform::Picture::fromBitmap(fullDepth ? engine::greyPicture(m_preview)
                                                                   : engine::quantiseGrey(m_preview, shown.grey))
                               .toImage();
    // A null picture is passed on unscaled and leaves the label blank. Any other fills the preview
    // in its longer direction, small ones being enlarged: one twice as wide as high becomes
    // kPreviewSize wide and half that high.
    m_previewImage->setPixmap(QPixmap::fromImage(
        picture.isNull() ? picture
                         : picture.scaled(kPreviewSize,
                                          kPreviewSize,
                                          Qt::KeepAspectRatio,
                                          fullDepth ? Qt::SmoothTransformation : Qt::FastTransformation)));
}

} // namespace tessellon::forms
