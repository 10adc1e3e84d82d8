/*
 * Drives the settings dialog of a started program through its real widgets, with synthesised keys,
 * clicks, focus moves and wheel turns. Results are checked where they become visible: in the box
 * texts and painted pixels, in the settings model behind the boxes, in the saved file, and in the
 * scripted dialogs that record errors and supply chosen files. A test finds widgets by object
 * name, so those names are part of what is tested. Checks that depend on leaving a box need the
 * dialog to be the active window first, because keys sent straight to a widget never move the
 * focus.
 */
#include "Harness.h"

#include "forms/SpinEdit.h"
#include "state/SettingsFile.h"
#include "tests/support/SettingsFixtures.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <map>
#include <vector>

namespace tessellon::forms::testing {
namespace {

using engine::Box;

// The bounds of what is drawn on a light background (the text of a box, its anti-aliased edges
// included), or an empty rectangle.
QRect inkBounds(const QImage& shown) {
    // A default QRect is null, and uniting a null rectangle with another yields the other, so the
    // first dark pixel starts the bounds. With no dark pixel the result keeps width 0 and right()
    // of -1.
    QRect ink;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (qGray(shown.pixel(x, y)) < 200) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// The settings dialog of a started program.
class SettingsDialog : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so each one starts from a freshly started
    // program. Anything that must exist on disk before the start cannot be prepared in a test body
    // of this fixture.
    void SetUp() override { h.start(); }
    void TearDown() override { form().hide(); }

    TSettingsForm& form() { return h.program.settingsForm(); }
    // The search goes through the whole widget tree, so boxes on the page not shown are found too.
    // T has to fit the widget's class: findChild ignores a widget of another type even when the
    // name matches.
    template <typename T = QWidget> T& child(const char* name) {
        T* widget = form().findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    SpinEdit& box(const char* name) { return child<SpinEdit>(name); }
    QCheckBox& check(const char* name) { return child<QCheckBox>(name); }
    QPushButton& button(const char* name) { return child<QPushButton>(name); }
    QComboBox& combo(const char* name) { return child<QComboBox>(name); }
    QLabel& label(const char* name) { return child<QLabel>(name); }

    // The texts of the sixteen depth boxes in the dialog's order (Red, Maroon, Blue ... Black).
    std::vector<std::string> depths() {
        std::vector<std::string> texts;
        // The order comes from kDepthTable, so an index into the result is an index into that
        // table: 0 is Red, 14 White, 15 Black. The temporary std::string lives until the end of
        // the full expression, long enough for the lookup.
        for (const engine::DepthColor& depth : engine::kDepthTable) {
            texts.push_back(box(std::string(depth.boxName).c_str()).text().toStdString());
        }
        return texts;
    }
    static std::vector<std::string> all(const std::string& text) { return std::vector<std::string>(16, text); }

    // Replaces a box's text by typing, as a user does after selecting it.
    static void type(SpinEdit& edit, const QString& text) {
        // The selection makes the first key replace the old text. Each character is a change of
        // its own: typing "12" passes through "1". The keys go directly to the box whether or not
        // it has the focus, so no leaving, and thus no correction of the text, happens here.
        edit.selectAll();
        QTest::keyClicks(&edit, text);
    }

    // Shows the dialog as the active window, so that the focus moves as it does for a user.
    void showActive() {
        // Focus events reach the boxes only in an active window, so tests of leaving a box, of
        // access keys or of the wheel call this first. The ASSERT ends only this helper, not the
        // calling test.
        form().show();
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }

    Harness h;
};

// Copying to the depths happens while typing and takes even unfinished text: "-" appears in all
// sixteen boxes. Only the loss of focus turns it into "0", and that correction is copied to the
// depths like a keystroke.
TEST_F(SettingsDialog, ChangeAllCopiesEveryKeystrokeAndALoneMinusBecomesZeroOnLeaving) {
    showActive();
    SpinEdit& changeAll = box("ChangeAllEdit");
    changeAll.setFocus(Qt::TabFocusReason);
    changeAll.selectAll();
    QTest::keyClick(&changeAll, Qt::Key_1);
    EXPECT_EQ(depths(), all("1"));
    QTest::keyClick(&changeAll, Qt::Key_2);
    EXPECT_EQ(depths(), all("12"));

    changeAll.selectAll();
    QTest::keyClick(&changeAll, Qt::Key_Minus);
    EXPECT_EQ(depths(), all("-"));
    EXPECT_EQ(changeAll.text(), "-");
    // Focusing another box is what makes ChangeAllEdit lose the focus; no key is involved.
    box("RedDepthEdit").setFocus(Qt::TabFocusReason);
    EXPECT_EQ(changeAll.text(), "0");
    EXPECT_EQ(depths(), all("0"));
    EXPECT_TRUE(h.settingsModel.saveEnabled());
}

// Counts notifications per box to show that a change is neither lost nor echoed between widget and
// settings. Maroon's expected 3 is made of two keystrokes copied from ChangeAllEdit and one write
// by the program.
TEST_F(SettingsDialog, EveryTextChangeReachesTheSettingsOnceWhoeverMadeIt) {
    std::map<Box, int> changes;
    const int id = h.settings.subscribe([&](const engine::SettingsChange& change) {
        // The field which is cast to Box only after the kind is known to be Text, since other
        // kinds of change may number something else.
        if (change.kind == engine::SettingsChange::Kind::Text) {
            ++changes[static_cast<Box>(change.which)];
        }
    });
    type(box("ChangeAllEdit"), "12"); // select, "1", "2"
    EXPECT_EQ(changes[Box::ChangeAll], 2);
    EXPECT_EQ(changes[Box::RedDepth], 2);
    QTest::keyClick(&box("RedDepthEdit"), Qt::Key_Up);
    EXPECT_EQ(changes[Box::RedDepth], 3);
    EXPECT_EQ(box("RedDepthEdit").text(), "13");

    // From outside: a write by the program, and a read that resets a bad text during a run.
    h.settings.setText(Box::MaroonDepth, "-4");
    EXPECT_EQ(box("MaroonDepthEdit").text(), "-4");
    EXPECT_EQ(changes[Box::MaroonDepth], 3);
    // "2.5" is not an integer. It is accepted as text, which is the first change; reading it as a
    // number through refreshXs() yields 1 and writes "1" back, which is the second. The box has to
    // follow that write although nobody touched it.
    box("RefreshXEdit").setText("2.5");
    EXPECT_EQ(h.settings.refreshXs(), 1);
    EXPECT_EQ(box("RefreshXEdit").text(), "1");
    EXPECT_EQ(changes[Box::RefreshXs], 2);
    // The subscriber refers to the local map, while h.settings lives on until the fixture is
    // destroyed. Without this call a later change would write into a map that no longer exists.
    h.settings.unsubscribe(id);
}

// The steps build on each other's results. Defaults are 6, with White at 0, so inverting gives -6
// and a plain "0", not "-0", and inverting again restores them. Adding -3 then gives 6 - 3 = 3,
// and 0 - 3 = -3 for White.
TEST_F(SettingsDialog, InvertAddAndStairStepRewriteTheDepths) {
    button("InvertBtn").click();
    std::vector<std::string> inverted = all("-6");
    inverted[14] = "0"; // White
    EXPECT_EQ(depths(), inverted);
    button("InvertBtn").click();
    std::vector<std::string> defaults = all("6");
    defaults[14] = "0";
    EXPECT_EQ(depths(), defaults);

    type(box("AddToAllEdit"), "-3");
    button("AddBitBtn").click();
    std::vector<std::string> added = all("3");
    added[14] = "-3";
    EXPECT_EQ(depths(), added);

    // Only Red's text matters to the stair step; the other depths are overwritten. Position i in
    // the dialog's order gets 40 - 2 * i, so Maroon gets 38 and Black, at 15, gets 10.
    type(box("RedDepthEdit"), "40");
    type(box("StairStepEdit"), "-2");
    button("StairStepBtn").click();
    EXPECT_EQ(depths(),
              (std::vector<std::string>{
                  "40", "38", "36", "34", "32", "30", "28", "26", "24", "22", "20", "18", "16", "14", "12", "10"}));
    EXPECT_TRUE(h.dialogs.errors().empty());
}

// The tool converts and writes one box at a time and stops at the first text that is no integer,
// without undoing the earlier ones. Olive comes just before Navy and is already inverted, while
// Black still holds its 6.
TEST_F(SettingsDialog, AToolMeetingABadTextShowsItsErrorAndKeepsTheBoxesAfterIt) {
    // Written through the settings because the box refuses letters when they are typed.
    h.settings.setText(Box::NavyDepth, "abc");
    button("InvertBtn").click();
    EXPECT_EQ(h.dialogs.errors(), std::vector<std::string>{"'abc' is not a valid integer value."});
    // Tool order: Red, Blue, Aqua, Purple, Fuchsia, Maroon, Teal, Gray, Silver, Olive, Navy ...
    EXPECT_EQ(box("OliveDepthEdit").text(), "-6");
    EXPECT_EQ(box("NavyDepthEdit").text(), "abc");
    EXPECT_EQ(box("BlackDepthEdit").text(), "6");
}

TEST_F(SettingsDialog, SelectAllTogglesAll25BoxesAndItsCaption) {
    // Counts the ticked boxes by walking the palette table, so a check box outside that table,
    // such as SavWinChkBox, does not enter the count.
    const auto marks = [&] {
        int on = 0;
        for (int row = 0; row < engine::kPaletteSize; ++row) {
            on += check(std::string(engine::kPaletteTable[row].boxName).c_str()).isChecked() ? 1 : 0;
        }
        return on;
    };
    button("SelectAllBtn").click();
    EXPECT_EQ(marks(), 25);
    EXPECT_EQ(button("SelectAllBtn").text(), "Deselect &All");
    EXPECT_TRUE(h.settingsModel.saveEnabled());
    button("SelectAllBtn").click();
    EXPECT_EQ(marks(), 0);
    EXPECT_EQ(button("SelectAllBtn").text(), "Select &All");
    EXPECT_FALSE(check("SavWinChkBox").isChecked());
}

// A colour number holds red in its lowest byte, so 255 is pure red, QColor(255, 0, 0). The number
// typed in CustomC2Edit colours the caption of Custom2Box at once, and the reset has to recolour
// that caption as well as restore the text.
TEST_F(SettingsDialog, DepthDefaultUndoesAMarkAndACustomColour) {
    check("CheckBox1").click();
    EXPECT_TRUE(h.settings.flag(engine::Flag::CheckBox1));
    type(box("CustomC2Edit"), "255");
    EXPECT_EQ(check("Custom2Box").palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
    // The edits above have already enabled saving. Clearing the flag makes the last check depend
    // on the DepthDefaultBtn click alone.
    h.settingsModel.setSaveEnabled(false);

    button("DepthDefaultBtn").click();
    EXPECT_FALSE(check("CheckBox1").isChecked());
    EXPECT_EQ(box("CustomC2Edit").text(), "0");
    EXPECT_EQ(check("Custom2Box").palette().color(QPalette::Active, QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_TRUE(button("SaveBtn").isEnabled());
}

// The label and box of the custom dot colour are enabled only while the last item, "Custom", is
// picked. Resetting the page must therefore do more than restore texts: it picks White again,
// which disables both, and puts the custom number back to 0.
TEST_F(SettingsDialog, PickingCustomOffersTheCustomDotColourUntilMiscDefault) {
    QComboBox& colors = combo("DotColorCBox");
    EXPECT_FALSE(label("CustomLbl").isEnabled());
    EXPECT_FALSE(box("CustomWCEdit").isEnabled());
    QTest::keyClick(&colors, Qt::Key_End); // the user picks the last item, "Custom"
    EXPECT_EQ(colors.currentText(), "Custom");
    EXPECT_TRUE(label("CustomLbl").isEnabled());
    EXPECT_TRUE(box("CustomWCEdit").isEnabled());
    EXPECT_TRUE(button("SaveBtn").isEnabled());
    type(box("CustomWCEdit"), "255");
    EXPECT_EQ(label("CustomLbl").palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));

    type(box("RefreshXEdit"), "400");
    button("MiscDefaultBtn").click();
    EXPECT_EQ(colors.currentText(), "White");
    EXPECT_FALSE(label("CustomLbl").isEnabled());
    EXPECT_FALSE(box("CustomWCEdit").isEnabled());
    EXPECT_EQ(box("CustomWCEdit").text(), "0");
    EXPECT_EQ(box("RefreshXEdit").text(), "2000");
}

// Bounds apply on leaving, not while typing. An integer below the minimum is raised to it, here 0
// to 1, whereas a depth text that is no integer becomes 0.
TEST_F(SettingsDialog, ALeftRefreshBoxIsClampedIntoItsBounds) {
    showActive();
    SpinEdit& refresh = box("RefreshXEdit");
    refresh.setFocus(Qt::TabFocusReason);
    type(refresh, "0");
    EXPECT_EQ(refresh.text(), "0"); // still being typed
    // Saving is switched off after the typing, so the enabled button below proves that the
    // correction made on leaving counts as a change of its own.
    h.settingsModel.setSaveEnabled(false);
    box("RefreshPEdit").setFocus(Qt::TabFocusReason);
    EXPECT_EQ(refresh.text(), "1");
    EXPECT_TRUE(button("SaveBtn").isEnabled());

    // A depth box takes 6.5 while typed and 0 once left.
    box("RedDepthEdit").setFocus(Qt::TabFocusReason);
    type(box("RedDepthEdit"), "6.5");
    box("MaroonDepthEdit").setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box("RedDepthEdit").text(), "0");
}

TEST_F(SettingsDialog, ABoxWithoutTheFocusShowsItsWholeValue) {
    showActive();
    // The boxes in question are on the second page, and grabbing their pixels is only meaningful
    // while that page is the one shown.
    child<QTabWidget>("PageControl1").setCurrentIndex(1);
    // How wide the drawn text of a box is: from its first dark column to its last.
    const auto inkWidth = [](SpinEdit& edit) {
        const QImage shown = edit.findChild<QLineEdit*>()->grab().toImage();
        int first = shown.width();
        int last = -1;
        for (int x = 0; x < shown.width(); ++x) {
            for (int y = 0; y < shown.height(); ++y) {
                if (qGray(shown.pixel(x, y)) < 128) {
                    first = std::min(first, x);
                    last = x;
                    break;
                }
            }
        }
        return last - first + 1;
    };
    const struct {
        const char* box;
        const char* typed; // nullptr: written by the program
        const char* shown;
    } cases[] = {
        {"RefreshEdit", "2147480001", "2147480000"}, // clamped on leaving
        {"RefreshXEdit", "1999999999", "1999999999"},
        {"RefreshPEdit", nullptr, "2147480000"}, // the only box written here by the program
        {"RefreshPXEdit", "0", "1"},
    };
    // A typed case enters the box, types and leaves by focusing a button, which triggers the
    // clamping: 2147480001 is one above the maximum and becomes 2147480000. The case without typed
    // text never gives its box the focus, so the drawing after a plain program write is covered
    // too.
    for (const auto& c : cases) {
        SpinEdit& edit = box(c.box);
        if (c.typed != nullptr) {
            edit.setFocus(Qt::TabFocusReason);
            type(edit, c.typed);
            button("MiscDefaultBtn").setFocus(Qt::TabFocusReason);
        } else {
            h.settings.setText(engine::Box::PatternRefreshLines, c.shown);
        }
        ASSERT_EQ(edit.text(), c.shown) << c.box;
        // The font's bounding width is the measure, less two pixels, because the pale edges of a
        // glyph do not pass the threshold of 128. A text scrolled or cut by several digits falls
        // far below that.
        const QFontMetrics metrics(edit.findChild<QLineEdit*>()->font());
        EXPECT_GE(inkWidth(edit), metrics.boundingRect(c.shown).width() - 2) << c.box;
    }
}

// Of the five typed characters "-", "1" and "2" are taken, and "a" and the space each emit
// keyRefused. Backspace is an editing key and emits nothing.
TEST_F(SettingsDialog, TypingRefusesOtherCharactersWithABeepButPasteIsNotFiltered) {
    SpinEdit& red = box("RedDepthEdit");
    QSignalSpy beeps(&red, &SpinEdit::keyRefused);
    red.selectAll();
    QTest::keyClicks(&red, "-1a2 ");
    EXPECT_EQ(red.text(), "-12");
    EXPECT_EQ(beeps.count(), 2);
    QTest::keyClick(&red, Qt::Key_Backspace);
    EXPECT_EQ(red.text(), "-1");
    EXPECT_EQ(beeps.count(), 2);

    // A paste skips the character filter: "7x" lands in the box and in the settings as it is,
    // without a beep. Code that reads a depth therefore has to cope with texts no keyboard could
    // have typed.
    QGuiApplication::clipboard()->setText("7x");
    red.selectAll();
    QTest::keyClick(&red, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(red.text(), "7x");
    EXPECT_EQ(h.settings.text(Box::RedDepth), "7x");
    EXPECT_EQ(beeps.count(), 2);
}

// The step belongs to the box: 200 for RefreshXEdit, 5 for PatternWidthEdit, 1 for a depth.
// Bounded boxes stop at their limits, so 3 - 5 gives 1, and a text that is no number counts as the
// minimum, so "abc" steps up to 0 + 5.
TEST_F(SettingsDialog, UpAndDownStepFromTheSpinValueAndClampBoundedBoxes) {
    const struct {
        const char* box;
        const char* text;
        Qt::Key key;
        const char* expected;
    } cases[] = {
        {"RefreshXEdit", "2000", Qt::Key_Up, "2200"},
        {"PatternWidthEdit", "30", Qt::Key_Down, "25"},
        {"RefreshEdit", "3", Qt::Key_Down, "1"},                   // 3 - 5, clamped
        {"RefreshPXEdit", "2147480000", Qt::Key_Up, "2147480000"}, // at the maximum
        {"CustomC1Edit", "abc", Qt::Key_Up, "5"},                  // the minimum, then the step
        {"RedDepthEdit", "-7", Qt::Key_Down, "-8"},
        {"RedDepthEdit", "2147483647", Qt::Key_Up, "2147483647"}, // no wrap past the range
    };
    for (const auto& c : cases) {
        SpinEdit& edit = box(c.box);
        edit.setText(c.text);
        QTest::keyClick(&edit, c.key);
        EXPECT_EQ(edit.text(), c.expected) << c.box << " from " << c.text;
    }

    // The up button under the mouse, and how soon a held button repeats.
    showActive();
    SpinEdit& dots = box("DotWidthEdit");
    child<QTabWidget>("PageControl1").setCurrentIndex(1);
    // Where the up button lies is up to the style, so its rectangle is asked for with an option
    // filled from the box itself. Clicking its centre raises the dot width from its default 8 to
    // 9.
    QStyleOptionSpinBox option;
    option.initFrom(&dots);
    option.subControls = QStyle::SC_SpinBoxUp;
    option.buttonSymbols = dots.buttonSymbols();
    const QRect up = dots.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &dots);
    QTest::mouseClick(&dots, Qt::LeftButton, {}, up.center());
    EXPECT_EQ(dots.text(), "9");
    // Both hints are in milliseconds: 400 before a held button starts to repeat, then 100 between
    // steps.
    EXPECT_EQ(dots.style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatThreshold, nullptr, &dots), 400);
    EXPECT_EQ(dots.style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, &dots), 100);
}

// The expected file is the default one with a single value exchanged. In "5 30 6" the 30 is the
// pattern width and the 6 is Red's depth. Comparing whole files shows that no other value moved,
// and a successful save shows no message.
TEST_F(SettingsDialog, SaveChangesWritesTheFileAndDisablesItself) {
    type(box("RedDepthEdit"), "-3");
    // A click on a disabled button does nothing, so the rest of the test would be meaningless if
    // typing had not enabled this one.
    ASSERT_TRUE(button("SaveBtn").isEnabled());
    button("SaveBtn").click();
    EXPECT_FALSE(button("SaveBtn").isEnabled());
    std::string expected = testsupport::kDefaultsFile;
    expected.replace(expected.find("5 30 6"), 6, "5 30 -3");
    EXPECT_EQ(readFile(h.directory.file("Settings.kvf")), expected);
    EXPECT_TRUE(h.dialogs.messages().empty());
}

TEST_F(SettingsDialog, AFailedSaveSaysSoAndStaysEnabled) {
    // A directory of the same name makes opening the file for writing fail on any platform,
    // without touching permissions.
    std::filesystem::create_directory(h.directory.file("Settings.kvf")); // a folder in the way
    check("CheckBox1").click();
    button("SaveBtn").click();
    ASSERT_EQ(h.dialogs.messages().size(), 1u);
    const auto& message = h.dialogs.messages().front();
    EXPECT_EQ(message.kind, platform::testing::ScriptedDialogs::MessageKind::ErrorWithNo);
    EXPECT_EQ(message.title, "Error");
    EXPECT_EQ(message.text, "Unable to save settings to file.");
    EXPECT_TRUE(button("SaveBtn").isEnabled());
}

// Loading must not act like typing. The file gives ChangeAllEdit a 9 and each depth a 4, and the
// depths have to stay at 4 instead of taking over the 9.
TEST_F(SettingsDialog, LoadSettingsShowsTheLoadedValuesInTheBoxes) {
    std::string file = testsupport::kDefaultsFile;
    file.replace(file.find("5 30 6 6 6 6 6 6"), 16, "5 30 4 4 4 4 4 4");
    // The depths are spread over three lines of the file: six after the pattern width, seven here
    // and three on the next line. The eighth number on this line is the text of ChangeAllEdit, and
    // White's 0 stands just before it.
    file.replace(file.find("6 6 6 6 6 6 0 6"), 15, "4 4 4 4 4 4 4 9");
    file.replace(file.find("6 6 6 1 1"), 9, "4 4 4 1 1");
    // The first two numbers are list positions: 0 to 1 moves the dots to "Bottom", and 14 to 16
    // changes White to the last colour, "Custom". The two 8s, dot width and height, stay.
    file.replace(file.find("0 14 8 8"), 8, "1 16 8 8");
    writeFile(h.directory.file("four.oxl"), file);
    h.dialogs.acceptFile(h.directory.file("four.oxl"));
    h.click("LoadSettings1");
    EXPECT_EQ(depths(), all("4"));
    EXPECT_EQ(box("ChangeAllEdit").text(), "9");
    EXPECT_EQ(combo("DotPosCBox").currentText(), "Bottom");
    EXPECT_EQ(combo("DotColorCBox").currentText(), "Custom");
    EXPECT_TRUE(box("CustomWCEdit").isEnabled());
    EXPECT_TRUE(button("SaveBtn").isEnabled());
}

TEST_F(SettingsDialog, ControlsCarryTheirCaptionsColoursAndHints) {
    const struct {
        const char* name;
        const char* caption; // a label's, button's or check box's text; empty for a box
        // An invalid QColor() stands for the dialog's normal text colour.
        QColor text;
        const char* hint;
    } cases[] = {
        {"Label1", "&Pattern width:", QColor(128, 0, 0), "Random pattern width."},
        {"PatternWidthEdit", "", QColor(128, 0, 0), "This number must be an integer."},
        {"Label5", "&Ma&roon depth:", QColor(0, 0, 255), ""},
        {"RedDepthEdit", "", QColor(0, 0, 255), "This number must be an integer."},
        {"BlackDepthEdit", "", QColor(0, 0, 255), ""},
        {"Label17", "C&hange all depths:", QColor(255, 0, 0), ""},
        {"AddToAllEdit", "", QColor(255, 0, 0), ""},
        {"Label21", "to a&ll depths.", QColor(255, 0, 0), ""},
        {"StairStepBtn", "S&tair Step By:", QColor(255, 0, 0), "Stair steps all depths starting with red."},
        {"StairStepEdit", "", QColor(255, 0, 0), "Stair step value."},
        {"InvertBtn", "&Invert All Depths", QColor(255, 0, 0), ""},
        {"SelectAllBtn", "Select &All", QColor(0, 0, 255), ""},
        {"BitBtn1", "D&one", QColor(255, 0, 0), ""},
        {"CustomC1Edit", "", QColor(0, 0, 128), "Custom color1"},
        {"CustomC2Edit", "", QColor(0, 0, 128), "Custom color2"},
        {"CheckBox12", "Yellow", QColor(255, 255, 0), ""},
        {"CheckBox17", "Light Blue", QColor(0x60, 0xBC, 0xD8), ""},
        {"CheckBox21", "Hot Pink", QColor(0xFF, 0x0A, 0x66), ""},
        {"RefreshEdit", "", QColor(), "Y Refresh"},
        {"RefreshPXEdit", "", QColor(), "X Refresh"},
        {"Label27", "&X's.", QColor(), ""},
        {"ResetAttribBtn", "&Reset Attributes", QColor(), ""},
    };
    const QColor normal = form().palette().color(QPalette::Active, QPalette::WindowText);
    for (const auto& c : cases) {
        QWidget& widget = child(c.name);
        const QString caption = widget.property("text").toString();
        if (*c.caption != '\0') {
            EXPECT_EQ(caption, c.caption) << c.name;
        }
        // The palette role depends on the kind of widget: a push button draws its caption with
        // ButtonText, a box its digits with Text, and labels and check boxes use WindowText.
        // Asking for the wrong role would compare a colour that is never drawn.
        const QPalette::ColorRole role = qobject_cast<QPushButton*>(&widget) != nullptr ? QPalette::ButtonText
                                         : qobject_cast<SpinEdit*>(&widget) != nullptr  ? QPalette::Text
                                                                                        : QPalette::WindowText;
        EXPECT_EQ(widget.palette().color(QPalette::Active, role), c.text.isValid() ? c.text : normal) << c.name;
        EXPECT_EQ(widget.toolTip(), c.hint) << c.name;
    }
    // Silver gets a grey ground behind its caption; the Window colour is painted only because
    // autoFillBackground is on. Black has no colour of its own and follows the dialog's text
    // colour.
    EXPECT_EQ(check("CheckBox14").palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_TRUE(check("CheckBox14").autoFillBackground());
    EXPECT_EQ(check("CheckBox16").palette().color(QPalette::Active, QPalette::WindowText), normal);
}

// A caption in a pale colour is readable only on grey, but its tick must not take on that colour.
// Comparing the darkest pixel of each tick square with Black's shows this, as a yellow tick, for
// instance, would come out much lighter.
TEST_F(SettingsDialog, PaleCaptionsStandOnGreyAndEveryTickShowsInTheTextColour) {
    showActive();
    button("SelectAllBtn").click(); // every colour ticked
    QGroupBox& group = child<QGroupBox>("GroupBox1");
    const QColor grey(128, 128, 128);
    // Both lambdas read this image by reference, so it has to be grabbed again after each change
    // of colour and before they are called.
    QImage shown;
    // The colour painted behind a box's caption, at its right end.
    const auto behindCaption = [&](QCheckBox& box) {
        return QColor(shown.pixel(box.mapTo(&group, QPoint(box.width() - 2, box.height() / 2))));
    };
    // The darkest grey level in a box's tick square.
    const auto darkestTick = [&](QCheckBox& box) {
        QStyleOptionButton option;
        option.initFrom(&box);
        // The style gives the square in the check box's own coordinates, while the image covers
        // the whole group, hence the translation.
        const QRect square = box.style()
                                 ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box)
                                 .translated(box.mapTo(&group, QPoint()));
        int darkest = 255;
        for (int y = square.top(); y <= square.bottom(); ++y) {
            for (int x = square.left(); x <= square.right(); ++x) {
                darkest = std::min(darkest, qGray(shown.pixel(x, y)));
            }
        }
        return darkest;
    };
    shown = group.grab().toImage();
    const int plainTick = darkestTick(check("CheckBox16")); // Black's caption is in the text colour
    const struct {
        const char* name;
        bool onGrey;
    } cases[] = {
        {"CheckBox14", true},  // Silver, as designed
        {"CheckBox13", true},  // White
        {"CheckBox12", true},  // Yellow
        {"CheckBox19", true},  // Pale Yellow
        {"CheckBox11", true},  // Lime
        {"CheckBox4", true},   // Aqua
        {"CheckBox15", false}, // Gray
        {"CheckBox1", false},  // Red
        {"CheckBox6", false},  // Fuchsia
        {"CheckBox17", false}, // Light Blue
        {"CheckBox16", false}, // Black
    };
    for (const auto& c : cases) {
        QCheckBox& box = check(c.name);
        // An unticked box has no tick to measure, so its darkness would say nothing.
        ASSERT_TRUE(box.isChecked()) << c.name;
        EXPECT_EQ(behindCaption(box) == grey, c.onGrey) << c.name;
        EXPECT_EQ(darkestTick(box), plainTick) << c.name;
    }

    // A custom colour follows the same rule whenever it changes.
    for (auto [value, onGrey] : {std::pair{0xFFFFFF, true}, std::pair{0x0000FF, false}, std::pair{0xC0FFFF, true}}) {
        box("CustomC1Edit").setValue(value);
        shown = group.grab().toImage();
        EXPECT_EQ(behindCaption(check("Custom1Box")) == grey, onGrey) << std::hex << value;
        EXPECT_EQ(darkestTick(check("Custom1Box")), plainTick) << std::hex << value;
    }
}

// A stray step on ChangeAllEdit would overwrite all sixteen depths, so boxes without the focus
// must ignore the wheel and must not take the focus from it either. The last turn, over the
// focused box, shows that the same event does step a box, from 6 to 7.
TEST_F(SettingsDialog, AWheelOverChangeAllWithoutTheFocusRewritesNoDepth) {
    showActive();
    SpinEdit& red = box("RedDepthEdit");
    red.setFocus(Qt::TabFocusReason);
    const std::vector<std::string> before = depths();
    const auto turnWheel = [](SpinEdit& over) {
        // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user.
        const QPointF at = QPointF(over.rect().center());
        QWheelEvent wheel(
            at, over.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&over, &wheel);
    };
    for (SpinEdit* over : {&box("ChangeAllEdit"), &box("BlackDepthEdit"), &box("PatternWidthEdit")}) {
        turnWheel(*over);
    }
    EXPECT_EQ(depths(), before);
    EXPECT_EQ(box("ChangeAllEdit").text(), "6");
    EXPECT_EQ(box("PatternWidthEdit").text(), "30");
    EXPECT_TRUE(red.hasFocus());
    turnWheel(red);
    EXPECT_EQ(red.text(), "7") << "the box with the focus";
}

// The order of the cases matters. Two labels share Alt+R, so the first press goes to Red and the
// next one moves on to Maroon.
TEST_F(SettingsDialog, AccessKeysMoveTheFocusToTheLabelledBox) {
    showActive();
    const struct {
        QKeyCombination key;
        const char* focused;
    } cases[] = {
        {Qt::ALT | Qt::Key_K, "BlackDepthEdit"},
        {Qt::ALT | Qt::Key_Q, "AquaDepthEdit"},
        {Qt::ALT | Qt::Key_R, "RedDepthEdit"},    // "&Red depth:" ...
        {Qt::ALT | Qt::Key_R, "MaroonDepthEdit"}, // ... and "&Ma&roon depth:" share Alt+R
        {Qt::ALT | Qt::Key_H, "ChangeAllEdit"},
    };
    for (const auto& c : cases) {
        QTest::keyClick(&form(), c.key.key(), c.key.keyboardModifiers());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focused);
    }
    QTest::keyClick(&form(), Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(child<QTabWidget>("PageControl1").currentIndex(), 1) << "Alt+M is the page's own key";
}

// Every caption shows whole in the fixed client area: each control is at least as wide as its
// text needs and lies inside the dialog.
// Seven digits, the widest text of seven characters, show whole in every box of both pages at
// the dialog's own size; a longer text that a box cuts shows its beginning, and the tooltip tells
// the whole text above the box's hint.
TEST_F(SettingsDialog, EveryBoxShowsSevenCharactersAndTellsACutTextInItsTooltip) {
    showActive();
    EXPECT_EQ(form().size(), QSize(487, 374));
    QTabWidget& pages = child<QTabWidget>("PageControl1");
    // Whether a box shows its whole text, as its pixels show it.
    const auto showsWhole = [](QLineEdit& line) {
        // Two conditions are needed: the ink must be as wide as the font says, and it must end
        // short of the right edge, since a text running into the edge may be cut there.
        const QRect ink = inkBounds(line.grab().toImage());
        return ink.width() >= line.fontMetrics().boundingRect(line.text()).width() - 2 &&
               ink.right() < line.width() - 2;
    };
    constexpr const char* kLonger = "-2147483648";
    // Collects the boxes too narrow for the eleven characters of kLonger, so that the loop at the
    // end can require certain ones to be among them. Otherwise the branch for cut texts could go
    // unused without notice.
    std::vector<std::string> cut;
    int boxes = 0;
    for (int page = 0; page < pages.count(); ++page) {
        pages.setCurrentIndex(page);
        for (SpinEdit* edit : pages.widget(page)->findChildren<SpinEdit*>()) {
            const std::string name = edit->objectName().toStdString();
            QLineEdit& line = *edit->findChild<QLineEdit*>();
            // Written as the program writes a box (the custom dot colour enabled, as it is while
            // "Custom" is picked).
            edit->setEnabled(true);
            edit->setText("9999999");
            EXPECT_TRUE(showsWhole(line)) << name;
            EXPECT_EQ(edit->toolTip(), edit->hint()) << name;

            edit->setText(kLonger);
            if (showsWhole(line)) {
                EXPECT_EQ(edit->toolTip(), edit->hint()) << name;
            } else {
                cut.push_back(name);
                // For RedDepthEdit this is "-2147483648", a line break and "This number must be an
                // integer."; a box without a hint shows the number alone. The brackets make the
                // first addition one with a QString, as two plain character pointers cannot be
                // added.
                EXPECT_EQ(edit->toolTip(), edit->hint().isEmpty() ? kLonger : kLonger + ("\n" + edit->hint())) << name;
                EXPECT_EQ(line.cursorPosition(), 0) << name; // its beginning shows
            }
            // A short text must bring the plain hint back, so the tooltip is worked out anew at
            // each change.
            edit->setText("6");
            EXPECT_EQ(edit->toolTip(), edit->hint()) << name;
            ++boxes;
        }
    }
    // Guards the loop itself: if the search missed a box, the checks above would silently skip it.
    EXPECT_EQ(boxes, engine::kBoxCount);
    // The depths and the tools are seven digits wide; the cadences show every value they take.
    for (const char* name : {"RedDepthEdit", "BlackDepthEdit", "PatternWidthEdit", "AddToAllEdit", "StairStepEdit"}) {
        EXPECT_NE(std::find(cut.begin(), cut.end(), name), cut.end()) << name;
    }
    EXPECT_EQ(box("RedDepthEdit").toolTip(), "This number must be an integer.");
}

// Equal minimum and maximum sizes are what fix the dialog's size, so a caption that outgrows its
// control cannot be rescued by enlarging the window. Both pages are measured, each while it is
// shown.
TEST_F(SettingsDialog, EveryCaptionFitsTheFixedClientArea) {
    form().show();
    EXPECT_EQ(form().size(), QSize(487, 374));
    EXPECT_EQ(form().minimumSize(), form().maximumSize());
    const Qt::WindowFlags flags = form().windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form().parentWidget(), &h.main());

    QTabWidget& pages = child<QTabWidget>("PageControl1");
    for (int page = 0; page < pages.count(); ++page) {
        pages.setCurrentIndex(page);
        Harness::pump();
        int checked = 0;
        for (QWidget* widget : pages.widget(page)->findChildren<QWidget*>()) {
            // Skips hidden widgets and the helpers Qt creates inside its own controls, whose
            // object names start with "qt_".
            if (!widget->isVisibleTo(&form()) || widget->objectName().startsWith("qt_")) {
                continue;
            }
            const QRect inDialog(widget->mapTo(&form(), QPoint(0, 0)), widget->size());
            EXPECT_TRUE(form().rect().contains(inDialog)) << widget->objectName().toStdString();
            const bool captioned = qobject_cast<QLabel*>(widget) != nullptr ||
                                   qobject_cast<QAbstractButton*>(widget) != nullptr ||
                                   qobject_cast<QGroupBox*>(widget) != nullptr;
            if (!captioned) {
                continue;
            }
            const QString caption = widget->property(qobject_cast<QGroupBox*>(widget) ? "title" : "text").toString();
            // A label that wraps its words needs their lines' room; any other caption one line's.
            const auto* label = qobject_cast<QLabel*>(widget);
            // The height of 1000 only leaves room for wrapping; the width is the label's own, so
            // the result is the height its lines take at that width. TextShowMnemonic keeps the
            // "&" of an access key out of the measurement.
            const QSize needed = label != nullptr && label->wordWrap()
                                     ? widget->fontMetrics()
                                           .boundingRect(QRect(0, 0, widget->width(), 1000),
                                                         Qt::TextWordWrap | Qt::TextShowMnemonic,
                                                         caption)
                                           .size()
                                     : widget->fontMetrics().size(Qt::TextShowMnemonic, caption);
            EXPECT_GE(widget->width(), needed.width()) << widget->objectName().toStdString();
            EXPECT_GE(widget->height(), needed.height()) << widget->objectName().toStdString();
            // A push button or a group may be narrower than the style's usual minimum, but leaves
            // room around its caption.
            const bool tight =
                qobject_cast<QPushButton*>(widget) != nullptr || qobject_cast<QGroupBox*>(widget) != nullptr;
            const int least = tight ? needed.width() + 8 : widget->minimumSizeHint().width();
            EXPECT_GE(widget->width(), least) << widget->objectName().toStdString();
            ++checked;
        }
        // Without a lower limit the test would pass even if the filters above skipped all widgets.
        EXPECT_GT(checked, 10);
    }
    for (const char* name : {"AllDefaultsBtn", "BitBtn1", "SaveBtn"}) {
        QPushButton& bottom = button(name);
        EXPECT_GE(bottom.width(), bottom.sizeHint().width()) << name;
        EXPECT_TRUE(form().rect().contains(bottom.geometry())) << name;
    }
}

// The dialog is closed in two ways, by its button and by reject(), and the page must survive both.
TEST_F(SettingsDialog, ThePageShownIsKeptWhileTheDialogIsHidden) {
    QTabWidget& pages = child<QTabWidget>("PageControl1");
    EXPECT_EQ(pages.currentWidget()->objectName(), "DepthColorsTab");
    bool shown = false;
    // Queued before the click because the dialog runs inside it: the timer fires in the dialog's
    // event loop, and closing the dialog there lets the click return.
    QTimer::singleShot(0, &form(), [&] {
        pages.setCurrentIndex(1);
        button("BitBtn1").click();
    });
    h.click("Settings1");
    QTimer::singleShot(0, &form(), [&] {
        shown = form().isVisible();
        form().reject(); // the close box
    });
    h.click("Settings1");
    EXPECT_TRUE(shown);
    EXPECT_EQ(pages.currentWidget()->objectName(), "MiscTab");
}

// Uses a harness of its own, since WinSett.kvf has to be in place before start() for the button to
// be enabled. Deleting the file leaves nothing to reset, so the button disables itself.
TEST(SettingsDialogAtStart, ResetAttributesDeletesTheWindowFileAndDisablesItself) {
    Harness h;
    writeFile(h.directory.file("WinSett.kvf"), "0 574 484 200 150 1 1 1 1 0 0 126 232 864 477");
    h.start();
    QPushButton& reset = *h.program.settingsForm().findChild<QPushButton*>("ResetAttribBtn");
    ASSERT_TRUE(reset.isEnabled());
    reset.click();
    EXPECT_FALSE(std::filesystem::exists(h.directory.file("WinSett.kvf")));
    EXPECT_FALSE(reset.isEnabled());
}

// A depth picture that uses all sixteen depth colours in vertical bands, and white.
engine::Bitmap everyDepthColour() {
    // The width is 17 * 9 = 153. Columns 0 to 8 stay white, and band b covers 9 + 9b to 17 + 9b,
    // so the last band ends at column 152, the right edge.
    engine::Bitmap bitmap(17 * 9, 40, engine::clWhite);
    for (int y = 0; y < 40; ++y) {
        for (int band = 0; band < 16; ++band) {
            for (int x = 0; x < 9; ++x) {
                bitmap.setPixel(9 + band * 9 + x, y, engine::kDepthTable[band].color);
            }
        }
    }
    return bitmap;
}

// The stereogram of that picture, with width dots, after the given settings took effect.
engine::Bitmap stereogram(Harness& h) {
    const std::string depth = h.directory.file("depth.bmp");
    platform::Picture::fromBitmap(everyDepthColour()).save(depth);
    h.open(depth);
    h.click("GenerateWidthDots1");
    h.click("Go2");
    // A depth text the generator could not read would show up here as an error, not only as a
    // different picture. The bitmap is returned as a copy.
    EXPECT_TRUE(h.dialogs.errors().empty());
    return *h.main().image1().picture().bitmapIfAny();
}

// Every field set through the dialog's controls, as a user does it, gives the same file and the
// same stereogram as a settings file with those values.
TEST_F(SettingsDialog, EverySettingSetInTheDialogMakesTheSameStereogramAsASettingsFile) {
    // The order of the steps is essential. ChangeAllEdit comes before the single depths because it
    // overwrites them, and "Custom" is picked before CustomWCEdit is filled because that box is
    // disabled until then. AddToAllEdit and StairStepEdit are only filled, as pressing their
    // buttons would change the depths.
    showActive();
    button("SelectAllBtn").click();
    // Everything was ticked just before, so these clicks clear marks 3, 13 and 16, the three zeros
    // among the first 25 numbers of the expected file.
    check("CheckBox3").click();
    check("CheckBox13").click();
    check("CheckBox16").click();
    type(box("CustomC1Edit"), "255");
    type(box("CustomC2Edit"), "65280");
    type(box("PatternWidthEdit"), "24");
    type(box("ChangeAllEdit"), "9");
    // All sixteen values differ, so two depths swapped on the way to the file or back would be
    // noticed.
    const char* depthTexts[] = {"12", "3", "-2", "7", "0", "5", "11", "2", "8", "4", "1", "10", "6", "13", "-1", "9"};
    for (int i = 0; i < engine::kDepthCount; ++i) {
        type(box(std::string(engine::kDepthTable[i].boxName).c_str()), depthTexts[i]);
    }
    type(box("AddToAllEdit"), "4");
    type(box("StairStepEdit"), "2");
    child<QTabWidget>("PageControl1").setCurrentIndex(1);
    QTest::keyClick(&combo("DotPosCBox"), Qt::Key_Down);
    QTest::keyClick(&combo("DotColorCBox"), Qt::Key_End);
    type(box("CustomWCEdit"), "16711680");
    type(box("DotWidthEdit"), "5");
    type(box("DotHeightEdit"), "3");
    check("SavWinChkBox").click();
    type(box("RefreshEdit"), "7");
    type(box("RefreshXEdit"), "300");
    type(box("RefreshPEdit"), "4");
    type(box("RefreshPXEdit"), "900");
    button("SaveBtn").click();
    form().hide();

    // The file does not keep the dialog's order of depths. After 7 from RefreshEdit and the width
    // 24 come Red's 12 and Blue's -2, while Maroon's 3 is only the sixth depth. The last line
    // holds RefreshPXEdit before RefreshPEdit and has no line end.
    const std::string file = "Format1.0\r\n"
                             "1 1 0 1 1 1 1 1 1 1 1 1 0 1 1 0 1 1 1 1 1 1 1 1 1 255 65280 1\r\n"
                             "7 24 12 -2 7 0 5 3\r\n"
                             "8 6 13 4 11 9 -1 9\r\n"
                             "10 2 1 4 2\r\n"
                             "1 16 5 3 1 300\r\n"
                             "16711680\r\n"
                             "900 4";
    EXPECT_EQ(readFile(h.directory.file("Settings.kvf")), file);
    const engine::Bitmap fromDialog = stereogram(h);

    // A second program that gets its values from the file alone, so equal pictures mean that
    // typing and loading lead to the same settings.
    Harness fromFile;
    fromFile.start();
    writeFile(fromFile.directory.file("chosen.oxl"), file);
    fromFile.dialogs.acceptFile(fromFile.directory.file("chosen.oxl"));
    fromFile.click("LoadSettings1");
    EXPECT_EQ(fromDialog, stereogram(fromFile));
    // Rules out that both sides merely returned the depth picture unchanged, which would also make
    // them equal.
    EXPECT_NE(fromDialog, everyDepthColour());
}

} // namespace
} // namespace tessellon::forms::testing
