/*
 * Renders a scene into a left and a right eye view and shows the pair in one of four ways. Both
 * showScene and showRevealed end in render, which fills m_views; showKind then draws the picture
 * from that pair, so changing the kind never renders again. Only a revealed depth is kept, in
 * m_revealed, because the cross-eyed check changes how its scene is built. For the wiggle a timer
 * swaps the two views, and showKind is the one place that starts or stops it.
 */
#include "forms/Preview3D.h"

#include "engine/Error.h"
#include "forms/AccessLabel.h"
#include "forms/PictureControl.h"
#include "platform/desktop/ErrorGuard.h"
#include "platform/io/Picture.h"
#include "platform/io/PictureKinds.h"
#include "platform/io/Video.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tessellon::forms {

namespace {

constexpr const char* kStillFilter = "PNG pictures (*.png)|*.png|Bitmaps (*.bmp)|*.bmp";
constexpr const char* kWiggleFilter = "Animated GIF pictures (*.gif)|*.gif";
// GIF frame delays are counted in hundredths of a second: 140 ms becomes 14. The division drops a
// remainder, so kWiggleMs should stay a multiple of 10 for the file to keep the window's pace.
constexpr int kWiggleCentiseconds = TPreview3DForm::kWiggleMs / 10;

} // namespace

TPreview3DForm::TPreview3DForm(const Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services) {
    setObjectName("Preview3DForm");
    setWindowTitle("3D Preview");
    resize(680, 500);
    m_saveDialog.name = "PreviewSaveDialog";
    m_saveDialog.kind = platform::FileDialogKind::Save;
    m_saveDialog.overwritePrompt = true;

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    m_kindCombo = new QComboBox(this);
    m_kindCombo->setObjectName("KindCombo");
    // The items stand in the order of Kind, since showKind and SaveAsBtnClick compare the current
    // index with its values.
    m_kindCombo->addItem("Red/cyan anaglyph");
    m_kindCombo->addItem("Side by side, parallel");
    m_kindCombo->addItem("Side by side, crossed");
    m_kindCombo->addItem("Wiggle");
    m_kindCombo->setToolTip("Red/cyan glasses, the left eye red; two views to free-view with the eyes parallel or "
                            "crossed; or the two views alternating, for the depth without glasses.");
    top->addWidget(createLabel("KindLbl", "&Kind:", m_kindCombo, this));
    top->addWidget(m_kindCombo);
    m_crossEyedCheck = new QCheckBox("C&ross-eyed stereogram", this);
    m_crossEyedCheck->setObjectName("CrossEyedCheck");
    m_crossEyedCheck->setToolTip("The picture revealed is for cross-eyed viewing: its larger separations are near.");
    m_crossEyedCheck->setEnabled(false);
    top->addWidget(m_crossEyedCheck);
    top->addStretch(1);

    m_sourceLbl = new QLabel(this);
    m_sourceLbl->setObjectName("SourceLbl");
    m_sourceLbl->setWordWrap(true);
    layout->addWidget(m_sourceLbl);

    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName("PreviewScrollBox");
    m_scrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Made without a parent: the scroll area takes ownership in setWidget.
    m_previewImage = new PictureControl;
    m_previewImage->setObjectName("PreviewImage");
    m_previewImage->setAutoSize(true);
    m_scrollBox->setWidget(m_previewImage);
    layout->addWidget(m_scrollBox, 1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    m_saveAsBtn = new QPushButton("Save &As...", this);
    m_saveAsBtn->setObjectName("SaveAsBtn");
    m_saveAsBtn->setEnabled(false);
    m_closeBtn = new QPushButton("&Close", this);
    m_closeBtn->setObjectName("CloseBtn");
    buttons->addWidget(m_saveAsBtn);
    buttons->addWidget(m_closeBtn);

    m_wiggleTimer = new QTimer(this);
    m_wiggleTimer->setObjectName("WiggleTimer");
    m_wiggleTimer->setInterval(kWiggleMs);
    // The signals are connected last. Adding the first combo item already moves the current index
    // from -1 to 0, which would otherwise run KindComboChange during construction.
    connect(m_wiggleTimer, &QTimer::timeout, this, &TPreview3DForm::wiggleStep);
    connect(m_saveAsBtn, &QPushButton::clicked, this, [this] { guarded([this] { SaveAsBtnClick(); }); });
    connect(m_closeBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(m_kindCombo, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { KindComboChange(); }); });
    // Connected to clicked, not toggled, so setting the check from code does not render.
    connect(m_crossEyedCheck, &QCheckBox::clicked, this, [this] { guarded([this] { CrossEyedCheckClick(); }); });
}

void TPreview3DForm::guarded(const std::function<void()>& handler) {
    platform::runGuarded(m_services.dialogs, handler, this);
}

// Dropping the revealed depth keeps a later CrossEyedCheckClick from replacing this scene with an
// older one.
void TPreview3DForm::showScene(engine::PreviewScene scene, const std::string& source) {
    m_revealed.reset();
    m_crossEyedCheck->setEnabled(false);
    m_sourceLbl->setText(QString::fromStdString(source));
    render(std::move(scene));
}

// The check overrides whatever crossEyed the caller passed. The depth is stored so that a click
// can rebuild the scene without revealing the picture again.
void TPreview3DForm::showRevealed(engine::RevealedDepth depth, const std::string& source) {
    depth.crossEyed = m_crossEyedCheck->isChecked();
    m_revealed = std::move(depth);
    m_crossEyedCheck->setEnabled(true);
    m_sourceLbl->setText(QString::fromStdString(source));
    render(engine::sceneOfRevealed(*m_revealed));
}

// Override cursors form a stack, so the one set here is taken off on both paths. When renderViews
// throws, m_views keeps the previous pair and showKind is not reached.
void TPreview3DForm::render(engine::PreviewScene scene) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_views = engine::renderViews(scene);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    m_saveAsBtn->setEnabled(true);
    showKind();
}

void TPreview3DForm::showKind() {
    // Stopped first for each kind, or the next tick would paint a wiggle view over a still
    // picture. Restarting also gives the left view its full interval.
    m_wiggleTimer->stop();
    if (!m_views) {
        return;
    }
    switch (static_cast<Kind>(m_kindCombo->currentIndex())) {
    case Kind::Anaglyph:
        m_previewImage->setPicture(platform::Picture::fromBitmap(engine::anaglyph(*m_views)));
        break;
    case Kind::ParallelPair:
        m_previewImage->setPicture(platform::Picture::fromBitmap(engine::sideBySide(*m_views, false)));
        break;
    case Kind::CrossedPair:
        m_previewImage->setPicture(platform::Picture::fromBitmap(engine::sideBySide(*m_views, true)));
        break;
    case Kind::Wiggle:
        m_wiggleRight = false;
        m_previewImage->setPicture(platform::Picture::fromBitmap(m_views->left));
        m_wiggleTimer->start();
        break;
    }
}

void TPreview3DForm::wiggleStep() {
    if (!m_views) {
        return;
    }
    // Flipped before drawing: showKind has just shown the left view with false, so the first tick
    // shows the right one.
    m_wiggleRight = !m_wiggleRight;
    m_previewImage->setPicture(platform::Picture::fromBitmap(m_wiggleRight ? m_views->right : m_views->left));
}

void TPreview3DForm::KindComboChange() {
    showKind();
}

void TPreview3DForm::CrossEyedCheckClick() {
    if (m_revealed) {
        m_revealed->crossEyed = m_crossEyedCheck->isChecked();
        render(engine::sceneOfRevealed(*m_revealed));
    }
}

void TPreview3DForm::SaveAsBtnClick() {
    if (!m_views) {
        return;
    }
    // Read once, before the dialog, so that the filter, the extension and the way of writing
    // agree.
    const bool wiggle = m_kindCombo->currentIndex() == static_cast<int>(Kind::Wiggle);
    m_saveDialog.filter = wiggle ? kWiggleFilter : kStillFilter;
    m_saveDialog.defaultExtension = wiggle ? "gif" : "png";
    if (!m_services.dialogs.execute(m_saveDialog, this)) {
        return;
    }
    if (wiggle) {
        // The wiggle is written from both views, left first, whichever is on screen; the still
        // kinds save the picture the control holds.
        const engine::Bitmap frames[] = {m_views->left, m_views->right};
        platform::saveAnimatedGif(m_saveDialog.fileName, frames, kWiggleCentiseconds);
        return;
    }
    m_previewImage->picture().save(m_saveDialog.fileName);
}

} // namespace tessellon::forms
