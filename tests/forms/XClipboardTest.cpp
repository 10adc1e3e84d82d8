// Paste with a real second program: under a virtual X display, the program (this test binary
// again, on the xcb platform) starts with an empty clipboard; then xclip offers a PNG picture
// there, and the program offers Paste at once, without a mouse move, and pastes it.
#include "Harness.h"
#include "VirtualDisplay.h"

#include "platform/desktop/QtClipboard.h"

#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>

namespace tessellon::forms::testing {
namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 16;

QImage clipboardPicture() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            image.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 128));
        }
    }
    return image;
}

// Offers the picture on the clipboard from another program, xclip, which keeps serving it in the
// background until the display goes away.
void offerFromXclip() {
    QTemporaryDir dir;
    const QString png = dir.filePath("picture.png");
    ASSERT_TRUE(clipboardPicture().save(png));
    QProcess offer;
    offer.start(QStandardPaths::findExecutable("xclip"), {"-selection", "clipboard", "-t", "image/png", "-i", png});
    ASSERT_TRUE(offer.waitForFinished(10000));
    ASSERT_EQ(offer.exitCode(), 0);
}

// The half that runs inside the X display, started by the test below.
TEST(XClipboardChild, PasteEnabledAtOnceByAPictureFromAnotherProgram) {
    if (qEnvironmentVariable("TESSELLON_XCLIP_CHILD") != "1") {
        GTEST_SKIP() << "runs only inside XClipboard.PasteFromAnotherProgram";
    }
    platform::QtClipboard clipboard;
    Harness h(&clipboard);
    h.start();
    ASSERT_FALSE(h.item("Paste1").isEnabled());
    ASSERT_NO_FATAL_FAILURE(offerFromXclip());
    // No mouse move, no activation: the clipboard's own notice enables both items.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.item("Paste1").isEnabled(); }, 10000));
    ASSERT_TRUE(h.item("PasteToPattern1").isEnabled());
    h.click("Paste1");
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    const platform::Picture& pasted = h.main().image1().picture();
    ASSERT_EQ(pasted.width(), kWidth);
    ASSERT_EQ(pasted.height(), kHeight);
    EXPECT_EQ(pasted.bitmapIfAny()->pixel(0, 0), engine::clRed);
    EXPECT_EQ(pasted.bitmapIfAny()->pixel(1, 0), engine::clNavy);

    // A move over the window still checks again (here: nothing changed).
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&h.main().image1(), &move);
    EXPECT_TRUE(h.item("Paste1").isEnabled());
}

TEST(XClipboard, PasteFromAnotherProgram) {
    const QString xclip = QStandardPaths::findExecutable("xclip");
    const std::string missing = VirtualDisplay::missing(false) + (xclip.isEmpty() ? " xclip" : "");
    if (!missing.empty()) {
        GTEST_SKIP() << "needs " << missing;
    }
    VirtualDisplay display;
    ASSERT_NO_FATAL_FAILURE(display.start(false));
    display.runChild("XClipboardChild.*", "TESSELLON_XCLIP_CHILD", 1);
}

} // namespace
} // namespace tessellon::forms::testing
