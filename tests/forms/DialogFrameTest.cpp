// The fixed dialogs under a real window manager (openbox on a virtual display), where windows get
// frames: this test binary runs its own child test there.
#include "Harness.h"
#include "VirtualDisplay.h"

#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace tessellon::forms::testing {
namespace {

// Each dialog opens centred on the screen by its outer bounds, in the same place every time, and
// closing it hands the focus back to the main window.
TEST(DialogFrameChild, DialogsOpenCentredInTheSamePlaceAndHandTheFocusBack) {
    if (qEnvironmentVariable("TESSELLON_FRAME_CHILD") != "1") {
        GTEST_SKIP() << "runs only inside DialogFrames.UnderAWindowManager";
    }
    Harness h;
    h.start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.main(), 10000));
    const struct {
        const char* item;
        QDialog* dialog;
    } dialogs[] = {
        {"Settings1", &h.program.settingsForm()},
        {"PrintSettings1", &h.program.printSettingsForm()},
    };
    for (const auto& d : dialogs) {
        QRect frames[2];
        for (QRect& frame : frames) {
            QTimer::singleShot(0, d.dialog, [&] {
                // The window manager frames the dialog a moment after it is shown, and on a busy
                // machine the frame passes through other shapes first: wait until it keeps still
                // around the dialog.
                QRect last;
                int still = 0;
                const bool framed = QTest::qWaitFor(
                    [&] {
                        const QRect now = d.dialog->frameGeometry();
                        const bool framedNow = d.dialog->isActiveWindow() && now != d.dialog->geometry() &&
                                               now.contains(d.dialog->geometry());
                        still = framedNow && now == last ? still + 1 : 0;
                        last = now;
                        QTest::qWait(20);
                        return still >= 5;
                    },
                    10000);
                EXPECT_TRUE(framed) << d.item;
                frame = d.dialog->frameGeometry();
                d.dialog->reject();
            });
            h.click(d.item);
            EXPECT_TRUE(QTest::qWaitFor([&] { return h.main().isActiveWindow(); }, 10000)) << d.item;
        }
        EXPECT_NE(frames[0], d.dialog->geometry()) << d.item << ": never framed";
        EXPECT_EQ(frames[0], frames[1]) << d.item;
        const QPoint centre = h.main().screen()->availableGeometry().center();
        EXPECT_LE(std::abs(frames[0].center().x() - centre.x()), 1) << d.item;
        EXPECT_LE(std::abs(frames[0].center().y() - centre.y()), 1) << d.item;
    }
}

TEST(DialogFrames, UnderAWindowManager) {
    const std::string missing = VirtualDisplay::missing(true);
    if (!missing.empty()) {
        GTEST_SKIP() << "needs " << missing;
    }
    VirtualDisplay display;
    ASSERT_NO_FATAL_FAILURE(display.start(true));
    display.runChild("DialogFrameChild.*", "TESSELLON_FRAME_CHILD", 1);
}

} // namespace
} // namespace tessellon::forms::testing
