/*
 * Tests how the print settings dialog checks, keeps and saves its four texts. The fixture starts
 * the program and offers the boxes by index, in the same order as the form's own texts. Done and
 * Save share one check, which goes through the boxes in order, corrects values out of range and
 * stops at the first text that is not a number. Save is enabled by a change of text and disabled
 * by a successful write, so the order of edits and clicks within a test matters.
 */
#include "Harness.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <filesystem>

namespace tessellon::forms::testing {
namespace {

// The print settings dialog of a started program.
class PrintSettingsDialog : public ::testing::Test {
  protected:
    void SetUp() override { h.start(); }

    TPrintSettingsForm& form() { return h.program.printSettingsForm(); }
    std::array<QLineEdit*, 4> fields() {
        // The order x, y, width ratio, height ratio is also that of the form's text(0) to text(3),
        // which lets typed and resulting texts be compared by index.
        return {&form().xEdit(), &form().yEdit(), &form().wRatioEdit(), &form().hRatioEdit()};
    }
    void setTexts(const std::array<const char*, 4>& texts) {
        for (int i = 0; i < 4; ++i) {
            fields()[i]->setText(texts[i]);
        }
    }
    std::array<std::string, 4> texts() { return {form().text(0), form().text(1), form().text(2), form().text(3)}; }
    QPushButton& doneBtn() { return *form().findChild<QPushButton*>("BitBtn1"); }
    QPushButton& saveBtn() { return form().savePrintSettingsBtn(); }

    // Opens the dialog from the File menu, runs `inside` while it is up, and returns its result.
    int openAnd(const std::function<void()>& inside) {
        // The timer comes first because the click does not return while the dialog is up. For the
        // same reason `inside` must close the dialog, or the test would hang.
        QTimer::singleShot(0, &form(), inside);
        h.click("PrintSettings1");
        return form().result();
    }

    Harness h;
};

// The first two boxes turn negative numbers into "0", and the two ratios turn zero or less into
// "1": "-0.5" becomes "0" and "-2" becomes "1". A text that passes is not reformatted, so "5.0"
// stays "5.0", and "1e999" passes although it is too large for a double.
TEST_F(PrintSettingsDialog, DoneCorrectsOutOfRangeValuesAndKeepsPassingTextsExactly) {
    const struct {
        std::array<const char*, 4> typed;
        std::array<std::string, 4> after;
        const char* error; // empty: none
    } cases[] = {
        {{"-3", "0", "0.01", "5.0"}, {"0", "0", "0.01", "5.0"}, ""},
        {{"12.9", "-0.5", "0", "-2"}, {"12.9", "0", "1", "1"}, ""},
        {{"-1e3", "7", "1e999", "-1e999"}, {"0", "7", "1e999", "1"}, ""},
        // A text that is no number stops the checks there; the corrections before it stay.
        {{"-3", "abc", "0", "0"}, {"0", "abc", "0", "0"}, "'abc' is not a valid floating point value."},
        {{"", "5", "5", "5"}, {"", "5", "5", "5"}, "'' is not a valid floating point value."},
    };
    for (const auto& c : cases) {
        h.dialogs.clearRecords();
        const int result = openAnd([&] {
            setTexts(c.typed);
            doneBtn().click();
        });
        // Done closes the dialog as accepted even when a text is not a number; the error is shown,
        // but it does not hold the dialog open.
        EXPECT_EQ(result, QDialog::Accepted) << c.typed[0];
        EXPECT_FALSE(form().isVisible());
        EXPECT_EQ(texts(), c.after) << c.typed[0];
        // At most one error is expected in each case, since the check ends at the first bad text.
        const std::vector<std::string> expected =
            *c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(h.dialogs.errors(), expected) << c.typed[0];
    }
}

TEST_F(PrintSettingsDialog, TheCloseBoxChecksNothingAndKeepsSaveEnabled) {
    ASSERT_FALSE(saveBtn().isEnabled());
    openAnd([&] {
        form().xEdit().setText("-3");
        form().reject();
    });
    // The same "-3" would have become "0" with Done, so finding it unchanged shows that closing
    // runs no check.
    EXPECT_EQ(form().text(0), "-3");
    EXPECT_TRUE(saveBtn().isEnabled());
    EXPECT_TRUE(h.dialogs.errors().empty());
}

TEST_F(PrintSettingsDialog, SaveWritesTheTextsAndDisablesItselfUntilTheNextChange) {
    const std::string file = h.directory.file("PrintSet.kvf");
    // The default texts, with Save enabled by a change that was undone.
    form().xEdit().setText("9");
    // Save goes by the fact that a text changed, not by comparing with the saved values, so going
    // back to "5" leaves it enabled.
    form().xEdit().setText("5");
    ASSERT_TRUE(saveBtn().isEnabled());
    saveBtn().click();
    // The file holds the four texts in order with single spaces between them.
    EXPECT_EQ(readFile(file), "5 5 7.5 7.5");
    EXPECT_FALSE(saveBtn().isEnabled());

    // Save checks like Done, and its corrections are saved.
    setTexts({"10", "-20", "0", "3,5"});
    EXPECT_TRUE(saveBtn().isEnabled());
    saveBtn().click();
    EXPECT_EQ(h.dialogs.errors(), std::vector<std::string>{"'3,5' is not a valid floating point value."});
    EXPECT_EQ(texts(), (std::array<std::string, 4>{"10", "0", "1", "3,5"}));
    EXPECT_EQ(readFile(file), "5 5 7.5 7.5") << "a failed check writes nothing";
    EXPECT_TRUE(saveBtn().isEnabled());

    form().hRatioEdit().setText("2.50");
    saveBtn().click();
    // The text is written as typed, with its last zero, next to the corrections left by the failed
    // attempt.
    EXPECT_EQ(readFile(file), "10 0 1 2.50");
    EXPECT_FALSE(saveBtn().isEnabled());
}

TEST_F(PrintSettingsDialog, ASaveThatCannotWriteSaysSoAndStaysEnabled) {
    // A file cannot be created where a folder has the same name, so this makes the write fail
    // without depending on access rights.
    std::filesystem::create_directory(h.directory.file("PrintSet.kvf")); // a folder in the way
    form().xEdit().setText("8");
    saveBtn().click();
    EXPECT_EQ(h.dialogs.errors(),
              std::vector<std::string>{"Cannot create file " + h.directory.path() + "//PrintSet.kvf."});
    EXPECT_TRUE(saveBtn().isEnabled());
}

TEST_F(PrintSettingsDialog, IsAFixedDialogOfTheMainWindow) {
    // Shown directly and not through the menu, so no modal loop starts and the checks can follow
    // in plain order.
    form().show();
    EXPECT_EQ(form().parentWidget(), &h.main());
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(form().minimumSize(), form().maximumSize());
    EXPECT_TRUE(form().windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form().windowFlags() & Qt::WindowMaximizeButtonHint);
    for (QLineEdit* field : fields()) {
        EXPECT_FALSE(field->toolTip().isEmpty()) << field->objectName().toStdString();
    }
    EXPECT_EQ(form().xEdit().toolTip(),
              "The smaller this number is, the closer the image will be to the left of the paper.");
    form().hide();
}

} // namespace
} // namespace tessellon::forms::testing
