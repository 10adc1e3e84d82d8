#include "forms/AccessLabel.h"

#include <QEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOption>

namespace tessellon::forms {

namespace {

// The character after the last single "&" of a caption, the way the captions were written:
// "&Ma&roon depth:" is reached with Alt+R. Null when the caption has no access key.
QChar lastAccessKey(const QString& caption) {
    QChar key;
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            ++i; // "&&" is a literal ampersand
            if (caption[i] != u'&') {
                key = caption[i];
            }
        }
    }
    return key;
}

// A label for a caption with more than one marked character: every marked character is
// underlined, and the last one is the access key that moves the focus to the label's box. (Qt's
// own labels take the first, which for "&Ma&roon depth:" is the key of the "&Miscellaneous" page.)
class AccessLabel final : public QLabel {
  public:
    AccessLabel(const QString& caption, QWidget* buddy, QWidget* parent) : QLabel(caption, parent), m_buddy(buddy) {
        const QChar key = lastAccessKey(caption);
        if (!key.isNull()) {
            m_shortcut = grabShortcut(QKeySequence(QStringLiteral("Alt+") + key.toUpper()));
        }
    }

    QSize sizeHint() const override {
        const QMargins margins = contentsMargins();
        return fontMetrics().size(Qt::TextShowMnemonic, text()) +
               QSize(margins.left() + margins.right() + 2 * margin(), margins.top() + margins.bottom() + 2 * margin());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->shortcutId() == m_shortcut) {
            if (m_buddy != nullptr && m_buddy->isEnabled()) {
                m_buddy->setFocus(Qt::ShortcutFocusReason);
            }
            return true;
        }
        return QLabel::event(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        int flags = static_cast<int>(alignment()) | Qt::TextShowMnemonic;
        if (style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) == 0) {
            flags |= Qt::TextHideMnemonic;
        }
        style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), text(), foregroundRole());
    }

  private:
    QWidget* m_buddy;
    int m_shortcut = 0;
};

} // namespace

QLabel* createLabel(const char* name, const QString& caption, QWidget* buddy, QWidget* parent) {
    QLabel* label = nullptr;
    if (caption.count(u'&') > 1) {
        label = new AccessLabel(caption, buddy, parent);
    } else {
        label = new QLabel(caption, parent);
        if (buddy != nullptr) {
            label->setBuddy(buddy);
        }
    }
    label->setObjectName(name);
    return label;
}

} // namespace tessellon::forms
