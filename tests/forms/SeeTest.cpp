// View > Reveal Depth and View > 3D Preview.
#include "DepthMaps.h"

#include "forms/Preview3D.h"
#include "forms/Reveal.h"
#include "platform/io/DepthPng.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace tessellon::forms::testing {
namespace {

// A stereogram of the grey dome in full depth, made by tessellon-render, pasted into the window as
// a picture copied from elsewhere would be.
engine::Bitmap pasteStereogram(Harness& h) {
    const std::string map = writeGreyDome(h.directory.file("dome.png"), 240, 120);
    const std::string stereogram = h.directory.file("dome-3d.png");
    // The fixed seed keeps the stereogram the same from one test run to the next, since the tests
    // check single pixels of what is revealed from it.
    EXPECT_EQ(runRender({map, "--full-depth", "--seed", "3", "-o", stereogram}), 0);
    engine::Bitmap picture = platform::Picture::load(stereogram).bitmap();
    h.clipboard.offer(platform::Picture::fromBitmap(picture));
    h.main().Panel1MouseMove();
    h.click("Paste1");
    return picture;
}

// Finds the form by its object name among the main window's children, so call it after the menu
// click that shows the form.
TRevealForm& revealForm(Harness& h) {
    auto* form = h.main().findChild<TRevealForm*>("RevealForm");
    EXPECT_NE(form, nullptr);
    return *form;
}

TPreview3DForm& previewForm(Harness& h) {
    auto* form = h.main().findChild<TPreview3DForm*>("Preview3DForm");
    EXPECT_NE(form, nullptr);
    return *form;
}

TEST(See, RevealDepthShowsTheDepthOfThePictureInAWindowOfItsOwn) {
    Harness h;
    h.start();
    const engine::Bitmap stereogram = pasteStereogram(h);
    h.click("RevealDepth1");
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    TRevealForm& form = revealForm(h);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isWindow());
    // The checks below need a depth that was found, so the test ends here without one. Of the
    // range text only the first 37 characters are compared, which stops inside a word and leaves
    // the rest of the sentence free to change.
    ASSERT_TRUE(form.depth().has_value());
    // The default pattern width 30 and near depth 10: separations 20 to 30, padded by a pixel.
    EXPECT_EQ(form.rangeLbl().text().left(37).toStdString(), "Separations from 19 to 31 pixels; a r");
    const engine::Bitmap& shown = form.revealImage().bitmap();
    EXPECT_EQ(shown.width(), 240);
    EXPECT_EQ(shown.height(), 120);
    // Column 2 is nearer to the left edge than the smallest separation, 19, and gets the colour
    // for no depth instead of a grey.
    EXPECT_EQ(shown.pixel(2, 60), TRevealForm::kNotFoundColour) << "the pair would leave the picture";
    // The far plane at 30, a twelfth of the way from the largest separation 31: grey 21.
    EXPECT_EQ(shown.pixel(215, 10), 0x151515u) << "the far plane, nearly black";
    // On the same scale the nearest separation, 20, gives 255 * 11 / 12, about 234 or 0xEA, so the
    // bound of 0xE0 leaves a little room. Full white would need 19, the padded end of the range.
    // One byte is enough to read because a grey has three equal channels.
    EXPECT_GT(shown.pixel(120, 60) & 0xFFu, 0xE0u) << "the top of the dome, near white";
    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), stereogram) << "the main picture is left alone";

    // Changing the index redraws the image at once, so the bitmap is fetched anew for each check.
    // The far plane matches itself when shifted and comes out black, while the top of the dome
    // repeats at a smaller separation and leaves a difference.
    form.viewCombo().setCurrentIndex(static_cast<int>(TRevealForm::View::ShiftedDifference));
    EXPECT_EQ(form.revealImage().bitmap().pixel(215, 10), 0u) << "the far plane repeats at its separation";
    EXPECT_NE(form.revealImage().bitmap().pixel(120, 60), 0u);

    // Save As writes the depth file of the contract.
    form.viewCombo().setCurrentIndex(static_cast<int>(TRevealForm::View::Depth));
    const std::string saved = h.directory.file("dome-depth.png");
    // The answer to the file dialog is set before the click that opens it.
    h.dialogs.acceptFile(saved);
    form.saveAsBtn().click();
    ASSERT_TRUE(h.dialogs.errors().empty());
    const auto info = platform::readDepthPngInfo(saved);
    ASSERT_TRUE(info.has_value());
    // The file carries the padded range, 19 to 31, not the 20 to 30 the stereogram was made with.
    EXPECT_EQ(info->range, (engine::SeparationRange{19, 31}));
    EXPECT_FALSE(info->crossEyed);

    // Cross-eyed viewing reveals again, and saves so.
    form.crossEyedCheck().click();
    // Revealing is done within the click on the check box, so the new depth can be read straight
    // away.
    ASSERT_TRUE(form.depth().has_value());
    EXPECT_TRUE(form.depth()->crossEyed);
    h.dialogs.acceptFile(saved);
    form.saveAsBtn().click();
    // The same path is saved a second time, so reading crossEyed as true also shows that the first
    // file, where it was false, was replaced.
    EXPECT_TRUE(platform::readDepthPngInfo(saved)->crossEyed);
}

TEST(See, RevealDepthSaysWhenThereIsNothingToReveal) {
    Harness h;
    h.start();
    h.click("RevealDepth1");
    // With no picture at all the answer is an error box; a picture without a repeat, below, opens
    // the window and says so in its label instead.
    EXPECT_EQ(h.dialogs.errors(),
              (std::vector<std::string>{"There is no picture in the window: open or paste a stereogram first."}));
    // A depth picture holds no repeat: the window says so and saves nothing.
    const std::string depth = writeDepthPicture(h.directory.file("depth.bmp"), 90, 40);
    h.open(depth);
    h.click("RevealDepth1");
    TRevealForm& form = revealForm(h);
    EXPECT_EQ(form.rangeLbl().text().toStdString(),
              "No repeating pattern found: this does not look like a stereogram.");
    EXPECT_FALSE(form.saveAsBtn().isEnabled());
}

TEST(See, ThreeDPreviewShowsTheMapInFullDepthInEveryKind) {
    Harness h;
    h.start();
    ImportAnswers answers;
    // Answers the import dialog when it comes up: full depth is chosen, and returning true accepts
    // the dialog. Like the file name, it must be in place before ImportDepthMap1 is clicked.
    answers.next([](TImportDepthMapForm& form) {
        form.fullDepthBtn().setChecked(true);
        return true;
    });
    h.dialogs.acceptFile(writeGreyDome(h.directory.file("dome.png"), 160, 90));
    h.click("ImportDepthMap1");
    // The preview's text and separations below hold only for a map in full depth, so the test ends
    // here if the import did not give one.
    ASSERT_TRUE(h.main().inFullDepth());
    // A copy, not a reference, so that the comparison at the end would notice a change made to the
    // picture in the window.
    const engine::Bitmap before = *h.main().image1().picture().bitmapIfAny();
    h.click("N3DPreview1");
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    TPreview3DForm& form = previewForm(h);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.sourceLbl().text().toStdString(),
              "The depth map in full depth: the far plane at a separation of 30 pixels, the nearest at 20.");
    // The map itself gives the depth, so there is no way of viewing to choose; for a picture whose
    // depth is revealed the box is enabled.
    EXPECT_FALSE(form.crossEyedCheck().isEnabled());
    struct Case {
        TPreview3DForm::Kind kind;
        std::int32_t width;
    };
    // A pair sets two views of 160 pixels side by side with kPairGap between them; the other kinds
    // keep the width of the map. Wiggle must stay last, because the wait and the saved GIF after
    // the loop need it selected.
    for (const Case c : {Case{TPreview3DForm::Kind::Anaglyph, 160},
                         Case{TPreview3DForm::Kind::ParallelPair, 2 * 160 + engine::kPairGap},
                         Case{TPreview3DForm::Kind::CrossedPair, 2 * 160 + engine::kPairGap},
                         Case{TPreview3DForm::Kind::Wiggle, 160}}) {
        form.kindCombo().setCurrentIndex(static_cast<int>(c.kind));
        EXPECT_EQ(form.previewImage().bitmap().width(), c.width) << static_cast<int>(c.kind);
        EXPECT_EQ(form.wiggleTimer().isActive(), c.kind == TPreview3DForm::Kind::Wiggle);
    }
    // The wiggle alternates the two views and saves as an animated GIF.
    QTest::qWait(2 * TPreview3DForm::kWiggleMs);
    // After the wait either view may be showing, depending on timing, so both are accepted. The
    // next check that the two views differ keeps this one from being trivial.
    EXPECT_TRUE(form.previewImage().bitmap() == form.views()->left ||
                form.previewImage().bitmap() == form.views()->right);
    EXPECT_FALSE(form.views()->left == form.views()->right);
    const std::string gif = h.directory.file("dome.gif");
    h.dialogs.acceptFile(gif);
    form.saveAsBtn().click();
    ASSERT_TRUE(h.dialogs.errors().empty());
    // The first six bytes of a GIF are its signature and version; 89a is the version that has
    // frame delays.
    EXPECT_EQ(readFile(gif).substr(0, 6), "GIF89a");
    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), before);
    EXPECT_TRUE(h.main().inFullDepth()) << "the preview keeps the map";
}

TEST(See, ThreeDPreviewOfAStereogramShowsItsRevealedDepth) {
    Harness h;
    h.start();
    pasteStereogram(h);
    h.click("N3DPreview1");
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    TPreview3DForm& form = previewForm(h);
    EXPECT_EQ(form.sourceLbl().text().toStdString(),
              "The depth revealed from the picture: separations from 19 to 31 pixels.");
    EXPECT_TRUE(form.crossEyedCheck().isEnabled());
    // Copied before the click, because the views are made again for the other way of viewing and
    // the old one is needed for the comparison.
    const engine::Bitmap wallEyed = form.views()->left;
    form.crossEyedCheck().click();
    EXPECT_FALSE(form.views()->left == wallEyed) << "the larger separations come near";
    const std::string pair = h.directory.file("pair.png");
    // The kind shown is the kind saved, so it is chosen before Save As: two views of the 240 pixel
    // wide picture and the gap.
    form.kindCombo().setCurrentIndex(static_cast<int>(TPreview3DForm::Kind::ParallelPair));
    h.dialogs.acceptFile(pair);
    form.saveAsBtn().click();
    EXPECT_EQ(platform::Picture::load(pair).width(), 2 * 240 + engine::kPairGap);
}

} // namespace
} // namespace tessellon::forms::testing
