// Paste with a real second program: under a virtual X display, xclip offers a PNG picture on the
// clipboard, and the program (this test binary again, on the xcb platform) sees it and pastes it.
#include "Harness.h"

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
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xclip = QStandardPaths::findExecutable("xclip");
    if (xvfb.isEmpty() || xclip.isEmpty()) {
        GTEST_SKIP() << "needs Xvfb and xclip";
    }
    // Xvfb picks a free display and writes its number to the file descriptor it is given.
    QProcess server;
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(10000)) {
        number += server.readAllStandardOutput();
    }
    const QString display = ":" + QString::fromLatin1(number.trimmed());
    ASSERT_NE(display, ":");

    QTemporaryDir dir;
    const QString png = dir.filePath("picture.png");
    ASSERT_TRUE(clipboardPicture().save(png));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    // xclip keeps serving the selection in the background until the display goes away.
    QProcess offer;
    offer.setProcessEnvironment(environment);
    offer.start(xclip, {"-selection", "clipboard", "-t", "image/png", "-i", png});
    ASSERT_TRUE(offer.waitForFinished(10000));
    ASSERT_EQ(offer.exitCode(), 0);

    const ChildTests child = runChildTests(
        "XClipboardChild.*", {{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}, {"TESSELLON_XCLIP_CHILD", "1"}});
    EXPECT_TRUE(child.passed()) << child.output;
    EXPECT_EQ(child.output.find("SKIPPED"), std::string::npos) << child.output;

    server.terminate();
    server.waitForFinished(10000);
}

} // namespace
} // namespace tessellon::forms::testing
