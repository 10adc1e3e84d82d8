// Paste with a real second program: under a virtual X display, xclip offers a PNG picture on the
// clipboard, and the program (this test binary again, on the xcb platform) sees it and pastes it.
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

// The half that runs inside the X display, started by the test below.
TEST(XClipboardChild, PasteEnabledByAPictureFromAnotherProgram) {
    if (qEnvironmentVariable("TESSELLON_XCLIP_CHILD") != "1") {
        GTEST_SKIP() << "runs only inside XClipboard.PasteFromAnotherProgram";
    }
    platform::QtClipboard clipboard;
    Harness h(&clipboard);
    h.start();
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&h.main().image2(), &move);
    ASSERT_TRUE(h.item("Paste1").isEnabled());
    ASSERT_TRUE(h.item("PasteToPattern1").isEnabled());
    h.click("Paste1");
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    const platform::Picture& pasted = h.main().image1().picture();
    ASSERT_EQ(pasted.width(), kWidth);
    ASSERT_EQ(pasted.height(), kHeight);
    EXPECT_EQ(pasted.bitmapIfAny()->pixel(0, 0), engine::clRed);
    EXPECT_EQ(pasted.bitmapIfAny()->pixel(1, 0), engine::clNavy);
}

TEST(XClipboard, PasteFromAnotherProgram) {
    const QString xclip = QStandardPaths::findExecutable("xclip");
    const std::string missing = VirtualDisplay::missing(false) + (xclip.isEmpty() ? " xclip" : "");
    if (!missing.empty()) {
        GTEST_SKIP() << "needs " << missing;
    }
    VirtualDisplay display;
    ASSERT_NO_FATAL_FAILURE(display.start(false));

    QTemporaryDir dir;
    const QString png = dir.filePath("picture.png");
    ASSERT_TRUE(clipboardPicture().save(png));
    // xclip keeps serving the selection in the background until the display goes away.
    QProcess offer;
    offer.setProcessEnvironment(display.environment());
    offer.start(xclip, {"-selection", "clipboard", "-t", "image/png", "-i", png});
    ASSERT_TRUE(offer.waitForFinished(10000));
    ASSERT_EQ(offer.exitCode(), 0);

    display.runChild("XClipboardChild.*", "TESSELLON_XCLIP_CHILD", 1);
}

} // namespace
} // namespace tessellon::forms::testing
