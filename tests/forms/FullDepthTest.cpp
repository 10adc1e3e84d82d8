/*
 * Follows a grey depth map from the import dialog through the run to the saved stereogram, and
 * checks when the window enters and leaves full depth. An import needs its answer registered with
 * ImportAnswers and its file given to h.dialogs before the menu click, since the dialog runs its
 * own event loop inside that click. Window runs are compared with the command-line renderer byte
 * for byte, which works because both get the same options and the seed from h.clock(). The mode
 * shows in three places that must agree: the main window's map, the mark in the path bar and the
 * note in the settings window.
 */
#include "DepthMaps.h"

#include "cli/Render.h"
#include "engine/FullDepth.h"
#include "platform/io/GreyLevels.h"
#include "state/DepthMapChoices.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

namespace tessellon::forms::testing {
namespace {

// Returns a reference to the window's own bitmap, so a test that needs the picture as it was
// before a later command must copy it. When there is no picture, the failure is recorded and an
// empty static bitmap returned, which stays valid after the call.
const engine::Bitmap& image1(Harness& h) {
    const engine::Bitmap* picture = h.main().image1().picture().bitmapIfAny();
    EXPECT_NE(picture, nullptr);
    static const engine::Bitmap none;
    return picture != nullptr ? *picture : none;
}

// The label is found by its object name and dereferenced at once, so renaming it in the form
// breaks these tests.
QLabel& fullDepthNote(Harness& h) {
    return *h.program.settingsForm().findChild<QLabel*>("FullDepthNoteLbl");
}

// Imports the map in full depth with the dialog's choices as they stand.
void importInFullDepth(Harness& h, ImportAnswers& answers, const std::string& map) {
    // The answer runs from a timer inside the dialog's event loop. Registered after the click it
    // would come too late, because the click returns only when the dialog has closed.
    answers.next([](TImportDepthMapForm& form) {
        form.fullDepthBtn().setChecked(true);
        return true;
    });
    h.dialogs.acceptFile(map);
    h.click("ImportDepthMap1");
    ASSERT_TRUE(h.main().inFullDepth());
}

// The stereogram a run in the window makes, saved by Save As under `name` in the test's folder.
std::string saveAs(Harness& h, const std::string& name) {
    const std::string path = h.directory.file(name);
    // The filter has to fit the extension: 2 for .png, 1 for the .bmp names used here.
    h.dialogs.acceptFile(path, name.ends_with(".png") ? 2 : 1);
    h.click("SaveAs1");
    EXPECT_TRUE(h.dialogs.errors().empty());
    return path;
}

TEST(FullDepth, ImportThenGoGivesTheBytesOfTheCommandLine) {
    Harness h;
    h.start();
    const std::string map = writeGreyDome16(h.directory.file("dome16.png"), 150, 80);
    // Taken before the import, to be compared afterwards: full depth must leave the depth boxes
    // alone.
    const std::vector<std::string> depths = depthTexts(h.settings);
    ImportAnswers answers;
    answers.next([](TImportDepthMapForm& form) {
        EXPECT_TRUE(form.fullDepthBtn().isChecked()) << "full depth the first time";
        EXPECT_FALSE(form.depthColoursBtn().isChecked());
        EXPECT_FALSE(form.levelsEdit().isEnabled());
        EXPECT_FALSE(form.farDepthEdit().isEnabled());
        EXPECT_TRUE(form.nearDepthEdit().isEnabled());
        EXPECT_EQ(form.oversampleEdit().value(), engine::kDefaultOversample);
        EXPECT_EQ(form.oversampleEdit().minimum(), 1);
        EXPECT_EQ(form.oversampleEdit().maximum(), 8);
        EXPECT_TRUE(form.colourNoteLbl().isHidden()) << "a grey picture";
        form.nearDepthEdit().setValue(12);
        form.oversampleEdit().setValue(3);
        form.crossEyedCheck().setChecked(true);
        form.blackNearBtn().setChecked(true);
        // The text follows the choices just made: oversample 3 gives steps of 1/3 pixel, and near
        // depth 12 is the top of the range.
        EXPECT_EQ(form.depthsLbl().text(),
                  "Every grey a depth of its own, from 0 to 12 pixels, in steps of 1/3 pixel.");
        // The preview shows the map itself; in depth colours, the levels' colours.
        const QImage preview = form.previewImage().pixmap().toImage();
        // The 150 x 80 map is scaled to 256 wide, and 80 x 256 / 150 = 136.5 gives 136 rows.
        EXPECT_EQ(preview.size(), QSize(256, 136));
        // The preview's middle is the top of the dome, hence white, and x = 250 is column 146 of
        // the map, beyond the dome, hence black. Choosing black as near does not invert the
        // preview.
        EXPECT_EQ(preview.pixelColor(128, 68), QColor(255, 255, 255));
        EXPECT_EQ(preview.pixelColor(250, 68), QColor(0, 0, 0));
        EXPECT_TRUE(preview.isGrayscale());
        form.depthColoursBtn().setChecked(true);
        EXPECT_TRUE(form.levelsEdit().isEnabled());
        EXPECT_FALSE(form.oversampleEdit().isEnabled());
        EXPECT_FALSE(form.crossEyedCheck().isEnabled());
        // Eleven levels share the range from 12 to 0 in steps of 1.2, each rounded: 10.8 gives 11,
        // 9.6 gives 10, 8.4 gives 8. The list starts at 12 because black was chosen as near.
        EXPECT_EQ(form.depthsLbl().text(), "Depths from dark to light: 12 11 10 8 7 6 5 4 2 1 0");
        EXPECT_FALSE(form.previewImage().pixmap().toImage().isGrayscale());
        // The mode in force when OK is pressed counts, so the test must switch back before it
        // returns.
        form.fullDepthBtn().setChecked(true);
        return true;
    });
    h.dialogs.acceptFile(map);
    h.click("ImportDepthMap1");
    ASSERT_EQ(answers.shown(), 1);
    ASSERT_TRUE(h.dialogs.errors().empty());

    // The window holds the map: its greys shown as a paste shows a picture, its file in the path
    // bar, and the depth boxes untouched.
    ASSERT_TRUE(h.main().inFullDepth());
    EXPECT_EQ(image1(h), engine::greyPicture(platform::loadGreyLevels(map)));
    EXPECT_EQ(h.pathBar(), map + "  [full depth]");
    EXPECT_EQ(h.panel(2), "Image Width: 150, Image Height: 80");
    EXPECT_EQ(depthTexts(h.settings), depths);
    // The import's choices are not part of the settings, so there is nothing new to save there.
    EXPECT_FALSE(h.settingsModel.saveEnabled());
    EXPECT_TRUE(h.main().goMenu().isEnabled());
    // After the tag come the mode (1 for full depth), levels 11, near 12, far 0, 0 for black near,
    // oversample 3 and 1 for cross-eyed.
    EXPECT_EQ(readFile(h.directory.file("DepthMap.kvf")), "DepthMap1 1 11 12 0 0 3 1");

    h.click("Go2");
    ASSERT_EQ(h.panel(0), "100% Complete");
    EXPECT_EQ(h.panel(1), "Pattern Width: 30, Pattern Height: 80");
    const std::string window = saveAs(h, "window.png");
    EXPECT_TRUE(h.main().inFullDepth()) << "Save As keeps the map";
    EXPECT_EQ(h.pathBar(), window) << "the saved stereogram is no map";

    const std::string commandLine = h.directory.file("command-line.png");
    std::string errors;
    // Each option repeats a choice made in the dialog above, with --white-far for black near. A
    // choice added to one side must be added to the other, or the bytes differ.
    ASSERT_EQ(runRender({map,
                         "-o",
                         commandLine,
                         "--full-depth",
                         "--near",
                         "12",
                         "--oversample",
                         "3",
                         "--cross-eyed",
                         "--white-far",
                         "--seed",
                         std::to_string(h.clock()),
                         "--quiet"},
                        &errors),
              0)
        << errors;
    const std::string bytes = readFile(window);
    // Guards the comparison below, which two empty results would also pass.
    EXPECT_GT(bytes.size(), 1000u);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole PNG files.
    EXPECT_TRUE(bytes == readFile(commandLine)) << "the same bytes";

    // Go again renders the map again, not the stereogram on the screen: with the same seed, the
    // same stereogram. Copy and Save keep the map too.
    h.click("Copy1");
    h.click("Go2");
    ASSERT_EQ(h.panel(0), "100% Complete");
    // Save writes to window.png, the name from Save As, so the file compared below is the second
    // run's.
    h.click("Save1");
    EXPECT_TRUE(h.main().inFullDepth());
    EXPECT_TRUE(readFile(window) == readFile(commandLine));
    EXPECT_TRUE(h.dialogs.errors().empty());
}

TEST(FullDepth, ARunStoppedHalfWayLeavesRenderedRowsAboveAndTheGreysBelow) {
    Harness h;
    h.start();
    const std::string map = writeGreyDome(h.directory.file("dome.png"), 300, 400);
    ImportAnswers answers;
    importInFullDepth(h, answers, map);
    // A copy, since the run is about to draw over the window's bitmap.
    const engine::Bitmap greys = image1(h);
    h.click("Go2");
    ASSERT_EQ(h.panel(0), "100% Complete");
    const engine::Bitmap complete = image1(h);

    // The same map again, stopped at a yield of the render pass (the pattern's size is shown once
    // the pattern step is over).
    importInFullDepth(h, answers, map);
    // The first run left its pattern size in this panel. If it stayed, the watcher below could
    // take the pattern step for finished and stop the run too early.
    h.main().statusBar1().setText(1, "");
    h.settings.setText(engine::Box::RefreshLines, "1");
    bool stopped = false;
    QTimer watch;
    // With an interval of 0 the timer fires each time the run lets the event loop work, so it sees
    // the progress as early as possible.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The flag limits this to one click, the second panel shows that the pattern step is over,
        // and the first that the progress has moved on from zero.
        if (!stopped && h.panel(1).starts_with("Pattern Width") && h.panel(0) != "0% Complete") {
            stopped = true;
            h.click("Stop1");
        }
    });
    watch.start();
    h.click("Go2");
    watch.stop();
    ASSERT_TRUE(stopped);
    ASSERT_NE(h.panel(0), "100% Complete");

    const engine::Bitmap& part = image1(h);
    ASSERT_EQ(part.height(), 400);
    int rendered = 0;
    // Counts the rows from the top that match the complete run. The comparison relies on both runs
    // giving the same stereogram for the same map.
    while (rendered < part.height() &&
           std::equal(part.row(rendered), part.row(rendered) + part.width(), complete.row(rendered))) {
        ++rendered;
    }
    EXPECT_GT(rendered, 0);
    // Both bounds matter: with 0 or 400 rows the test would not have seen a run stopped part way.
    EXPECT_LT(rendered, 400);
    for (int y = rendered; y < part.height(); ++y) {
        // Starts at the first row that differs from the complete run, so this also shows that rows
        // are finished strictly from top to bottom.
        ASSERT_TRUE(std::equal(part.row(y), part.row(y) + part.width(), greys.row(y))) << "row " << y;
    }
    EXPECT_TRUE(h.main().inFullDepth());
}

// Every command that puts another picture into Image1 ends full depth: the path bar loses its
// mark, the settings note goes, and Go renders the new picture as the sixteen-colour pass does,
// the same stereogram as the command line's without --full-depth.
TEST(FullDepth, AnotherPictureInTheWindowEndsIt) {
    enum class Command { Open, Reopen, Paste, ImportInDepthColours, BatchPicture };
    for (const Command command :
         {Command::Open, Command::Reopen, Command::Paste, Command::ImportInDepthColours, Command::BatchPicture}) {
        // A failure shows the command as a number in the order of the enum, from 0 for Open to 4
        // for BatchPicture.
        SCOPED_TRACE(static_cast<int>(command));
        Harness h;
        h.start();
        const std::string depth = writeDepthPicture(h.directory.file("depth.bmp"), 90, 40);
        const std::string map = writeGreyDome(h.directory.file("dome.png"), 80, 50);
        // Opened before the import, so that Reopen Last has a file to return to; the import does
        // not take its place as the last opened one.
        if (command == Command::Reopen) {
            h.open(depth);
        }
        ImportAnswers answers;
        importInFullDepth(h, answers, map);
        ASSERT_FALSE(fullDepthNote(h).isHidden());

        cli::Options options;
        // Four of the five commands bring in this same 90 x 40 depth picture; only the import in
        // depth colours replaces the input below.
        options.inputs = {depth};
        switch (command) {
        case Command::Open:
            h.open(depth);
            break;
        case Command::Reopen:
            h.click("Reopen1");
            break;
        case Command::Paste:
            h.clipboard.offer(platform::Picture::fromBitmap(depthBitmap(90, 40)));
            h.main().Panel1MouseMove();
            h.click("Paste1");
            break;
        case Command::ImportInDepthColours:
            answers.next([](TImportDepthMapForm& form) {
                form.depthColoursBtn().setChecked(true);
                return true;
            });
            h.dialogs.acceptFile(map);
            h.click("ImportDepthMap1");
            options.inputs = {map};
            // Default options, because the dialog's answer changes nothing but the mode. Setting
            // them makes the command line read the map as greys turned into depth colours.
            options.greyDepth = engine::GreyDepthOptions{};
            break;
        case Command::BatchPicture:
            h.main().loadBatchPicture(depth);
            break;
        }
        ASSERT_TRUE(h.dialogs.errors().empty());
        EXPECT_FALSE(h.main().inFullDepth());
        EXPECT_EQ(h.main().fullDepthMap(), nullptr);
        EXPECT_TRUE(fullDepthNote(h).isHidden());
        EXPECT_EQ(h.pathBar().find("[full depth]"), std::string::npos) << h.pathBar();

        h.click("Go2");
        ASSERT_EQ(h.panel(0), "100% Complete");
        const std::string window = saveAs(h, "window.bmp");
        options.output = h.directory.file("command-line.bmp");
        options.seed = h.clock();
        options.quiet = true;
        std::ostringstream out;
        std::ostringstream err;
        // Runs the command line's code in this process with its output caught in streams, so its
        // error text can be shown if it fails.
        ASSERT_EQ(cli::runCli(options, out, err, false), 0) << err.str();
        EXPECT_TRUE(readFile(window) == readFile(*options.output));
    }
}

// Choices that the pattern width in force cannot show are refused where they are made, naming
// the value and the range; a pattern width changed below the near depth afterwards fails the run.
TEST(FullDepth, ANearDepthAtOrBeyondThePatternWidthIsRefused) {
    Harness h;
    h.start();
    const std::string map = writeGreyDome(h.directory.file("dome.png"), 60, 30);
    ImportAnswers answers;
    // Presses OK for each near depth in turn; the last is accepted.
    auto answer = [&](std::vector<std::pair<int, const char*>> steps) {
        // The steps are captured by value because the answer runs later, from the dialog's event
        // loop.
        answers.next([&h, steps](TImportDepthMapForm& form) {
            form.fullDepthBtn().setChecked(true);
            for (const auto& [nearDepth, refusal] : steps) {
                form.nearDepthEdit().setValue(nearDepth);
                const std::size_t before = h.dialogs.errors().size();
                form.findChild<QPushButton*>("OkBtn")->click();
                if (refusal == nullptr) {
                    EXPECT_FALSE(form.isVisible()) << nearDepth;
                    // OK has already closed the dialog, and ImportAnswers then ignores the
                    // returned value.
                    return true;
                }
                EXPECT_TRUE(form.isVisible()) << nearDepth;
                EXPECT_EQ(h.dialogs.errors().size(), before + 1);
                EXPECT_EQ(h.dialogs.errors().back(), refusal);
            }
            // Reached only if no step was accepted: the dialog is then cancelled, as otherwise it
            // would stay open and the click would not return.
            return false;
        });
        h.dialogs.acceptFile(map);
        h.click("ImportDepthMap1");
    };
    // The limits for pattern width 30: 30 is one too many, 0 one too few, and 29 is the largest
    // near depth allowed. The refused values are tried in the same dialog, which stays open for
    // another try.
    answer({{30, "The near depth (30) must be from 1 to 29, less than the pattern width (30)."},
            {0, "The near depth (0) must be from 1 to 29, less than the pattern width (30)."},
            {29, nullptr}});
    ASSERT_TRUE(h.main().inFullDepth());
    EXPECT_EQ(h.main().fullDepthMap()->options.nearDepth, 29);

    // The settings' width now lies at the near depth: Go fails with the same message before the
    // pattern changes, the greys stay, and the run is over.
    const engine::Bitmap greys = image1(h);
    // Near depth 29 was valid for width 30, but with width 25 the largest is 24, so the check has
    // to be made again when the run starts.
    h.settings.setText(engine::Box::PatternWidth, "25");
    h.click("Go2");
    EXPECT_EQ(h.dialogs.errors().back(), "The near depth (29) must be from 1 to 24, less than the pattern width (25).");
    EXPECT_EQ(image1(h), greys);
    EXPECT_FALSE(h.main().itemEnabled(&h.item("Stop1")));
    EXPECT_TRUE(h.main().itemEnabled(&h.item("Go2")));

    // A loaded pattern counts with its own width.
    const std::string strip = h.directory.file("strip.bmp");
    platform::Picture::fromBitmap(engine::Bitmap(12, 6, engine::clYellow)).save(strip);
    h.dialogs.acceptFile(strip);
    // Loading a pattern also makes it the one in use, so its width of 12 now sets the limit
    // instead of the 25 in the settings.
    h.click("LoadPattern1");
    const std::size_t errorsBefore = h.dialogs.errors().size();
    h.click("Go2");
    ASSERT_EQ(h.dialogs.errors().size(), errorsBefore + 1);
    EXPECT_EQ(h.dialogs.errors().back(), "The near depth (29) must be from 1 to 11, less than the pattern width (12).");
    h.click("Stop1");
    answer({{12, "The near depth (12) must be from 1 to 11, less than the pattern width (12)."}, {11, nullptr}});
    EXPECT_EQ(h.main().fullDepthMap()->options.nearDepth, 11);
    // The accepted depth of 11 is just below the strip's width of 12, and the run must complete at
    // this limit.
    h.click("Go2");
    EXPECT_EQ(h.panel(0), "100% Complete");
}

TEST(FullDepth, TheDialogSaysWhenThePictureHasColours) {
    Harness h;
    h.start();
    engine::Bitmap colours = greyDome(40, 20);
    // A single coloured pixel in an otherwise grey picture is enough to bring up the note.
    colours.setPixel(3, 3, engine::clRed);
    const std::string path = h.directory.file("colours.bmp");
    platform::Picture::fromBitmap(colours).save(path);
    ImportAnswers answers;
    answers.next([](TImportDepthMapForm& form) {
        EXPECT_FALSE(form.colourNoteLbl().isHidden());
        EXPECT_EQ(form.colourNoteLbl().text(), "The picture has colours: they are read as greys by their luminance.");
        return true;
    });
    h.dialogs.acceptFile(path);
    h.click("ImportDepthMap1");
    ASSERT_EQ(answers.shown(), 1);
    // The window shows the greys that the colours were turned into, not the picture's own colours.
    EXPECT_EQ(image1(h), engine::greyPicture(engine::greyFromColors(colours)));
}

TEST(FullDepth, TheSettingsNoteShowsAndHidesWithTheMode) {
    Harness h;
    h.start();
    TSettingsForm& settingsForm = h.program.settingsForm();
    QLabel& note = fullDepthNote(h);
    // isHidden tells the label's own state even while the settings window is closed, when
    // isVisible would be false in any case. The checks made with the window open use isVisible.
    EXPECT_TRUE(note.isHidden());
    EXPECT_EQ(note.text(), "Full depth: the depth boxes do not apply to the picture.");
    EXPECT_EQ(note.parentWidget()->objectName(), "GroupBox2") << "on the depth page, with the depths";

    // Followed while the dialog is open, too.
    settingsForm.show();
    const std::string map = writeGreyDome(h.directory.file("dome.png"), 40, 20);
    // A batch map enters full depth without the import dialog, and must set the note and the path
    // bar just as an import does.
    h.main().loadBatchDepthMap(map);
    EXPECT_TRUE(note.isVisible());
    EXPECT_EQ(h.pathBar(), map + "  [full depth]");
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 20, 10));
    EXPECT_FALSE(note.isVisible());
    EXPECT_EQ(h.pathBar(), h.directory.file("depth.bmp"));
    settingsForm.hide();

    ImportAnswers answers;
    importInFullDepth(h, answers, map);
    EXPECT_FALSE(note.isHidden());
    h.clipboard.offer(platform::Picture::fromBitmap(engine::Bitmap(8, 8)));
    h.main().Panel1MouseMove();
    h.click("Paste1");
    EXPECT_TRUE(note.isHidden());
    EXPECT_EQ(h.pathBar(), map) << "Paste leaves the name, which no longer stands for a map";
}

// A new map while the window is in full depth (an import, a batch's next map) goes on in full
// depth: the window never leaves it on the way, and the path bar names the new map at once.
TEST(FullDepth, ANewMapKeepsTheWindowInFullDepthOnTheWay) {
    Harness h;
    h.start();
    std::vector<bool> told;
    std::vector<std::string> pathBars;
    // The path bar is recorded while the signal is being sent, to catch a state that would be gone
    // once the command has finished.
    QObject::connect(&h.main(), &TMainForm::fullDepthChanged, [&](bool inFullDepth) {
        told.push_back(inFullDepth);
        pathBars.push_back(h.pathBar());
    });
    const std::string first = writeGreyDome(h.directory.file("first.png"), 30, 20);
    const std::string second = writeGreyDome(h.directory.file("second.png"), 20, 30);
    h.main().loadBatchDepthMap(first);
    // Kept so that the check after the import can show that the new map has replaced this one.
    const auto map = h.main().fullDepthMap();
    ImportAnswers answers;
    importInFullDepth(h, answers, second);
    EXPECT_NE(h.main().fullDepthMap(), map);
    EXPECT_EQ(h.pathBar(), second + "  [full depth]");
    h.main().loadBatchDepthMap(first);
    EXPECT_EQ(h.pathBar(), first + "  [full depth]");
    // One signal for each of the three maps. A false between them would mean the window had left
    // full depth while changing maps.
    EXPECT_EQ(told, (std::vector<bool>{true, true, true})) << "never out of full depth";
    for (const std::string& bar : pathBars) {
        // An empty path bar is accepted, but a file name without the mark is not: it would show a
        // map as an ordinary picture.
        EXPECT_TRUE(bar.ends_with("  [full depth]") || bar.empty()) << bar;
    }
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 20, 10));
    EXPECT_EQ(told.back(), false);
}

// The choices come back at the next start from DepthMap.kvf; a file that gives nothing leaves the
// defaults, and a file that cannot be written costs nothing but itself.
TEST(FullDepth, TheImportChoicesComeBackFromTheirFile) {
    state::DepthMapChoices saved;
    saved.mode = state::DepthMapMode::DepthColours;
    // In order: 5 levels, near depth 7, far depth 2 and black as near, the same values as in the
    // first case's file below.
    saved.grey = {5, 7, 2, false};
    saved.oversample = 6;
    saved.crossEyed = true;
    struct Case {
        const char* name;
        const char* content; // nullptr: no file; "/": a folder of that name
        state::DepthMapChoices expected;
    };
    // The damaged file ends after the near depth. Its readable values are dropped as well, so the
    // choices come from the file as a whole or not at all.
    for (const Case& c : {Case{"saved", "DepthMap1 0 5 7 2 0 6 1", saved},
                          Case{"missing", nullptr, state::DepthMapChoices{}},
                          Case{"damaged", "DepthMap1 0 5 7", state::DepthMapChoices{}},
                          Case{"a folder", "/", state::DepthMapChoices{}}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        const std::string file = h.directory.file("DepthMap.kvf");
        if (c.content != nullptr && std::string(c.content) == "/") {
            // A folder under the file's name can be neither read nor written as a file, which
            // tests both failures in one case.
            std::filesystem::create_directory(file);
        } else if (c.content != nullptr) {
            writeFile(file, c.content);
        }
        // The choices are read at the start, so the file or folder has to be in place before this
        // call.
        h.start();
        EXPECT_EQ(h.main().importChoices(), c.expected);

        ImportAnswers answers;
        answers.next([&c](TImportDepthMapForm& form) {
            EXPECT_EQ(form.choices(), c.expected);
            EXPECT_EQ(form.fullDepthBtn().isChecked(), c.expected.mode == state::DepthMapMode::FullDepth);
            // Differs from the near depth in the cases' files, so loading the file below shows
            // that this import has written it anew.
            form.nearDepthEdit().setValue(4);
            return true;
        });
        h.dialogs.acceptFile(writeGreyDome(h.directory.file("dome.png"), 20, 10));
        h.click("ImportDepthMap1");
        ASSERT_EQ(answers.shown(), 1);
        // Holds for the folder case too, where the choices cannot be written: the import goes on
        // without a message.
        EXPECT_TRUE(h.dialogs.messages().empty());
        state::DepthMapChoices expected = c.expected;
        expected.grey.nearDepth = 4;
        // The window keeps the new choices in memory even where they could not be written.
        EXPECT_EQ(h.main().importChoices(), expected);
        if (std::string(c.name) != "a folder") {
            EXPECT_EQ(state::LoadDepthMapChoices(file), expected);
        }
    }
}

} // namespace
} // namespace tessellon::forms::testing
