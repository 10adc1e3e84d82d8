/*
 * Checks when the paste commands are enabled and what pasting and copying do to the main window
 * and the pattern window. Tests put content on the harness's fake clipboard, or in one case on the
 * system one, then click menu items and read back menu states, pictures and dialog errors. A quiet
 * clipboard change goes unnoticed until the mouse moves over the window, whereas an ordinary offer
 * or clear takes effect at once. A Harness must be started before its window is used.
 */
#include "Harness.h"

#include "platform/desktop/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>

namespace tessellon::forms::testing {
namespace {

// sendEvent delivers the event before it returns, so the caller can check the menu items on its
// next line without running an event loop.
void moveMouseOver(QWidget& widget) {
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

TEST(Clipboard, PasteAvailabilityFollowsTheClipboardOnEverySurface) {
    Harness h;
    h.start();
    QWidget* surfaces[] = {&h.main().image1(),
                           &h.main().image2(),
                           &h.main().panel1(),
                           h.main().centralWidget(),
                           &h.main().statusBar1(),
                           &h.main().statusBar2(),
                           &h.main()};
    for (QWidget* surface : surfaces) {
        // The loop makes the same checks for each widget, so the trace is what tells which surface
        // failed.
        SCOPED_TRACE(surface->objectName().toStdString());
        // Changes the clipboard has not told of yet: the mouse move finds them.
        h.clipboard.offerQuietly(platform::Picture::fromBitmap(engine::Bitmap(2, 2)));
        moveMouseOver(*surface);
        EXPECT_TRUE(h.item("Paste1").isEnabled());
        EXPECT_TRUE(h.item("PasteToPattern1").isEnabled());
        // Emptying the clipboard here also leaves Paste disabled for the next surface, whose own
        // mouse move must then enable it.
        h.clipboard.clearQuietly();
        moveMouseOver(*surface);
        EXPECT_FALSE(h.item("Paste1").isEnabled());
        EXPECT_FALSE(h.item("PasteToPattern1").isEnabled());
    }
}

// Another program's copy enables Paste at once: the clipboard tells of every change, and an
// emptied clipboard disables it again, both before any mouse move. Through the system clipboard
// of the platform as well as the fake one.
TEST(Clipboard, PasteFollowsEveryChangeOfTheClipboardAtOnce) {
    {
        Harness h;
        h.start();
        h.clipboard.offer(platform::Picture::fromBitmap(engine::Bitmap(2, 2)));
        EXPECT_TRUE(h.item("Paste1").isEnabled());
        EXPECT_TRUE(h.item("PasteToPattern1").isEnabled());
        h.clipboard.clear();
        EXPECT_FALSE(h.item("Paste1").isEnabled());
        EXPECT_FALSE(h.item("PasteToPattern1").isEnabled());
    }
    // Declared before the harness that takes its address, so it is destroyed after it.
    platform::QtClipboard system;
    Harness h(&system);
    h.start();
    // The system clipboard may hold anything when the test begins, so it is emptied first to give
    // a known start.
    QGuiApplication::clipboard()->clear();
    Harness::pump();
    EXPECT_FALSE(h.item("Paste1").isEnabled());
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    Harness::pump();
    EXPECT_TRUE(h.item("Paste1").isEnabled());
    EXPECT_TRUE(h.item("PasteToPattern1").isEnabled());
    // The clipboard is not empty now, but it holds no picture, and that alone must disable Paste.
    QGuiApplication::clipboard()->setText("not a picture");
    Harness::pump();
    EXPECT_FALSE(h.item("Paste1").isEnabled());
    QGuiApplication::clipboard()->clear();
}

TEST(Clipboard, PasteMakesADocumentAndKeepsThePathBar) {
    Harness h;
    h.start();
    // Filter 4 leaves Save As disabled after Open, so finding it enabled at the end is the work of
    // Paste.
    const std::string opened = writeDepthPicture(h.directory.file("depth.bmp"), 10, 10);
    h.open(opened, 4);
    const engine::Bitmap pasted = depthBitmap(30, 20);
    h.clipboard.offer(platform::Picture::fromBitmap(pasted));
    h.main().Panel1MouseMove();
    h.click("Paste1");

    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), pasted);
    // The panel is 4 pixels larger than the picture each way: 30 + 4 = 34 and 20 + 4 = 24.
    EXPECT_EQ(h.main().panel1().size(), QSize(34, 24));
    EXPECT_EQ(h.panel(2), "Image Width: 30, Image Height: 20");
    EXPECT_EQ(h.pathBar(), opened);
    EXPECT_TRUE(h.item("SaveAs1").isEnabled()) << "Paste enables Save As under any filter";
    EXPECT_FALSE(h.item("Save1").isEnabled());
}

TEST(Clipboard, PasteIntoAnEmptyWindowEnablesTheDocumentCommands) {
    Harness h;
    h.start();
    h.clipboard.offer(platform::Picture::fromBitmap(engine::Bitmap(8, 8)));
    h.main().Panel1MouseMove();
    h.click("Paste1");
    EXPECT_FALSE(h.main().image2().isVisible());
    EXPECT_TRUE(h.main().goMenu().isEnabled());
    EXPECT_TRUE(h.item("SaveAs1").isEnabled());
    EXPECT_TRUE(h.item("Print1").isEnabled());
    EXPECT_TRUE(h.item("Copy1").isEnabled());
    // A pasted picture has no file behind it, and nothing was opened before, so there is nothing
    // to reopen.
    EXPECT_FALSE(h.item("Reopen1").isEnabled());
}

TEST(Clipboard, CopyThenPasteToPatternMakesThePictureThePattern) {
    Harness h;
    h.start();
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 16, 12));
    h.click("Copy1");
    EXPECT_TRUE(h.item("Paste1").isEnabled());
    EXPECT_TRUE(h.item("PasteToPattern1").isEnabled());
    EXPECT_FALSE(h.item("CopyPattern1").isEnabled());

    h.click("PasteToPattern1");
    PictureControl& pattern = h.pattern().patternImage();
    EXPECT_EQ(*pattern.picture().bitmapIfAny(), depthBitmap(16, 12));
    EXPECT_EQ(pattern.size(), QSize(16, 12));
    EXPECT_TRUE(h.item("CopyPattern1").isEnabled());
    EXPECT_FALSE(h.item("CurrentPattern1").isChecked()) << "the pattern source stays as it was";

    // With the clipboard emptied, the 16-pixel-wide picture found below can only come from Copy
    // Pattern.
    h.clipboard.clear();
    h.click("CopyPattern1");
    ASSERT_TRUE(h.clipboard.content().has_value());
    EXPECT_EQ(h.clipboard.content()->width(), 16);
}

TEST(Clipboard, AFailedPasteChangesNothing) {
    Harness h;
    h.start();
    h.open(writeDepthPicture(h.directory.file("depth.bmp"), 6, 6));
    // This content enables Paste but fails when it is read, so the error arises inside the
    // command.
    h.clipboard.offerUnreadable();
    h.main().Panel1MouseMove();
    ASSERT_TRUE(h.item("Paste1").isEnabled());
    h.click("Paste1");
    h.click("PasteToPattern1");
    // One message for each of the two commands: the first failure does not keep the second from
    // trying.
    EXPECT_EQ(h.dialogs.errors(),
              (std::vector<std::string>{"Unsupported clipboard format.", "Unsupported clipboard format."}));
    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), depthBitmap(6, 6));
    EXPECT_FALSE(h.item("CopyPattern1").isEnabled());
}

} // namespace
} // namespace tessellon::forms::testing
