// What a new user is told: the Help menu's pages, and the path bar's hint for a picture that is
// no depth picture.
#include "Harness.h"

#include "engine/FullDepth.h"
#include "forms/Help.h"

#include <QApplication>
#include <QTextBrowser>
#include <QUrl>

namespace tessellon::forms::testing {
namespace {

// A greyscale depth map as a file of its own: a ramp from black to white, with the pure black,
// gray, silver and white that every such map holds somewhere.
std::string writeGreyMap(const std::string& path) {
    engine::GreyImage grey;
    grey.width = 256;
    grey.height = 20;
    for (int y = 0; y < grey.height; ++y) {
        for (std::uint16_t g = 0; g < 256; ++g) {
            grey.levels.push_back(g);
        }
    }
    platform::Picture::fromBitmap(engine::greyPicture(grey)).save(path);
    return path;
}

QString shownText(THelpForm& help) {
    return help.findChild<QTextBrowser*>("HelpText")->toPlainText();
}

// Both pages open from the Help menu in one window that leaves the main window usable, each
// under its own title, and link to each other.
TEST(Help, GettingStartedAndHowToViewOpenInAWindowBesideTheMainWindow) {
    Harness h;
    h.start();
    EXPECT_EQ(h.main().helpForm(), nullptr);

    h.click("GettingStarted1");
    THelpForm* help = h.main().helpForm();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(help->windowTitle(), "Getting Started");
    EXPECT_EQ(help->parentWidget(), &h.main());
    for (const char* told : {"sixteen depth colours",
                             "File > Open",
                             "File > Import Depth Map",
                             "Go > Go",
                             "File > Save As",
                             "How to View a Stereogram"}) {
        EXPECT_TRUE(shownText(*help).contains(told)) << told;
    }

    h.click("HowToView1");
    EXPECT_EQ(h.main().helpForm(), help);
    EXPECT_EQ(help->windowTitle(), "How to View a Stereogram");
    for (const char* told : {"Parallel viewing", "Cross-eyed viewing", "Width dots", "three dots", "full size"}) {
        EXPECT_TRUE(shownText(*help).contains(told)) << told;
    }

    // The main window's commands go on while the page is shown.
    const std::string path = writeDepthPicture(h.directory.file("depth.bmp"), 20, 10);
    h.open(path);
    EXPECT_EQ(h.pathBar(), path);

    // The link at the end of one page turns to the other.
    QTextBrowser& text = *help->findChild<QTextBrowser*>("HelpText");
    emit text.anchorClicked(QUrl("page:getting-started"));
    EXPECT_EQ(help->page(), THelpForm::Page::GettingStarted);
    emit text.anchorClicked(QUrl("page:how-to-view"));
    EXPECT_EQ(help->page(), THelpForm::Page::HowToView);

    // Closing only hides the window; the menu shows it again.
    help->close();
    EXPECT_FALSE(help->isVisible());
    h.click("GettingStarted1");
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), "Getting Started");
}

// A picture opened with Open that does not look like a depth picture (a grey map here) renders
// flat: the path bar says which command renders it, until another picture comes or the path bar
// names another file.
TEST(Help, APictureWithoutDepthColoursPointsToImportDepthMap) {
    Harness h;
    h.start();
    const std::string hint(TMainForm::kNoDepthColoursHint);
    EXPECT_NE(hint.find("File > Import Depth Map"), std::string::npos);
    const std::string grey = writeGreyMap(h.directory.file("grey.bmp"));
    const std::string depth = writeDepthPicture(h.directory.file("depth.bmp"), 20, 10);

    h.open(grey);
    EXPECT_EQ(h.pathBar(), grey + hint);
    h.click("Go2");
    EXPECT_EQ(h.pathBar(), grey + hint);
    h.click("Reopen1");
    EXPECT_EQ(h.pathBar(), grey + hint);

    h.open(depth);
    EXPECT_EQ(h.pathBar(), depth);
    h.click("Reopen1");
    EXPECT_EQ(h.pathBar(), depth);

    // Save As names the saved file alone; a paste replaces the picture the hint spoke of.
    h.open(grey);
    h.dialogs.acceptFile(h.directory.file("saved.bmp"));
    h.click("SaveAs1");
    EXPECT_EQ(h.pathBar(), h.directory.file("saved.bmp"));
    h.open(grey);
    h.clipboard.offer(platform::Picture::fromBitmap(engine::Bitmap(4, 4)));
    h.click("Paste1");
    EXPECT_EQ(h.pathBar(), grey);
    EXPECT_TRUE(h.dialogs.errors().empty());
}

} // namespace
} // namespace tessellon::forms::testing
