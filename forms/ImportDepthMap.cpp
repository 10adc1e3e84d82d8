#include "forms/ImportDepthMap.h"

#include "engine/FullDepth.h"
#include "forms/PictureFilters.h"
#include "forms/SpinEdit.h"
#include "platform/io/Picture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <string>
#include <utility>

namespace tessellon::forms {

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

QLabel* fieldLabel(const char* caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TImportDepthMapForm::TImportDepthMapForm(const engine::GreyImage& grey,
                                         const state::DepthMapChoices& choices,
                                         QWidget* parent)
    : QDialog(parent), m_preview(engine::shrinkGrey(grey, kPreviewSize, kPreviewSize)) {
    setObjectName("ImportDepthMapForm");
    setWindowTitle("Import Depth Map");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);

    auto* left = new QVBoxLayout;
    row->addLayout(left);

    auto* modeGroup = new QGroupBox("Import as", this);
    modeGroup->setObjectName("ModeGroupBox");
    auto* modeLayout = new QVBoxLayout(modeGroup);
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
    m_depthColoursOnly = {levelsLabel, m_levelsEdit, farLabel, m_farDepthEdit};
    m_fullDepthOnly = {oversampleLabel, m_oversampleEdit, m_crossEyedCheck};

    m_previewImage = new QLabel(this);
    m_previewImage->setObjectName("PreviewImage");
    m_previewImage->setFixedSize(kPreviewSize + 4, kPreviewSize + 4);
    m_previewImage->setAlignment(Qt::AlignCenter);
    m_previewImage->setFrameShape(QFrame::StyledPanel);
    row->addWidget(m_previewImage, 0, Qt::AlignTop);

    m_depthsLbl = new QLabel(this);
    m_depthsLbl->setObjectName("DepthsLbl");
    layout->addWidget(m_depthsLbl);

    m_colourNoteLbl = new QLabel("The picture has colours: they are read as greys by their luminance.", this);
    m_colourNoteLbl->setObjectName("ColourNoteLbl");
    m_colourNoteLbl->setVisible(grey.colour);
    layout->addWidget(m_colourNoteLbl);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("ButtonBox");
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OkBtn");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (QSpinBox* box : {m_levelsEdit, m_nearDepthEdit, m_farDepthEdit, m_oversampleEdit}) {
        connect(box, &QSpinBox::valueChanged, this, &TImportDepthMapForm::updatePreview);
    }
    connect(m_whiteNearBtn, &QRadioButton::toggled, this, &TImportDepthMapForm::updatePreview);
    connect(m_fullDepthBtn, &QRadioButton::toggled, this, &TImportDepthMapForm::showMode);
    showMode();
}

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

void TImportDepthMapForm::setAcceptCheck(std::function<bool(const state::DepthMapChoices&)> check) {
    m_acceptCheck = std::move(check);
}

void TImportDepthMapForm::accept() {
    if (m_acceptCheck && !m_acceptCheck(choices())) {
        return;
    }
    QDialog::accept();
}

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

void TImportDepthMapForm::updatePreview() {
    const state::DepthMapChoices shown = choices();
    const bool fullDepth = shown.mode == state::DepthMapMode::FullDepth;
    std::string depths;
    if (fullDepth) {
        depths = "Every grey a depth of its own, from 0 to ";
        depths.append(std::to_string(shown.grey.nearDepth)).append(" pixels, in ");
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
    m_previewImage->setPixmap(QPixmap::fromImage(
        picture.isNull() ? picture
                         : picture.scaled(kPreviewSize,
                                          kPreviewSize,
                                          Qt::KeepAspectRatio,
                                          fullDepth ? Qt::SmoothTransformation : Qt::FastTransformation)));
}

} // namespace tessellon::forms
