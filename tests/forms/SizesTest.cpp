// Sizes for the screen or the page: Import Depth Map's full depth sized for the medium, and
// Print Settings' "print at true size".
#include "DepthMaps.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace tessellon::forms::testing {
namespace {

// The click on the import command opens the form and runs the queued lambda, so the answer and the
// file must both be queued before it. The later checks follow one 300 dpi choice through the
// engine settings, the print settings and the printed rectangle.
TEST(Sizes, ImportSizedForAPrintSetsThePatternWidthAndNearDepthAndPrintsAtThatSize) {
    Harness h;
    h.start();
    ImportAnswers answers;
    answers.next([](TImportDepthMapForm& form) {
        form.fullDepthBtn().setChecked(true);
        EXPECT_FALSE(form.sizeForMediumCheck().isChecked()) << "off until asked for";
        EXPECT_TRUE(form.nearDepthEdit().isEnabled());
        form.sizeForMediumCheck().setChecked(true);
        form.printMediumBtn().setChecked(true);
        form.printDpiEdit().setValue(300);
        // By hand: 31.75 mm at 300 dpi is 375 px; a quarter of an inch 75 px; 75 x 4 + 1 depths.
        EXPECT_EQ(form.sizesLbl().text().toStdString(),
                  "Pattern width 31.75 mm (375 px), near depth 6.35 mm (75 px), nearest repeat 25.4 mm: 301 "
                  "distinct depths at 4 subpixels a pixel.");
        EXPECT_EQ(form.sizeWarningLbl().text(), "");
        EXPECT_EQ(form.nearDepthEdit().value(), 75);
        EXPECT_FALSE(form.nearDepthEdit().isEnabled()) << "the plan gives it";
        // A percentage is a share of the far separation, here the 375 px pattern width: 0.2 x 375
        // = 75, the same near depth that 6.35 mm gave.
        form.depthRangeEdit().setText("20%");
        EXPECT_EQ(form.nearDepthEdit().value(), 75) << "a fifth of 375";
        form.oversampleEdit().setValue(2);
        // The near depth stays 75 px, so halving the subpixels gives 75 x 2 + 1 = 151 depths.
        EXPECT_NE(form.sizesLbl().text().indexOf("151 distinct depths at 2 subpixels"), -1);
        return true;
    });
    h.dialogs.acceptFile(writeGreyDome(h.directory.file("dome.png"), 160, 90));
    h.click("ImportDepthMap1");
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    ASSERT_TRUE(h.main().inFullDepth());
    EXPECT_EQ(h.settings.text(engine::Box::PatternWidth), "375");
    EXPECT_EQ(h.main().importChoices().grey.nearDepth, 75);
    EXPECT_EQ(h.program.printSettingsForm().trueSizeDpi(), 300);

    // Printed at true size on a 1200-dpi printer each pixel takes four device pixels.
    TPrintSettingsForm& print = h.program.printSettingsForm();
    EXPECT_FALSE(print.trueSizeDpiEdit().isEnabled());
    print.trueSizeChkBox().setChecked(true);
    EXPECT_TRUE(print.trueSizeDpiEdit().isEnabled());
    EXPECT_FALSE(print.wRatioEdit().isEnabled()) << "the ratios do not apply";
    h.printer.setDotsPerInch(1200);
    h.dialogs.accept();
    h.click("Print1");
    ASSERT_EQ(h.printer.jobs().size(), 1u);
    // The 160 x 90 picture at 1200 / 300 = 4 device pixels each covers 640 x 360. Its corner at 5,
    // 5 comes from the print position, not from the scaling.
    EXPECT_EQ(h.printer.jobs().front().drawings.front().rect, (platform::PageRect{5, 5, 640, 360}));

    // The next import starts with the same sizing.
    answers.next([](TImportDepthMapForm& form) {
        EXPECT_TRUE(form.sizeForMediumCheck().isChecked());
        EXPECT_TRUE(form.printMediumBtn().isChecked());
        EXPECT_EQ(form.depthRangeEdit().text(), "20%");
        return false;
    });
    h.dialogs.acceptFile(h.directory.file("dome.png"));
    h.click("ImportDepthMap1");
    // The expectations inside the second lambda count only if it ran; this count proves that both
    // forms were shown.
    EXPECT_EQ(answers.shown(), 2);
}

TEST(Sizes, TheImportWarnsOfRepeatsTheEyesCannotFuseAndRefusesRangesThatGiveNoDepth) {
    testing::Harness h;
    h.start();
    engine::GreyImage grey;
    grey.width = 2;
    grey.height = 1;
    grey.levels = {0, 255};
    TImportDepthMapForm form(grey, state::DepthMapChoices{});
    MediumChoices medium;
    medium.enabled = true;
    medium.print = true;
    medium.printDpi = 72;
    // A loaded pattern 200 pixels wide keeps its width: 70.56 mm at 72 dpi.
    form.setMedium(medium, 96, 200);
    // 200 px / 72 dpi x 25.4 = 70.56 mm, which is wider than the 63.5 mm between the eyes.
    EXPECT_EQ(form.sizeWarningLbl().text().toStdString(),
              "The far separation (70.56 mm) exceeds the eye separation (63.5 mm): the eyes would have to turn "
              "outwards.");
    // The pattern stays 200 px wide, so a finer print shrinks the separation and the opposite
    // warning appears.
    form.printDpiEdit().setValue(300); // 16.93 mm
    EXPECT_NE(form.sizeWarningLbl().text().indexOf("may fuse two repeats"), -1);
    form.screenMediumBtn().setChecked(true);
    // The 96 is the second argument of setMedium; the ampersand marks the shortcut letter.
    EXPECT_EQ(form.screenMediumBtn().text(), "T&his screen (96 dpi)");
    EXPECT_NE(form.sizesLbl().text().indexOf("(200 px)"), -1);
    form.depthRangeEdit().setText("none");
    EXPECT_EQ(form.sizeWarningLbl().text().toStdString(),
              "The depth range (none) must be millimetres (6.35 mm) or a share of the far separation (0.2, 20%).");
    // A bad range still yields a plan, one that carries a problem, so the optional must be checked
    // before it is dereferenced.
    ASSERT_TRUE(form.sizePlan().has_value());
    EXPECT_TRUE(form.sizePlan()->problem.has_value());
}

} // namespace
} // namespace tessellon::forms::testing
