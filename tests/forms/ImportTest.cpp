/*
 * Drives the main window's depth map import from the file dialog to the saved stereogram, then
 * checks the filter lists of the picture dialogs. A typical import test writes a picture into the
 * harness's directory, queues a function in ImportAnswers that plays the user in the import
 * dialog, queues the file dialog's answer and clicks ImportDepthMap1. Both answers have to be
 * queued before the click, because the dialogs come up while it runs. What the import did is then
 * read from the main window's picture and importChoices(), the depth boxes and the enabled
 * commands.
 */
#include "DepthMaps.h"

#include "cli/Render.h"
#include "engine/GreyDepth.h"
#include "forms/ImportDepthMap.h"
#include "forms/PictureFilters.h"
#include "platform/desktop/Dialogs.h"
#include "platform/io/PictureKinds.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>

namespace tessellon::forms::testing {
namespace {

// A grey ramp, black at the left, white at the right.
engine::Bitmap greyRamp(int height = 6) {
    // One column for each of the 256 grey levels, so that every 8-bit level occurs; the rows are
    // all alike.
    engine::Bitmap ramp(256, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Multiplying by 0x010101 copies x into all three colour bytes: x = 128 is 0x80 and
            // gives 0x808080, a pure grey.
            ramp.setPixel(x, y, static_cast<engine::TColor>(x) * 0x010101u);
        }
    }
    return ramp;
}

// Follows one import with depth colours from the dialog's first defaults to the window's state
// afterwards. The expected picture comes from quantising the same ramp with the same options
// through the engine, so the window is held to the engine's result and not to a stored image.
TEST(ImportDepthMap, SetsTheDepthBoxesAndShowsThePictureAsPasteDoes) {
    Harness h;
    h.start();
    const std::string path = h.directory.file("ramp.png");
    platform::Picture::fromBitmap(greyRamp()).save(path);
    // Off before the import. The same button is checked again afterwards, so its change has to
    // come from the import.
    ASSERT_FALSE(h.program.settingsForm().saveBtn().isEnabled());
    const std::string pathBarBefore = h.pathBar();

    ImportAnswers answers;
    // Runs while the import dialog is up. Returning true accepts the dialog; returning false, as
    // in the cancel test below, dismisses it.
    answers.next([](TImportDepthMapForm& form) {
        EXPECT_EQ(form.choices(), state::DepthMapChoices{}) << "the first time: the defaults";
        EXPECT_FALSE(form.previewImage().pixmap().isNull());
        form.depthColoursBtn().setChecked(true);
        form.levelsEdit().setValue(4);
        form.nearDepthEdit().setValue(9);
        form.farDepthEdit().setValue(1);
        // Four levels spread evenly from far 1 to near 9, in steps of 8/3: 1, 3.67, 6.33 and 9,
        // shown rounded.
        EXPECT_EQ(form.depthsLbl().text().toStdString(), "Depths from dark to light: 1 4 6 9");
        return true;
    });
    h.dialogs.acceptFile(path);
    h.click("ImportDepthMap1");
    ASSERT_EQ(answers.shown(), 1);
    EXPECT_TRUE(h.dialogs.errors().empty());

    // In order: 4 levels, near depth 9, far depth 1, and white as the near end, which is the
    // dialog's default since the answer above leaves that choice alone.
    const engine::GreyDepthOptions chosen{4, 9, 1, true};
    EXPECT_EQ(h.main().importChoices().mode, state::DepthMapMode::DepthColours);
    EXPECT_EQ(h.main().importChoices().grey, chosen);
    EXPECT_FALSE(h.main().inFullDepth());
    const engine::Bitmap* picture = h.main().image1().picture().bitmapIfAny();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(*picture, engine::quantiseGrey(engine::greyFromColors(greyRamp()), chosen));
    // With white near, the far depth 1 lands in the black box and the near depth 9 in the white
    // one. Red, the second of the four colours, takes the second depth, 4.
    EXPECT_EQ(h.settings.text(engine::Box::BlackDepth), "1");
    EXPECT_EQ(h.settings.text(engine::Box::WhiteDepth), "9");
    EXPECT_EQ(h.settings.text(engine::Box::RedDepth), "4") << "four levels: black, red, gray, white";
    EXPECT_EQ(h.settings.text(engine::Box::LimeDepth), "6") << "a colour the picture does not use";
    EXPECT_TRUE(h.settingsModel.saveEnabled());
    EXPECT_TRUE(h.program.settingsForm().saveBtn().isEnabled());

    // As a paste: placed and fitted, the start-up picture gone, the document commands on, the
    // path bar as it was.
    EXPECT_FALSE(h.main().image2().isVisible());
    EXPECT_TRUE(h.main().goMenu().isEnabled());
    for (const char* name : {"SaveAs1", "Print1", "Copy1"}) {
        EXPECT_TRUE(h.item(name).isEnabled()) << name;
    }
    // Save writes to the last Save As name, and there has been none yet.
    EXPECT_FALSE(h.item("Save1").isEnabled());
    // The picture is 256 by 6; the panel around it is 4 larger each way.
    EXPECT_EQ(h.main().panel1().size(), QSize(260, 10));
    EXPECT_EQ(h.panel(2), "Image Width: 256, Image Height: 6");
    EXPECT_EQ(h.pathBar(), pathBarBefore);
}

// An import starts a new picture, as Open does: Save, which writes to the last Save As name,
// waits for the next Save As, so the file saved before is never overwritten by the import's
// stereogram. Paste keeps Save as it was.
TEST(ImportDepthMap, AnImportLeavesSaveToTheNextSaveAs) {
    Harness h;
    h.start();
    const std::string map = h.directory.file("ramp.png");
    platform::Picture::fromBitmap(greyRamp()).save(map);
    // Opening and saving a depth picture first gives Save a target. Without it Save would be off
    // from the start and the checks in the loop would prove nothing.
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 40, 20));
    const std::string saved = h.directory.file("a.bmp");
    h.dialogs.acceptFile(saved);
    h.click("SaveAs1");
    // The file's bytes are the witness: whatever the import and its run do, this content must
    // still be there until the next Save As.
    const std::string before = readFile(saved);

    // Both import modes go through the same steps. The assertion on Save1 at the top makes sure
    // that a pass starts with Save on.
    for (const bool fullDepth : {false, true}) {
        SCOPED_TRACE(fullDepth ? "full depth" : "depth colours");
        ASSERT_TRUE(h.item("Save1").isEnabled());
        ImportAnswers answers;
        answers.next([fullDepth](TImportDepthMapForm& form) {
            (fullDepth ? form.fullDepthBtn() : form.depthColoursBtn()).setChecked(true);
            return true;
        });
        h.dialogs.acceptFile(map);
        h.click("ImportDepthMap1");
        ASSERT_EQ(answers.shown(), 1);
        EXPECT_FALSE(h.item("Save1").isEnabled());
        // Makes a stereogram from the import, the result that must not reach the old file through
        // Save.
        h.click("Go2");
        h.click("Save1"); // Ctrl+S: nothing while Save is disabled
        EXPECT_EQ(readFile(saved), before);
        EXPECT_TRUE(h.item("SaveAs1").isEnabled());

        // Save As makes Save write there again.
        h.dialogs.acceptFile(saved);
        h.click("SaveAs1");
        EXPECT_TRUE(h.item("Save1").isEnabled());
        EXPECT_EQ(h.pathBar(), saved);
        // Puts the file back as it was when the loop began. The Save As above wrote the import's
        // stereogram to it, while the next pass compares it with the bytes read before the loop,
        // which came from this same 40 by 20 picture.
        h.open(writeDepthPicture(h.directory.file("depth.bmp"), 40, 20));
        h.dialogs.acceptFile(saved);
        h.click("SaveAs1");
    }
    EXPECT_TRUE(h.dialogs.errors().empty());

    // The last pass ended with a Save As, so Save is on here and the paste has to leave it on.
    h.clipboard.offer(platform::Picture::fromBitmap(engine::Bitmap(4, 4)));
    h.click("Paste1");
    EXPECT_TRUE(h.item("Save1").isEnabled()) << "Paste leaves Save as it was";
}

// Three rounds on one window: an accepted import, one cancelled in the import dialog and one
// cancelled already in the file dialog. shown() counts over the whole test, so it goes to 1, then
// 2, and stays at 2.
TEST(ImportDepthMap, RemembersTheChoicesAndCancelChangesNothing) {
    Harness h;
    h.start();
    const std::string path = h.directory.file("ramp.png");
    platform::Picture::fromBitmap(greyRamp()).save(path);
    ImportAnswers answers;
    answers.next([](TImportDepthMapForm& form) {
        form.depthColoursBtn().setChecked(true);
        form.levelsEdit().setValue(5);
        form.blackNearBtn().setChecked(true);
        return true;
    });
    h.dialogs.acceptFile(path);
    h.click("ImportDepthMap1");
    ASSERT_EQ(answers.shown(), 1);
    // A copy, so that the comparison after the cancelled import still has the earlier picture even
    // if the window's own were replaced.
    const engine::Bitmap imported = *h.main().image1().picture().bitmapIfAny();
    // A depth typed by hand after the import: if Cancel filled the boxes again from the choices,
    // the 77 would be lost.
    h.settings.setText(engine::Box::BlackDepth, "77");
    const std::vector<std::string> depths = depthTexts(h.settings);

    // The dialog shows the last choices; changed and cancelled, it changes nothing.
    answers.next([](TImportDepthMapForm& form) {
        EXPECT_TRUE(form.depthColoursBtn().isChecked());
        EXPECT_EQ(form.levelsEdit().value(), 5);
        EXPECT_TRUE(form.blackNearBtn().isChecked());
        EXPECT_FALSE(form.whiteNearBtn().isChecked());
        // A change that is thrown away with the dialog: importChoices() has to hold 5 levels
        // afterwards, not 2.
        form.levelsEdit().setValue(2);
        return false;
    });
    // No file is named in this answer, so the one the dialog already holds is used, which has to
    // be the ramp imported before.
    h.dialogs.accept();
    h.click("ImportDepthMap1");
    ASSERT_EQ(answers.shown(), 2);
    EXPECT_EQ(h.main().importDialog1().fileName, path) << "the file dialog starts at the last file";
    EXPECT_EQ(h.main().importChoices().grey.levels, 5);
    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), imported);
    EXPECT_EQ(depthTexts(h.settings), depths);

    // A cancelled file dialog opens no import dialog.
    h.dialogs.cancel();
    h.click("ImportDepthMap1");
    EXPECT_EQ(answers.shown(), 2);
    EXPECT_EQ(h.dialogs.unanswered(), 0);
}

// The dialog refuses depths that the pattern a run would use cannot show, says why and stays open
// for a better choice; the pattern is the settings' width for a random one, else the loaded one.
TEST(ImportDepthMap, DepthsAtOrBeyondThePatternWidthAreRefusedAndTheDialogStaysOpen) {
    Harness h;
    h.start();
    const std::string path = h.directory.file("ramp.png");
    platform::Picture::fromBitmap(greyRamp()).save(path);
    ImportAnswers answers;
    // One attempt in the open dialog: the two depths to enter, and the message that OK has to give
    // for them.
    struct Step {
        int nearDepth;
        int farDepth;
        const char* refusal; // nullptr: accepted
    };
    // Presses OK after each step; true when the dialog closed.
    auto answer = [&](const std::vector<Step>& steps) {
        // The steps are captured by value, so the stored function has its own copy. The harness is
        // captured by reference and outlives the answers because it is declared before them.
        answers.next([&h, steps](TImportDepthMapForm& form) {
            form.depthColoursBtn().setChecked(true);
            for (const Step& step : steps) {
                form.nearDepthEdit().setValue(step.nearDepth);
                form.farDepthEdit().setValue(step.farDepth);
                // Errors pile up over the whole test, so each step compares with the count just
                // before its own OK.
                const std::size_t before = h.dialogs.errors().size();
                form.findChild<QPushButton*>("OkBtn")->click();
                if (step.refusal != nullptr) {
                    EXPECT_TRUE(form.isVisible()) << step.nearDepth << " " << step.farDepth;
                    EXPECT_EQ(h.dialogs.errors().size(), before + 1);
                    EXPECT_EQ(h.dialogs.errors().back(), step.refusal);
                } else {
                    EXPECT_FALSE(form.isVisible()) << step.nearDepth << " " << step.farDepth;
                    EXPECT_EQ(h.dialogs.errors().size(), before);
                    return true;
                }
            }
            // Reached when every step was refused: the dialog is still open and gets cancelled.
            return false;
        });
        h.dialogs.acceptFile(path);
        h.click("ImportDepthMap1");
    };

    const std::vector<std::string> depths = depthTexts(h.settings);
    // The limit is exclusive: against a width of 30, depths of 30 and 31 are refused and 29 goes
    // through. The first two steps break the rule with the near and the far depth in turn.
    answer({{30, 0, "The near depth (30) and the far depth (0) must both be less than the pattern width (30)."},
            {0, 31, "The near depth (0) and the far depth (31) must both be less than the pattern width (30)."},
            {29, 0, nullptr}});
    // OK was pressed three times but the dialog was shown once, so the refusals left it open.
    ASSERT_EQ(answers.shown(), 1);
    EXPECT_EQ(h.main().importChoices().grey.nearDepth, 29);
    EXPECT_EQ(h.settings.text(engine::Box::WhiteDepth), "29");

    // A narrower pattern width in the settings refuses the same depths; nothing changes on Cancel.
    h.settings.setText(engine::Box::PatternWidth, "12");
    // The 3 is a mark: an accepted import would put the near depth in this box, as the 29 above
    // shows.
    h.settings.setText(engine::Box::WhiteDepth, "3");
    answer({{29, 0, "The near depth (29) and the far depth (0) must both be less than the pattern width (12)."}});
    ASSERT_EQ(answers.shown(), 2);
    EXPECT_EQ(h.settings.text(engine::Box::WhiteDepth), "3");
    EXPECT_EQ(h.main().importChoices().grey.nearDepth, 29);

    // A loaded pattern counts with its own width.
    const std::string strip = h.directory.file("strip.bmp");
    // 40 pixels wide while the settings still say 12, so 39 can be accepted only if the loaded
    // pattern's width is the one that counts.
    platform::Picture::fromBitmap(engine::Bitmap(40, 6, engine::clYellow)).save(strip);
    h.dialogs.acceptFile(strip);
    h.click("LoadPattern1");
    ASSERT_TRUE(h.item("CurrentPattern1").isChecked());
    answer({{40, 0, "The near depth (40) and the far depth (0) must both be less than the pattern width (40)."},
            {39, 0, nullptr}});
    ASSERT_EQ(answers.shown(), 3);
    EXPECT_EQ(h.settings.text(engine::Box::WhiteDepth), "39");
    EXPECT_NE(depthTexts(h.settings), depths);
}

// The picture is read before the import dialog opens, so a bad file ends in an error message
// without that dialog, and the picture opened earlier stays.
TEST(ImportDepthMap, ADamagedFileIsReportedAndChangesNothing) {
    Harness h;
    h.start();
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 20, 10));
    // Begins with the eight signature bytes of a PNG and has plain text where the first chunk
    // belongs, so it looks like a PNG at its start and fails when read on.
    writeFile(h.directory.file("damaged.png"), "\x89PNG\r\n\x1a\n and then nothing of use");
    ImportAnswers answers;
    h.dialogs.acceptFile(h.directory.file("damaged.png"));
    h.click("ImportDepthMap1");
    EXPECT_EQ(answers.shown(), 0);
    ASSERT_EQ(h.dialogs.errors().size(), 1u);
    EXPECT_EQ(h.dialogs.errors().front(), h.directory.file("damaged.png") + ": Stream read error.");
    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), depthBitmap(20, 10));
    // Still off; an import that got as far as the depth boxes would have turned it on, as the
    // first test shows.
    EXPECT_FALSE(h.settingsModel.saveEnabled());
}

// Renders one example map through the dialogs and through runCli, and expects the two files to
// agree byte for byte. That holds both ways to the same quantising, the same random pattern and
// the same PNG writing.
TEST(ImportDepthMap, TheWindowAndTheCommandLineMakeTheSameFile) {
    const std::string example = std::string(TESSELLON_EXAMPLES_DIR) + "/torus.png";
    Harness h;
    h.start();
    ImportAnswers answers;
    answers.next([](TImportDepthMapForm& form) {
        form.depthColoursBtn().setChecked(true);
        return true;
    });
    h.dialogs.acceptFile(example);
    h.click("ImportDepthMap1");
    ASSERT_EQ(answers.shown(), 1);
    h.click("Go2");
    ASSERT_EQ(h.panel(0), "100% Complete");
    const std::string fromWindow = h.directory.file("window.png");
    // Entry 2 of the save dialog's filter is PNG; entries count from 1.
    h.dialogs.acceptFile(fromWindow, 2);
    h.click("SaveAs1");
    ASSERT_TRUE(h.dialogs.errors().empty());

    cli::Options options;
    options.inputs = {example};
    options.output = h.directory.file("command-line.png");
    // The command line is given the harness clock's value as its seed, so that its random pattern
    // can match the window's.
    options.seed = h.clock();
    // The answer above chose the mode and nothing else, so default options stand for the same
    // choices.
    options.greyDepth = engine::GreyDepthOptions{};
    options.quiet = true;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(cli::runCli(options, out, err, false), 0) << err.str();

    const std::string bytes = readFile(fromWindow);
    EXPECT_GT(bytes.size(), 1000u);
    // Byte 0 of a PNG is 0x89 and the three letters follow it, hence the substring from 1.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two binary files into the
    // log.
    EXPECT_TRUE(bytes == readFile(*options.output)) << "the same bytes";
}

// A dialog's filterIndex picks an entry by its place in the list, so a kind added anywhere but at
// the end would change what the older numbers mean.
TEST(PictureDialogs, PngComesLastAndTheOlderEntriesKeepTheirNumbers) {
    Harness h;
    const std::vector<std::string> older = {
        "Bitmaps (*.bmp)",
        "JPEG Image File (*.jpg)",
        "JPEG Image File (*.jpeg)",
        "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png)",
        "Icons (*.ico)",
        "Enhanced Metafiles (*.emf)",
        "Metafiles (*.wmf)",
    };
    for (platform::FileDialog* dialog : {&h.main().openDialog1(), &h.main().openDialog2()}) {
        const std::vector<platform::FileFilter> entries = platform::parseFileFilter(dialog->filter);
        // Seven older entries and PNG make eight; the assertion also guards the indexing below.
        ASSERT_EQ(entries.size(), older.size() + 1) << dialog->name;
        for (std::size_t i = 0; i < older.size(); ++i) {
            EXPECT_EQ(entries[i].description, older[i]) << dialog->name;
        }
        EXPECT_EQ(entries[3].patterns,
                  (std::vector<std::string>{"*.jpg", "*.jpeg", "*.bmp", "*.ico", "*.emf", "*.wmf", "*.png"}));
        // The constant counts from 1 and the vector from 0. The first seven entries were just
        // checked to be other kinds, so this one can only be the eighth, at index 7.
        EXPECT_EQ(entries[kPngFilterIndex - 1].description, "PNG pictures (*.png)");
        EXPECT_EQ(entries[kPngFilterIndex - 1].patterns, std::vector<std::string>{"*.png"});
        EXPECT_EQ(dialog->filterIndex, kBitmapsFilterIndex);
        EXPECT_EQ(dialog->defaultExtension, "bmp");
    }
    const std::vector<platform::FileFilter> save = platform::parseFileFilter(h.main().saveDialog1().filter);
    ASSERT_EQ(save.size(), 2u);
    EXPECT_EQ(h.main().openDialog1().title, "Open");
    EXPECT_EQ(h.main().openDialog2().title, "Load Pattern");
    EXPECT_EQ(save[0].description, "Bitmaps (*.bmp)");
    EXPECT_EQ(save[1].description, "PNG pictures (*.png)");
    EXPECT_EQ(h.main().saveDialog1().filterIndex, 1);
}

// A file named outside the program (its command line) opens under the entry of its kind: every
// extension the program reads has an entry of its own, which lists that extension alone.
TEST(PictureDialogs, EveryExtensionThatLoadsHasAnEntryOfItsOwn) {
    Harness h;
    const std::vector<platform::FileFilter> entries = platform::parseFileFilter(h.main().openDialog1().filter);
    // The fourth entry, All, whose patterns the test above lists one by one.
    const std::vector<std::string>& all = entries[3].patterns;
    for (const platform::PictureFileKind& kind : platform::pictureFileKinds()) {
        for (const std::string_view extension : kind.extensions) {
            SCOPED_TRACE(extension);
            const std::string pattern = std::string("*.").append(extension);
            // All lists it too.
            EXPECT_NE(std::find(all.begin(), all.end(), pattern), all.end());
            // Dropping the star turns *.png into .png and the path into /p/picture.png. The test
            // makes no such file, so the index has to come from the name.
            const int entry = TMainForm::pictureFilterIndex(std::string("/p/picture").append(pattern.substr(1)));
            // The entry has to lie between 1 and the size of the list before it is used, less 1,
            // as an index.
            ASSERT_GE(entry, 1);
            ASSERT_LE(static_cast<std::size_t>(entry), entries.size());
            EXPECT_EQ(entries[static_cast<std::size_t>(entry) - 1].patterns, std::vector<std::string>{pattern});
        }
    }
}

} // namespace
} // namespace tessellon::forms::testing
