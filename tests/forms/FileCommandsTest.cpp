/*
 * Drives the file, pattern and print commands through the menu and checks what they leave behind:
 * menu states, path bar, status text, written files and error messages. Answers to a dialog are
 * given to h.dialogs before the click that opens it, because the click runs the command with its
 * dialog. Several tests depend on names kept between commands: Reopen Last uses the name and
 * filter last chosen for Open, while Save uses the name accepted in Save As. Clearing the dialog
 * records between steps lets a check see only the latest command.
 */
#include "Harness.h"

#include "forms/PrintSettings.h"

#include <QLineEdit>

namespace tessellon::forms::testing {
namespace {

// The fields are filled by position, here and in the brace lists of the tests. As they are all
// bool, a changed order would still compile but compare the wrong items.
struct ItemStates {
    bool reopen, save, saveAs, go, print, copy;
};

ItemStates states(Harness& h) {
    return {h.item("Reopen1").isEnabled(),
            h.item("Save1").isEnabled(),
            h.item("SaveAs1").isEnabled(),
            h.main().goMenu().isEnabled(),
            h.item("Print1").isEnabled(),
            h.item("Copy1").isEnabled()};
}

// Comparing field by field lets a failure name the menu item that is wrong.
void expectStates(Harness& h, const ItemStates& expected) {
    const ItemStates actual = states(h);
    EXPECT_EQ(actual.reopen, expected.reopen) << "Reopen1";
    EXPECT_EQ(actual.save, expected.save) << "Save1";
    EXPECT_EQ(actual.saveAs, expected.saveAs) << "SaveAs1";
    EXPECT_EQ(actual.go, expected.go) << "Go1";
    EXPECT_EQ(actual.print, expected.print) << "Print1";
    EXPECT_EQ(actual.copy, expected.copy) << "Copy1";
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores,
// and must differ between cases.
struct OpenCase {
    const char* name;
    int filterIndex;
    bool saveAsEnabled;
};

class OpenUnderFilter : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenUnderFilter, LoadsThePictureAndSetsTheMenuStates) {
    const OpenCase& c = GetParam();
    Harness h;
    h.start();
    expectStates(h, {false, false, false, false, false, false});
    const std::string path = writeDepthPicture(h.directory.file("depth.bmp"), 40, 30);

    h.open(path, c.filterIndex);
    // Of the six states only Save As depends on the filter. Save stays disabled because opening a
    // file sets no name to save to.
    expectStates(h, {true, false, c.saveAsEnabled, true, true, true});
    EXPECT_FALSE(h.main().image2().isVisible());
    EXPECT_EQ(h.main().image1().picture().bitmapIfAny() != nullptr, true);
    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), depthBitmap(40, 30));
    EXPECT_EQ(h.main().image1().pos(), QPoint(2, 2));
    // The picture sits 2 pixels in from the panel's corner and the panel adds 4 to each side
    // length: 40 + 4 = 44, 30 + 4 = 34.
    EXPECT_EQ(h.main().panel1().size(), QSize(44, 34));
    EXPECT_EQ(h.panel(2), "Image Width: 40, Image Height: 30");
    EXPECT_EQ(h.pathBar(), path);

    // Reopen Last follows the same filter rule.
    h.click("Reopen1");
    expectStates(h, {true, false, c.saveAsEnabled, true, true, true});
}

INSTANTIATE_TEST_SUITE_P(Filters,
                         OpenUnderFilter,
                         ::testing::Values(OpenCase{"Bitmaps", 1, true},
                                           OpenCase{"All", 4, false},
                                           OpenCase{"PngPictures", 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileCommands, FailedOpenKeepsThePictureAndEverythingElse) {
    Harness h;
    h.start();
    const std::string good = writeDepthPicture(h.directory.file("good.bmp"), 20, 10);
    h.open(good);
    writeFile(h.directory.file("bad.bmp"), "BM not really a bitmap");
    const std::string missing = h.directory.file("missing.bmp");

    // Each error names its file: "file: message", or the message itself where it names the file.
    const std::string bad = h.directory.file("bad.bmp");
    // No such file is written, yet the expected error is about the extension: an unknown extension
    // is reported before the file is missed.
    const std::string notes = h.directory.file("notes.txt");
    for (const auto& [path, error] : {std::pair{bad, bad + ": Bitmap image is not valid."},
                                      std::pair{missing, "Cannot open file " + missing + "."},
                                      std::pair{notes, notes + ": Unknown picture file extension (.txt)."}}) {
        SCOPED_TRACE(path);
        // Without this the error list would still hold the messages of the earlier paths.
        h.dialogs.clearRecords();
        h.open(path, 4);
        EXPECT_EQ(h.dialogs.errors(), std::vector<std::string>{error});
        EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), depthBitmap(20, 10));
        // Save As stays enabled although the failed open ran under filter 4, which disables it on
        // success: a failed open must not apply the filter rule.
        expectStates(h, {true, false, true, true, true, true});
        EXPECT_EQ(h.pathBar(), good);
        EXPECT_EQ(h.panel(2), "Image Width: 20, Image Height: 10");
    }
    // The dialog kept the new name and filter, so Reopen Last tries that file again.
    EXPECT_EQ(h.main().openDialog1().filterIndex, 4);
    h.dialogs.clearRecords();
    h.click("Reopen1");
    EXPECT_EQ(h.dialogs.errors(), std::vector<std::string>{notes + ": Unknown picture file extension (.txt)."});

    // Load Pattern names its file alike.
    h.dialogs.clearRecords();
    h.dialogs.acceptFile(bad);
    h.click("LoadPattern1");
    EXPECT_EQ(h.dialogs.errors(), std::vector<std::string>{bad + ": Bitmap image is not valid."});
}

// Each file dialog says what it is for; Save As and Save Pattern share one dialog, and its last
// name, under a title each.
TEST(FileCommands, EachFileDialogIsTitledForWhatItDoes) {
    Harness h;
    h.start();
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 12, 8));
    h.click("Go2"); // enables Save Pattern
    h.dialogs.clearRecords();
    // Save As comes a second time, after Save Pattern, to show that the shared dialog gets its own
    // title back. Cancelling keeps each command from changing anything for the next.
    for (const char* item : {"Open1", "LoadPattern1", "SaveAs1", "SavePattern1", "SaveAs1"}) {
        h.dialogs.cancel();
        h.click(item);
    }
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& dialog : h.dialogs.dialogsShown()) {
        shown.emplace_back(dialog.name, dialog.title);
    }
    EXPECT_EQ(shown,
              (std::vector<std::pair<std::string, std::string>>{{"OpenDialog1", "Open"},
                                                                {"OpenDialog2", "Load Pattern"},
                                                                {"SaveDialog1", "Save As"},
                                                                {"SaveDialog1", "Save Pattern"},
                                                                {"SaveDialog1", "Save As"}}));
}

TEST(FileCommands, SaveWritesToTheSaveAsNameAndOpenDisablesItAgain) {
    Harness h;
    h.start();
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 12, 8));
    const std::string saved = h.directory.file("saved.bmp");
    h.dialogs.acceptFile(saved);
    h.click("SaveAs1");
    EXPECT_TRUE(h.item("Save1").isEnabled());
    EXPECT_EQ(h.pathBar(), saved);
    EXPECT_EQ(*platform::Picture::load(saved).bitmapIfAny(), depthBitmap(12, 8));

    // Save Pattern shares the dialog but not the Save As name.
    const std::string patternFile = h.directory.file("pattern.bmp");
    // The handler is called directly because nothing in this test has made or loaded a pattern,
    // which is what enables the menu item.
    h.dialogs.acceptFile(patternFile);
    h.main().SavePattern1Click();
    ASSERT_TRUE(std::filesystem::exists(patternFile));

    // Changes the picture in memory only, so the colour read back from the file shows that Save
    // wrote the present picture to the Save As name, not to the pattern's.
    h.main().image1().bitmap().setPixel(0, 0, engine::clLime);
    h.dialogs.clearRecords();
    h.click("Save1");
    EXPECT_TRUE(h.dialogs.dialogsShown().empty()) << "Save shows no dialog";
    EXPECT_EQ(platform::Picture::load(saved).bitmapIfAny()->pixel(0, 0), engine::clLime);

    // Opening a picture drops the Save As name, so Save cannot overwrite the earlier file with a
    // different picture.
    h.open(h.directory.file("depth.bmp"));
    EXPECT_FALSE(h.item("Save1").isEnabled());
}

TEST(FileCommands, CancelledDialogsChangeNothing) {
    Harness h;
    h.start();
    h.dialogs.cancel();
    h.click("Open1");
    EXPECT_FALSE(h.item("Reopen1").isEnabled());
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 4, 4));
    h.dialogs.cancel();
    h.click("SaveAs1");
    // An empty name stands for no Save As so far, and Save stays disabled with it.
    EXPECT_EQ(h.main().saveAsFileName(), "");
    EXPECT_FALSE(h.item("Save1").isEnabled());
}

TEST(FileCommands, LoadPatternSwitchesToUseCurrentPattern) {
    Harness h;
    h.start();
    const std::string file = h.directory.file("strip.bmp");
    platform::Picture::fromBitmap(engine::Bitmap(25, 60, engine::clYellow)).save(file);
    h.dialogs.acceptFile(file);
    h.click("LoadPattern1");

    for (const char* name : {"SavePattern1", "RndmPattern1", "CopyPattern1", "CurrentPattern1"}) {
        EXPECT_TRUE(h.item(name).isEnabled()) << name;
    }
    EXPECT_TRUE(h.item("CurrentPattern1").isChecked());
    EXPECT_FALSE(h.item("RndmPattern1").isChecked());
    PictureControl& pattern = h.pattern().patternImage();
    // The control takes the size of the loaded strip, 25 x 60, though its autoSize stays off.
    EXPECT_EQ(pattern.size(), QSize(25, 60));
    EXPECT_FALSE(pattern.autoSize());

    // A pattern that fails to load leaves the pattern empty and the items as they were.
    h.dialogs.acceptFile(h.directory.file("missing.bmp"));
    h.click("LoadPattern1");
    EXPECT_EQ(h.dialogs.errors().size(), 1u);
    // Unlike a failed Open, which keeps the old picture, a failed Load Pattern loses the old
    // pattern.
    EXPECT_TRUE(pattern.picture().isEmpty());
    EXPECT_TRUE(h.item("CurrentPattern1").isChecked());
    EXPECT_FALSE(pattern.autoSize());
}

TEST(FileCommands, PrintPutsThePictureWhereThePrintSettingsSay) {
    Harness h;
    h.start();
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 101, 30));
    h.dialogs.accept();
    h.click("Print1");
    ASSERT_EQ(h.printer.jobs().size(), 1u);
    const auto& job = h.printer.jobs().front();
    EXPECT_EQ(job.state, platform::testing::FakePrinter::JobState::Finished);
    ASSERT_EQ(job.drawings.size(), 1u);
    // The odd width shows how halves are treated: 30 x 7.5 = 225 exactly, while 101 x 7.5 = 757.5
    // comes out as 757.
    EXPECT_EQ(job.drawings.front().rect, (platform::PageRect{5, 5, 757, 225}));

    // A bad field ends Print with the conversion error and the job aborted, not left open.
    h.program.printSettingsForm().findChild<QLineEdit*>("XEdit")->setText("abc");
    h.dialogs.accept();
    h.click("Print1");
    EXPECT_EQ(h.dialogs.errors().back(), "'abc' is not a valid floating point value.");
    EXPECT_FALSE(h.printer.anyJobOpen());
}

} // namespace
} // namespace tessellon::forms::testing
