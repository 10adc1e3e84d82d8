#include "Harness.h"

#include "forms/ImportDepthMap.h"
#include "forms/SpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tessellon::forms {
namespace {

// Notches of the mouse wheel over a box. (The window system's wheel reaches the box's text field
// first, which passes it on to the box; an event sent by a program goes to its receiver only.)
void turnWheel(QAbstractSpinBox& box, int notches) {
    const QPointF at = QPointF(box.rect().center());
    QWheelEvent wheel(at,
                      box.mapToGlobal(at),
                      QPoint(),
                      QPoint(0, 120 * notches),
                      Qt::NoButton,
                      Qt::NoModifier,
                      Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&box, &wheel);
}

TEST(SpinEdit, EmitsChangedOncePerChangeOfTheText) {
    SpinEdit edit;
    QSignalSpy changed(&edit, &SpinEdit::changed);
    edit.setText("12");
    edit.setText("12");
    edit.setValue(12);
    EXPECT_EQ(changed.count(), 1);
    edit.setText("x");
    EXPECT_EQ(edit.value(), 0); // the minimum replaces a bad text ...
    EXPECT_EQ(edit.text(), "0");
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(edit.value(), 0); // ... once
    EXPECT_EQ(changed.count(), 3);
}

TEST(SpinEdit, SetValueClampsOnlyABoundedBox) {
    SpinEdit edit;
    edit.setValue(-5);
    EXPECT_EQ(edit.text(), "-5");
    edit.setRule({.step = 1, .min = 1, .max = 100});
    edit.setValue(-5);
    EXPECT_EQ(edit.text(), "1");
    edit.setValue(500);
    EXPECT_EQ(edit.text(), "100");
    edit.setText("500"); // a written text is kept as it is
    EXPECT_EQ(edit.value(), 500);
}

// Leaving the box for another control normalises it; the window losing the focus or a pop-up
// opening does not, so a dialog can be closed with the text still as typed.
TEST(SpinEdit, OnlyAMoveToAnotherControlNormalises) {
    const struct {
        Qt::FocusReason reason;
        const char* after;
    } cases[] = {
        {Qt::TabFocusReason, "1"},
        {Qt::BacktabFocusReason, "1"},
        {Qt::MouseFocusReason, "1"},
        {Qt::ShortcutFocusReason, "1"},
        {Qt::OtherFocusReason, "1"},
        {Qt::ActiveWindowFocusReason, "0"},
        {Qt::PopupFocusReason, "0"},
    };
    for (const auto& c : cases) {
        SpinEdit edit;
        edit.setRule({.step = 1, .min = 1, .max = 10});
        edit.setText("0");
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(&edit, &out);
        EXPECT_EQ(edit.text(), c.after) << c.reason;
    }
}

// A line edit keeps its cursor in view, so a box whose cursor is at the start shows the text's
// beginning: a box too narrow for its text shows the sign and the leading digits once left.
TEST(SpinEdit, ABoxWithoutTheFocusShowsTheBeginningOfALongText) {
    const struct {
        QEvent::Type leaving; // QEvent::None: written while the box has no focus
        Qt::FocusReason reason;
        int cursor;
    } cases[] = {
        {QEvent::None, Qt::NoFocusReason, 0},
        {QEvent::FocusOut, Qt::TabFocusReason, 0},
        {QEvent::FocusOut, Qt::MouseFocusReason, 0},
        {QEvent::FocusOut, Qt::ActiveWindowFocusReason, 11}, // still the window's focus
    };
    for (const auto& c : cases) {
        SpinEdit edit;
        edit.setSampleText("-0");
        QLineEdit* line = edit.findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        edit.setText("-2147483648");
        if (c.leaving != QEvent::None) {
            line->setCursorPosition(11); // where typing left it
            QFocusEvent out(c.leaving, c.reason);
            QApplication::sendEvent(&edit, &out);
        }
        EXPECT_EQ(line->cursorPosition(), c.cursor) << c.reason;
        EXPECT_EQ(edit.text(), "-2147483648");
    }
}

TEST(SpinEdit, TheWheelChangesOnlyTheBoxThatHasTheFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new SpinEdit(&window);
    auto* second = new SpinEdit(&window);
    auto* plain = new QSpinBox(&window); // the kind of box the other windows use
    wheelOnlyWithFocus(*plain);
    for (QWidget* box : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(plain)}) {
        layout->addWidget(box);
    }
    first->setText("5");
    second->setText("5");
    plain->setValue(5);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::TabFocusReason);

    turnWheel(*second, 1);
    turnWheel(*plain, -1);
    EXPECT_EQ(second->text(), "5");
    EXPECT_EQ(plain->value(), 5);
    EXPECT_TRUE(first->hasFocus());
    turnWheel(*first, 2);
    EXPECT_EQ(first->text(), "7");
    plain->setFocus(Qt::TabFocusReason);
    turnWheel(*plain, -1);
    EXPECT_EQ(plain->value(), 4);
    // Nor does the wheel give a box the focus.
    for (QAbstractSpinBox* box : window.findChildren<QAbstractSpinBox*>()) {
        EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
    }
}

// Every numeric box of the program's windows: none of them takes the wheel without the focus.
TEST(SpinEdit, NoNumericBoxOfTheProgramTakesTheWheelWithoutTheFocus) {
    testing::Harness h;
    h.start();
    engine::GreyImage grey;
    grey.width = 2;
    grey.height = 1;
    grey.levels = {0, 255};
    TImportDepthMapForm import(grey, state::DepthMapChoices{});
    QWidget* const windows[] = {&h.program.settingsForm(), &h.program.generateListForm(), &import};
    int boxes = 0;
    for (QWidget* window : windows) {
        for (QAbstractSpinBox* box : window->findChildren<QAbstractSpinBox*>()) {
            ++boxes;
            const QString before = box->text();
            turnWheel(*box, 1);
            EXPECT_EQ(box->text(), before) << box->objectName().toStdString();
            EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus) << box->objectName().toStdString();
        }
    }
    EXPECT_GE(boxes, 4 + 16 + 1 + 4) << "the refresh boxes, the depths, the start counter, the import choices";
}

} // namespace
} // namespace tessellon::forms
