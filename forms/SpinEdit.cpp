#include "forms/SpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QSpinBox>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

namespace tessellon::forms {

namespace {

// A line edit draws its text inside its frame with a margin of this many pixels at either side.
constexpr int kTextMargin = 2;

// A held up or down button steps again after 400 ms and then every 100 ms. Qt reads both delays
// from the style, so the boxes get a thin proxy over the application's style.
class RepeatStyle final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint,
                  const QStyleOption* option,
                  const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_SpinBox_ClickAutoRepeatThreshold) {
            return 400;
        }
        if (hint == SH_SpinBox_ClickAutoRepeatRate) {
            return 100;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One style for every box, owned by the application.
QStyle* repeatStyle() {
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = new RepeatStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style;
}

// Keeps the wheel from a box that has not the focus.
class WheelFilter final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel && !static_cast<QWidget*>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void wheelOnlyWithFocus(QAbstractSpinBox& box) {
    // Qt's spin boxes take the focus from the wheel and step whether they have it or not.
    box.setFocusPolicy(Qt::StrongFocus);
    box.installEventFilter(new WheelFilter(&box));
}

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    // The text is the box's whole state; Qt's own value tracking stays out of the way.
    setKeyboardTracking(false);
    setStyle(repeatStyle());
    wheelOnlyWithFocus(*this);
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::changed);
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::updateToolTip);
}

void followRule(QSpinBox& box, const engine::SpinRule& rule) {
    if (rule.bounded()) {
        box.setRange(rule.min, rule.max);
    } else {
        box.setRange(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    }
    box.setSingleStep(rule.step);
}

void SpinEdit::setRule(const engine::SpinRule& rule) {
    m_rule = rule;
    updateGeometry();
}

void SpinEdit::setSampleText(const QString& sample) {
    m_sample = sample;
    updateGeometry();
}

void SpinEdit::setHint(const QString& hint) {
    m_hint = hint;
    updateToolTip();
}

void SpinEdit::updateToolTip() {
    const QLineEdit& edit = *lineEdit();
    const QMargins margins = edit.textMargins();
    const int room = edit.contentsRect().width() - margins.left() - margins.right() - 2 * kTextMargin;
    const QString& text = edit.text();
    const bool whole = edit.fontMetrics().horizontalAdvance(text) <= room;
    if (whole) {
        setToolTip(m_hint);
    } else {
        setToolTip(m_hint.isEmpty() ? text : text + QLatin1Char('\n') + m_hint);
    }
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
    QAbstractSpinBox::resizeEvent(event);
    updateToolTip();
}

void SpinEdit::setText(const QString& text) {
    // The text the box shows already changes nothing, the place of the cursor included.
    if (text == lineEdit()->text()) {
        return;
    }
    lineEdit()->setText(text);
    if (!hasFocus()) {
        showFromStart();
    }
}

void SpinEdit::showFromStart() {
    // A line edit keeps its cursor in view: with the cursor at the end, a text longer than the box
    // shows only its last digits.
    lineEdit()->setCursorPosition(0);
}

std::int32_t SpinEdit::value() {
    const engine::SpinRule::Read read = m_rule.read(lineEdit()->text().toStdString());
    if (read.replacement) {
        setText(QString::fromStdString(*read.replacement));
    }
    return read.value;
}

void SpinEdit::setValue(std::int32_t value) {
    setText(QString::fromStdString(m_rule.text(value)));
}

QSize SpinEdit::sizeHint() const {
    ensurePolished();
    int text = std::max(fontMetrics().horizontalAdvance(m_sample),
                        fontMetrics().horizontalAdvance(QString(kLeastShownDigits, QLatin1Char('0'))));
    if (m_rule.bounded()) {
        for (std::int32_t bound : {m_rule.min, m_rule.max}) {
            text = std::max(text, fontMetrics().horizontalAdvance(QString::number(bound)));
        }
    }
    const int width = text + 2 * kTextMargin;
    const int height = lineEdit()->sizeHint().height();
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(width, height), this);
}

QSize SpinEdit::minimumSizeHint() const {
    return sizeHint();
}

QValidator::State SpinEdit::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

void SpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    if (isReadOnly()) {
        return StepNone;
    }
    return StepUpEnabled | StepDownEnabled;
}

void SpinEdit::stepBy(int steps) {
    // Read first: a text that is no whole number becomes the minimum, and the step goes from there.
    const std::int32_t from = value();
    setValue(m_rule.stepped(from, steps));
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool inserts = !typed.isEmpty() && typed.front().isPrint() &&
                         (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (inserts) {
        const QString separator = locale().decimalPoint();
        const bool accepted = std::all_of(typed.begin(), typed.end(), [&](QChar c) {
            return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || separator.contains(c);
        });
        if (!accepted) {
            QApplication::beep();
            emit keyRefused();
            event->accept();
            return;
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    // Another window or a pop-up taking the focus is no move to another control: the box keeps
    // its text and its cursor for the user's return.
    const bool left = event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
    if (left) {
        normalize();
    }
    QAbstractSpinBox::focusOutEvent(event);
    if (left) {
        showFromStart();
    }
}

void SpinEdit::normalize() {
    if (const std::optional<std::string> left = m_rule.normalized(lineEdit()->text().toStdString())) {
        setText(QString::fromStdString(*left));
    }
}

} // namespace tessellon::forms
