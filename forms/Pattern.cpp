#include "forms/Pattern.h"

#include "forms/ContextMenu.h"
#include "forms/OuterBounds.h"
#include "forms/PictureControl.h"
#include "forms/StatusPanels.h"
#include "state/StateFiles.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace tessellon::forms {

namespace {

// The placeholder the window shows until a run or a command gives it a pattern: a small
// checkered square in the sixteen-colour style of the rest of the program.
platform::Picture placeholderPicture() {
    constexpr int kWidth = 19;
    constexpr int kHeight = 17;
    engine::Bitmap bitmap(kWidth, kHeight, engine::clSilver);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool border = x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1;
            const bool check = ((x / 3) + (y / 3)) % 2 == 0;
            bitmap.setPixel(x, y, border ? engine::clGray : (check ? engine::clNavy : engine::clTeal));
        }
    }
    return platform::Picture::fromBitmap(std::move(bitmap));
}

} // namespace

TPatternForm::TPatternForm(const Services& services, QWidget* parent)
    // A title and a close box only, which leaves the narrow title bar room for the caption where
    // the window manager honours it.
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowCloseButtonHint),
      m_services(services) {
    setObjectName("PatternForm");
    setWindowTitle(kCaption);
    // What task switchers and window lists show.
    setWindowIconText(kCaption);
    setOuterBounds(*this, QRect(kDesignLeft, kDesignTop, startWidth(), kDesignHeight));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scrollBox1 = new QScrollArea(this);
    m_scrollBox1->setObjectName("ScrollBox1");
    m_scrollBox1->setWidgetResizable(false);
    m_scrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_patternImage = new PictureControl;
    m_patternImage->setObjectName("PatternImage");
    // The placeholder is shown in a 17 x 17 area.
    m_patternImage->setPicture(placeholderPicture());
    m_patternImage->resize(17, 17);
    m_scrollBox1->setWidget(m_patternImage);
    layout->addWidget(m_scrollBox1, 1);

    m_statusBar1 = new StatusPanels({78}, false, this);
    m_statusBar1->setObjectName("StatusBar1");
    layout->addWidget(m_statusBar1);

    m_patternImage->installEventFilter(this);
}

int TPatternForm::startWidth() {
    // At the design width the caption shrank to "Pa...rn".
    return std::max(kDesignWidth, captionWidth(QString::fromUtf8(kCaption)));
}

void TPatternForm::attach(StatusPanels& mainStatusBar,
                          QAction& showPattern,
                          QMenu& popupMenu,
                          std::function<bool(QKeyCombination)> menuKey) {
    m_mainStatusBar = &mainStatusBar;
    m_showPattern = &showPattern;
    m_menuKey = std::move(menuKey);
    new ContextMenu(*this, *m_scrollBox1, popupMenu);
}

void TPatternForm::FormActivate() {
    if (m_activations == 0) {
        // The window attributes file, when there is one, has already placed the window.
        if (!m_services.stateFiles.exists(state::kWindowAttributesFileName)) {
            const QSize screen = QGuiApplication::primaryScreen()->size();
            const QRect bounds = outerBounds(*this);
            setOuterBounds(*this,
                           QRect(screen.width() - bounds.width() - kRightGap,
                                 screen.height() - bounds.height() - kBottomGap,
                                 bounds.width(),
                                 bounds.height()));
        }
    }
    ++m_activations;
}

void TPatternForm::FormClose() {
    if (m_showPattern != nullptr) {
        m_showPattern->setChecked(false);
    }
}

void TPatternForm::PatternImageMouseMove(int x, int y) {
    if (m_mainStatusBar != nullptr) {
        m_mainStatusBar->setText(3, mousePositionText(x, y));
    }
}

void TPatternForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept(); // hides the window; it is not destroyed
}

void TPatternForm::keyPressEvent(QKeyEvent* event) {
    // Here come only keys the window's own controls left.
    if (m_menuKey && m_menuKey(event->keyCombination())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TPatternForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_patternImage && event->type() == QEvent::MouseMove) {
        const QPoint pos = PictureControl::pixelAt(static_cast<QMouseEvent*>(event)->position());
        PatternImageMouseMove(pos.x(), pos.y());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessellon::forms
