/*
 * Searches a held copy of a picture for its hidden depth and shows either that depth as greys or
 * the picture's difference from itself when shifted. Both reveal() and the cross-eyed box end in
 * run(), which fills m_depth or leaves it empty beside a message. Changing the view only redraws
 * from the result already held, through showView(). Saving follows the chosen view: the depth is
 * written from m_depth, the difference from the picture on display.
 */
#include "forms/Reveal.h"

#include "engine/Error.h"
#include "forms/AccessLabel.h"
#include "forms/PictureControl.h"
#include "platform/desktop/ErrorGuard.h"
#include "platform/io/DepthPng.h"
#include "platform/io/Picture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace tessellon::forms {

namespace {

constexpr const char* kDepthFilter = "PNG depth maps (*.png)|*.png";
constexpr const char* kPictureFilter = "PNG pictures (*.png)|*.png|Bitmaps (*.bmp)|*.bmp";

// The busy cursor while a reveal runs.
class BusyCursor {
  public:
    // Qt keeps override cursors on a stack, so each set needs one restore; leaving that to the
    // destructor covers the exit by exception too.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

TRevealForm::TRevealForm(const Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services) {
    setObjectName("RevealForm");
    setWindowTitle("Reveal Depth");
    resize(640, 480);
    m_saveDialog.name = "RevealSaveDialog";
    m_saveDialog.kind = platform::FileDialogKind::Save;
    m_saveDialog.overwritePrompt = true;
    m_saveDialog.defaultExtension = "png";

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    m_viewCombo = new QComboBox(this);
    m_viewCombo->setObjectName("ViewCombo");
    m_viewCombo->addItem("Revealed depth");
    m_viewCombo->addItem("Shifted difference");
    m_viewCombo->setToolTip("The depth found back, white nearest (smallest separation) and dark red where no repeat "
                            "was found; or the picture against itself shifted by its far separation, the hidden "
                            "shape in outline.");
    top->addWidget(createLabel("ViewLbl", "&Show:", m_viewCombo, this));
    top->addWidget(m_viewCombo);
    m_crossEyedCheck = new QCheckBox("C&ross-eyed viewing", this);
    m_crossEyedCheck->setObjectName("CrossEyedCheck");
    m_crossEyedCheck->setToolTip("The picture is for eyes crossed in front of it: its far plane has the smallest "
                                 "separation.");
    top->addWidget(m_crossEyedCheck);
    top->addStretch(1);

    m_rangeLbl = new QLabel(this);
    m_rangeLbl->setObjectName("RangeLbl");
    m_rangeLbl->setWordWrap(true);
    layout->addWidget(m_rangeLbl);

    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName("RevealScrollBox");
    m_scrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_revealImage = new PictureControl;
    m_revealImage->setObjectName("RevealImage");
    m_revealImage->setAutoSize(true);
    // The scroll area takes ownership of the image control, which was created without a parent.
    m_scrollBox->setWidget(m_revealImage);
    layout->addWidget(m_scrollBox, 1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    m_saveAsBtn = new QPushButton("Save &As...", this);
    m_saveAsBtn->setObjectName("SaveAsBtn");
    m_closeBtn = new QPushButton("&Close", this);
    m_closeBtn->setObjectName("CloseBtn");
    buttons->addWidget(m_saveAsBtn);
    buttons->addWidget(m_closeBtn);

    // Connected after the list is filled: adding the first item moves the index from -1 to 0,
    // which would already run the view handler.
    connect(m_saveAsBtn, &QPushButton::clicked, this, [this] { guarded([this] { SaveAsBtnClick(); }); });
    connect(m_closeBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(m_viewCombo, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { ViewComboChange(); }); });
    // The clicked signal comes from the user's clicks, not from setChecked, so ticking the box in
    // code does not start a new search.
    connect(m_crossEyedCheck, &QCheckBox::clicked, this, [this] { guarded([this] { CrossEyedCheckClick(); }); });
}

void TRevealForm::guarded(const std::function<void()>& handler) {
    platform::runGuarded(m_services.dialogs, handler, this);
}

void TRevealForm::reveal(const engine::Bitmap& picture, const std::string& name) {
    m_picture = picture;
    setWindowTitle(QString::fromStdString(name.empty() ? std::string("Reveal Depth") : "Reveal Depth - " + name));
    run();
}

void TRevealForm::run() {
    // Emptied first, so that a failed search cannot leave the previous picture's depth to be shown
    // or saved.
    m_depth.reset();
    try {
        // Lives only inside the try block, so the normal cursor is back before the catch block
        // puts up its message.
        const BusyCursor busy;
        engine::RevealOptions options;
        options.crossEyed = m_crossEyedCheck->isChecked();
        m_depth = engine::revealDepth(m_picture, options);
    } catch (const Error& e) {
        m_rangeLbl->setText(QString::fromStdString(e.what()) + ".");
        m_revealImage->clear();
        m_revealImage->resize(0, 0);
        m_saveAsBtn->setEnabled(false);
        return;
    }
    std::int64_t found = 0;
    for (const float s : m_depth->separation) {
        // NaN marks a pixel for which no repeat was found.
        found += std::isnan(s) ? 0 : 1;
    }
    const std::string range = engine::separationsText(m_depth->range);
    // The range text is split at its first space: "90 120" would read "from 90 to 120". Without a
    // space, npos + 1 wraps to 0 and both places show the whole text.
    const std::size_t space = range.find(' ');
    std::ostringstream text;
    // The share has one decimal: 3 pixels found of 8 give 37.5. An empty result gives 0.0 instead
    // of a division by zero.
    text << "Separations from " << range.substr(0, space) << " to " << range.substr(space + 1)
         << " pixels; a repeat found at " << std::fixed << std::setprecision(1)
         << (m_depth->separation.empty()
                 ? 0.0
                 : 100.0 * static_cast<double>(found) / static_cast<double>(m_depth->separation.size()))
         << " % of the pixels (dark red: none).";
    m_rangeLbl->setText(QString::fromStdString(text.str()));
    m_saveAsBtn->setEnabled(true);
    showView(static_cast<View>(m_viewCombo->currentIndex()));
}

engine::Bitmap TRevealForm::depthPicture(const engine::RevealedDepth& depth) {
    engine::Bitmap out = engine::Bitmap::forOverwrite(depth.width, depth.height);
    for (std::int32_t y = 0; y < depth.height; ++y) {
        engine::TColor* row = out.row(y);
        for (std::int32_t x = 0; x < depth.width; ++x) {
            if (!depth.found(x, y)) {
                row[x] = kNotFoundColour;
                continue;
            }
            // The shift must leave at most 8 bits, or the three channels below would run into each
            // other. A grey of 0x8000 becomes 0x80, and the pixel 0x808080.
            const engine::TColor v = engine::separationGrey(depth.at(x, y), depth.range) >> 8;
            row[x] = v | (v << 8) | (v << 16);
        }
    }
    return out;
}

void TRevealForm::showView(View view) {
    if (!m_depth) {
        return;
    }
    // The difference needs the search result as well, since its shift is the far separation found
    // there. Either view is computed anew at each call.
    engine::Bitmap shown = view == View::Depth
                               ? depthPicture(*m_depth)
                               : engine::shiftedDifference(m_picture, engine::farSeparationFound(*m_depth));
    m_revealImage->setPicture(platform::Picture::fromBitmap(std::move(shown)));
}

void TRevealForm::ViewComboChange() {
    showView(static_cast<View>(m_viewCombo->currentIndex()));
}

void TRevealForm::CrossEyedCheckClick() {
    run();
}

void TRevealForm::SaveAsBtnClick() {
    if (!m_depth) {
        return;
    }
    // Decides both the filter offered and, after the dialog, which of the two writers runs.
    const bool depthShown = m_viewCombo->currentIndex() == static_cast<int>(View::Depth);
    m_saveDialog.filter = depthShown ? kDepthFilter : kPictureFilter;
    if (!m_services.dialogs.execute(m_saveDialog, this)) {
        return;
    }
    if (depthShown) {
        std::string name = m_saveDialog.fileName;
        if (!platform::hasPngExtension(name)) {
            name.append(".png");
        }
        // Writes levels computed from the separations, not the 8-bit greys on display. The viewing
        // mode comes from the result itself, so it matches the search that produced it.
        platform::saveDepthPng(name, engine::depthLevels(*m_depth), m_depth->crossEyed);
        return;
    }
    m_revealImage->picture().save(m_saveDialog.fileName);
}

} // namespace tessellon::forms
