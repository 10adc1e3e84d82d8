#include "forms/ImportDepthMap.h"

#include "forms/SpinEdit.h"
#include "platform/io/Picture.h"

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
    dialog.filter = "PNG pictures (*.png)|*.png|"
                    "All pictures (*.png;*.bmp;*.jpg;*.jpeg;*.ico;*.emf;*.wmf)|"
                    "*.png;*.bmp;*.jpg;*.jpeg;*.ico;*.emf;*.wmf";
    dialog.defaultExtension = "png";
    dialog.preview = true;
    dialog.title = "Import Depth Map";
    return dialog;
}

TImportDepthMapForm::TImportDepthMapForm(const engine::GreyImage& grey,
                                         const engine::GreyDepthOptions& choices,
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
    m_levelsEdit = spinBox("LevelsEdit",
                           engine::kMinGreyLevels,
                           engine::kMaxGreyLevels,
                           choices.levels,
                           "How many steps of depth the grey scale is cut into; each gets one depth colour.");
    m_nearDepthEdit = spinBox(
        "NearDepthEdit", -kDepthLimit, kDepthLimit, choices.nearDepth, "The depth of the nearest level, in pixels.");
    m_farDepthEdit = spinBox(
        "FarDepthEdit", -kDepthLimit, kDepthLimit, choices.farDepth, "The depth of the farthest level, in pixels.");
    struct Row {
        const char* caption;
        QSpinBox* box;
    };
    for (const Row& r :
         {Row{"&Levels:", m_levelsEdit}, Row{"&Near depth:", m_nearDepthEdit}, Row{"&Far depth:", m_farDepthEdit}}) {
        auto* label = new QLabel(r.caption, this);
        label->setBuddy(r.box);
        fields->addRow(label, r.box);
    }

    auto* nearGroup = new QGroupBox("Near is", this);
    nearGroup->setObjectName("NearGroupBox");
    auto* nearLayout = new QVBoxLayout(nearGroup);
    m_whiteNearBtn = new QRadioButton("&White", nearGroup);
    m_whiteNearBtn->setObjectName("WhiteNearBtn");
    m_blackNearBtn = new QRadioButton("&Black", nearGroup);
    m_blackNearBtn->setObjectName("BlackNearBtn");
    nearLayout->addWidget(m_whiteNearBtn);
    nearLayout->addWidget(m_blackNearBtn);
    (choices.whiteNear ? m_whiteNearBtn : m_blackNearBtn)->setChecked(true);
    left->addWidget(nearGroup);

    left->addStretch(1);

    m_previewImage = new QLabel(this);
    m_previewImage->setObjectName("PreviewImage");
    m_previewImage->setFixedSize(kPreviewSize + 4, kPreviewSize + 4);
    m_previewImage->setAlignment(Qt::AlignCenter);
    m_previewImage->setFrameShape(QFrame::StyledPanel);
    row->addWidget(m_previewImage);

    m_depthsLbl = new QLabel(this);
    m_depthsLbl->setObjectName("DepthsLbl");
    layout->addWidget(m_depthsLbl);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("ButtonBox");
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OkBtn");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (QSpinBox* box : {m_levelsEdit, m_nearDepthEdit, m_farDepthEdit}) {
        connect(box, &QSpinBox::valueChanged, this, &TImportDepthMapForm::updatePreview);
    }
    connect(m_whiteNearBtn, &QRadioButton::toggled, this, &TImportDepthMapForm::updatePreview);
    updatePreview();
}

engine::GreyDepthOptions TImportDepthMapForm::choices() const {
    engine::GreyDepthOptions options;
    options.levels = m_levelsEdit->value();
    options.nearDepth = m_nearDepthEdit->value();
    options.farDepth = m_farDepthEdit->value();
    options.whiteNear = m_whiteNearBtn->isChecked();
    return options;
}

void TImportDepthMapForm::setAcceptCheck(std::function<bool(const engine::GreyDepthOptions&)> check) {
    m_acceptCheck = std::move(check);
}

void TImportDepthMapForm::accept() {
    if (m_acceptCheck && !m_acceptCheck(choices())) {
        return;
    }
    QDialog::accept();
}

void TImportDepthMapForm::updatePreview() {
    const engine::GreyDepthOptions options = choices();
    std::string depths = "Depths from dark to light:";
    for (const engine::LevelDepth& level : engine::levelDepths(options)) {
        depths.append(" ").append(std::to_string(level.depth));
    }
    m_depthsLbl->setText(QString::fromStdString(depths));

    const QImage picture = platform::Picture::fromBitmap(engine::quantiseGrey(m_preview, options)).toImage();
    // Nearest-pixel scaling keeps the edges between the levels sharp.
    m_previewImage->setPixmap(QPixmap::fromImage(
        picture.isNull() ? picture
                         : picture.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::FastTransformation)));
}

} // namespace tessellon::forms
