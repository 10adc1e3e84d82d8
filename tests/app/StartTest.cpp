// The desktop program's start: a picture named on the command line, and the folder it starts in.
#include "app/Start.h"
#include "tests/forms/Harness.h"

#include <QScrollArea>
#include <QTest>

namespace tessellon::app {
namespace {

using forms::testing::Harness;

constexpr int kWaitMs = 5000;

TEST(StartTest, APictureOnTheCommandLineOpensAsOpenDoesAfterTheStartUpSequence) {
    Harness h;
    const std::string path = forms::testing::writeDepthPicture(h.directory.file("dome.bmp"), 300, 200);
    // Window attributes that resize the main window at start-up: the picture that arrives after
    // them still decides Panel1's size.
    forms::testing::writeFile(h.directory.file("WinSett.kvf"), "0 760 620 10 20 0 1 0 0 1 0 130 240 30 40");

    showMainWindow(h.main(), h.dialogs, path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.main().image1().picture().width() == 300; }, kWaitMs));

    EXPECT_EQ(h.stateFiles.programDirectory(), h.directory.path());
    EXPECT_EQ(h.main().image1().picture().height(), 200);
    EXPECT_TRUE(h.main().image2().isHidden());
    // Panel1 left its alignment with the picture and was fitted to it.
    EXPECT_FALSE(h.main().scrollBox1().widgetResizable());
    EXPECT_EQ(h.main().panel1().size(), QSize(304, 204));
    for (const char* enabled : {"Reopen1", "SaveAs1", "Print1", "Copy1"}) {
        EXPECT_TRUE(h.main().itemEnabled(&h.item(enabled))) << enabled;
    }
    EXPECT_FALSE(h.main().itemEnabled(&h.item("Save1")));
    EXPECT_TRUE(h.main().goMenu().isEnabled());
    EXPECT_EQ(h.panel(2), "Image Width: 300, Image Height: 200");
    EXPECT_EQ(h.pathBar(), path);
    // The open dialog remembers the picture and its kind's entry, as if it had chosen them.
    EXPECT_EQ(h.main().openDialog1().fileName, path);
    EXPECT_EQ(h.main().openDialog1().filterIndex, 1);
    EXPECT_TRUE(h.dialogs.errors().empty());

    // Reopen Last brings the same file back after a run drew over it.
    h.main().image1().bitmap().setPixel(150, 100, engine::clLime);
    h.click("Reopen1");
    EXPECT_EQ(h.main().image1().bitmap().pixel(150, 100), engine::clRed);
}

TEST(StartTest, APictureThatCannotBeReadShowsTheErrorBoxAndTheWindowStays) {
    Harness h;
    const std::string path = h.directory.file("missing.bmp");

    showMainWindow(h.main(), h.dialogs, path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.dialogs.errors().empty(); }, kWaitMs));

    EXPECT_EQ(h.dialogs.errors(), std::vector<std::string>{"Cannot open file " + path + "."});
    EXPECT_FALSE(h.main().image2().isHidden());
    EXPECT_FALSE(h.main().itemEnabled(&h.item("Reopen1")));
    EXPECT_TRUE(static_cast<QWidget&>(h.main()).isVisible());
    EXPECT_FALSE(h.main().terminated());
}

TEST(StartTest, TheFilterEntryOfAPictureFollowsItsExtension) {
    const std::pair<const char*, int> cases[] = {
        {"/p/a.bmp", 1},
        {"/p/A.BMP", 1},
        {"/p/x.jpg", 2},
        {"/p/x.JPEG", 3},
        {"/p/i.ico", 5},
        {"/p/m.emf", 6},
        {"/p/m.Wmf", 7},
        {"/p/noext", 4},
        {"/p/d.bmp/file", 4},
        {"/p/picture.png", 8},
        {"/p/picture.gif", 4},
        {"/p/.bmp", 1},
        {"/p/a.bmp.gz", 4},
    };
    for (const auto& [name, entry] : cases) {
        EXPECT_EQ(forms::TMainForm::pictureFilterIndex(name), entry) << name;
    }
}

TEST(StartTest, TheEnteredDirectoryBecomesTheProgramDirectoryAndNamesStayFound) {
    Harness h; // the current folder is a fresh temporary one
    const std::string start = h.directory.path();
    EXPECT_EQ(absolutePicturePath("pics/dome.bmp"), start + "/pics/dome.bmp");
    EXPECT_EQ(absolutePicturePath("./pics/../dome.bmp"), start + "/dome.bmp");
    EXPECT_EQ(absolutePicturePath("/elsewhere//dome.bmp"), "/elsewhere/dome.bmp");

    const std::string folder = start + "/config/tessellon";
    EXPECT_EQ(enterDirectory(folder), std::nullopt);
    EXPECT_EQ(QDir::currentPath().toStdString(), folder);
    // Entering a folder that exists is no failure either.
    EXPECT_EQ(enterDirectory(folder), std::nullopt);

    h.start();
    EXPECT_EQ(h.stateFiles.programDirectory(), folder);
    EXPECT_EQ(h.stateFiles.path("Settings.kvf"), folder + "//Settings.kvf");
}

TEST(StartTest, AFolderThatCannotBeMadeIsReported) {
    Harness h;
    forms::testing::writeFile(h.directory.file("plain"), "a file, not a folder");
    const std::string folder = h.directory.file("plain/tessellon");

    EXPECT_EQ(enterDirectory(folder), "cannot make the folder '" + folder + "'");
    EXPECT_EQ(QDir::currentPath().toStdString(), h.directory.path());
}

} // namespace
} // namespace tessellon::app
