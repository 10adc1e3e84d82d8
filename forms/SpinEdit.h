#pragma once

#include "engine/SpinRule.h"

#include <QAbstractSpinBox>

#include <cstdint>

class QSpinBox;

namespace tessellon::forms {

// The mouse wheel changes only the numeric box that has the focus: turned over any other box (a
// wheel over Change All would rewrite every depth), it changes nothing, and it gives no box the
// focus. Every numeric box of the program is made so, SpinEdit by itself.
void wheelOnlyWithFocus(QAbstractSpinBox& box);

// A Qt integer spin box that follows a rule's bounds (all of the 32-bit range for an unbounded
// rule) and step. Its typing, stepping and display are Qt's own; what a text that is no whole
// number reads as is the rule's (SpinRule::read), for its owner to apply.
void followRule(QSpinBox& box, const engine::SpinRule& rule);

// The program's numeric box: a one-line text box with up and down buttons at its right end.
//
// It holds any text, exactly as typed or written, and reads a number from it only when asked.
// Its rule (engine::SpinRule: a step, a minimum and a maximum, bounded when they differ) says
// what reading, writing, stepping and leaving the box do with that text; the settings follow the
// same rule for the same box.
//   - Typing accepts digits, "+", "-", the locale's decimal separator and the editing keys; any
//     other character is refused with a beep (keyRefused()). Pasted or dropped text is not
//     filtered.
//   - The up and down buttons and the Up and Down keys set the value to value() plus or minus the
//     step, through setValue(). A held button repeats after 400 ms, then every 100 ms. The mouse
//     wheel does the same while the box has the focus (wheelOnlyWithFocus).
//   - Leaving the box for another control of its window reads value() and, when the box is
//     bounded, writes the clamped value if it differs. Deactivating the window or opening a
//     pop-up does not count as leaving.
//   - Every change of the text, whatever caused it, emits changed() exactly once; writing the text
//     the box already shows emits nothing.
//   - A box without the focus shows its text from the start. Every box is wide enough for
//     kLeastShownDigits digits, and a bounded box for every value within its bounds, so it shows
//     its whole value; a longer text (typed or written, and in an unbounded box) shows its
//     beginning, and its tooltip then shows the whole text, above the box's hint.
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
  public:
    // The digits every box shows whole, whatever its sample text: the values users type into
    // depths, sizes and tools, "-999999" to "9999999".
    static constexpr int kLeastShownDigits = 7;

    explicit SpinEdit(QWidget* parent = nullptr);

    const engine::SpinRule& rule() const { return m_rule; }
    void setRule(const engine::SpinRule& rule);

    // The widest text the box should show without scrolling; its width hint follows from it, from
    // kLeastShownDigits and, for a bounded box, from the texts of its bounds.
    void setSampleText(const QString& sample);

    // What the box's tooltip says of it ("This number must be an integer."). The tooltip is the
    // hint while the box shows its whole text, and the whole text followed by the hint while it
    // does not.
    void setHint(const QString& hint);
    const QString& hint() const { return m_hint; }

    // Writes the text as it stands (QAbstractSpinBox::text() reads it back).
    void setText(const QString& text);

    // The spin value rule (SpinRule::read): the value of a text that is a whole number; for any
    // other text the minimum, which then replaces the text. Never clamps.
    std::int32_t value();
    // Set-value (SpinRule::text): the value in decimal, clamped into the bounds when the box is
    // bounded.
    void setValue(std::int32_t value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void changed();
    void keyRefused();

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    StepEnabled stepEnabled() const override;
    void stepBy(int steps) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void normalize();
    void showFromStart();
    void updateToolTip();

    engine::SpinRule m_rule;
    QString m_sample;
    QString m_hint;
};

} // namespace tessellon::forms
