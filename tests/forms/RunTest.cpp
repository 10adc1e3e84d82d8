/*
 * Drives runs through the main window's menu items and checks the items, status texts and picture
 * they leave. Clicking Go2 returns only once the run has ended, so a test that acts in the middle
 * of a run must queue its step with atNextYield before that click. The run processes events at its
 * yield points, and the step fires there. A step can queue another one, which is how a test pauses
 * a run and then proceeds, stops or exits. The 120 x 90 depth picture opened for each test is the
 * yardstick: comparing with depthBitmap(120, 90) tells whether rendering has touched it.
 */
#include "Harness.h"

#include <QTest>
#include <QTimer>

#include <functional>

namespace tessellon::forms::testing {
namespace {

// Runs `step` at the run's next yield point (the next time events are processed).
void atNextYield(std::function<void()> step) {
    // A zero timer fires as soon as events are processed again. Queued after the click on Go2, the
    // step would come too late, with the run already over.
    QTimer::singleShot(0, std::move(step));
}

enum class RunState { Idle, Running, Paused };

// Running and Paused both count as active, so a paused run still refuses Go2 and accepts Stop1.
// The two differ only in which of Pause1 and Proceed1 is visible; Pause1 is expected to stay
// enabled even while hidden.
void expectRunState(Harness& h, RunState state) {
    const bool active = state != RunState::Idle;
    EXPECT_EQ(h.main().itemEnabled(&h.item("Go2")), !active);
    EXPECT_EQ(h.main().itemEnabled(&h.item("Stop1")), active);
    EXPECT_EQ(h.main().itemEnabled(&h.item("Pause1")), active);
    EXPECT_EQ(h.item("Pause1").isVisible(), state != RunState::Paused);
    EXPECT_EQ(h.item("Proceed1").isVisible(), state == RunState::Paused);
}

class Run : public ::testing::Test {
  protected:
    void SetUp() override {
        h.start();
        h.open(writeDepthPicture(h.directory.file("depth.bmp"), 120, 90));
    }
    Harness h;
};

TEST_F(Run, CompletesIntoAStereogramWithItsProgressTexts) {
    h.click("Go2");
    expectRunState(h, RunState::Idle);
    EXPECT_TRUE(h.dialogs.errors().empty());
    EXPECT_EQ(h.panel(0), "100% Complete");
    EXPECT_EQ(h.panel(1), "Pattern Width: 30, Pattern Height: 90");
    EXPECT_EQ(h.pattern().statusBar1().text(0), "100% Complete");
    EXPECT_EQ(h.pattern().patternImage().size(), QSize(30, 90));
    // Only inequality is checked: the stereogram has replaced the depth picture, whatever its
    // pixels are.
    EXPECT_NE(*h.main().image1().picture().bitmapIfAny(), depthBitmap(120, 90));
    for (const char* name : {"SavePattern1", "RndmPattern1", "CurrentPattern1", "CopyPattern1"}) {
        EXPECT_TRUE(h.item(name).isEnabled()) << name;
    }
}

TEST_F(Run, PauseThenProceedFinishesTheRun) {
    bool paused = false;
    atNextYield([&] {
        expectRunState(h, RunState::Running);
        h.click("Go2"); // a second Go during the run does nothing
        h.click("Pause1");
        // Queued after Pause1 was clicked, so it fires while the run waits in its pause, which
        // still processes events.
        atNextYield([&] {
            expectRunState(h, RunState::Paused);
            paused = true;
            h.click("Proceed1");
        });
    });
    h.click("Go2");
    // Without this flag the test would also pass if the inner step had never fired and the run had
    // simply gone through.
    EXPECT_TRUE(paused);
    expectRunState(h, RunState::Idle);
    EXPECT_EQ(h.panel(0), "100% Complete");
    EXPECT_TRUE(h.dialogs.errors().empty());
}

TEST_F(Run, GoPauseStop) {
    bool paused = false;
    atNextYield([&] {
        h.click("Pause1");
        atNextYield([&] {
            expectRunState(h, RunState::Paused);
            paused = true;
            h.click("Stop1");
        });
    });
    h.click("Go2");
    EXPECT_TRUE(paused);
    expectRunState(h, RunState::Idle);
    EXPECT_NE(h.panel(0), "100% Complete");
    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), depthBitmap(120, 90)) << "stopped in the pattern step";

    // Stopped while paused in the render pass: the rows above the yield are rendered.
    h.click("CurrentPattern1");
    // With CurrentPattern1 chosen the first yield falls in the render pass, so the same pause and
    // stop now leave a changed picture.
    atNextYield([&] {
        h.click("Pause1");
        atNextYield([&] { h.click("Stop1"); });
    });
    h.click("Go2");
    expectRunState(h, RunState::Idle);
    EXPECT_NE(*h.main().image1().picture().bitmapIfAny(), depthBitmap(120, 90));
    EXPECT_NE(h.panel(0), "100% Complete");
}

TEST_F(Run, StopDuringThePatternStepLeavesThePictureAlone) {
    h.click("Go2");
    // The first run turned the picture into a stereogram; opening the file again gives the second
    // run an untouched one to compare.
    h.open(h.directory.file("depth.bmp"));
    // A marker text: if it is still there afterwards, the stopped run never got as far as writing
    // its pattern size.
    h.main().statusBar1().setText(1, "from the run before");
    atNextYield([&] { h.click("Stop1"); });
    h.click("Go2");
    expectRunState(h, RunState::Idle);
    EXPECT_EQ(h.panel(0), "0% Complete");
    EXPECT_EQ(h.panel(1), "from the run before");
    // The pattern window counts its own progress, so it has reached 1% while the main window still
    // shows 0%.
    EXPECT_EQ(h.pattern().statusBar1().text(0), "1% Complete");
    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), depthBitmap(120, 90));
}

// A run that an error ends shows its error box and then returns to idle, as a stopped run does:
// Go (Ctrl+G) works again at once. The picture keeps what was done before the error.
TEST_F(Run, AFailedRunReturnsToIdleAfterItsErrorBox) {
    const std::string width = h.settings.text(engine::Box::PatternWidth);
    h.settings.setText(engine::Box::PatternWidth, "abc");
    h.click("Go2");
    EXPECT_EQ(h.dialogs.errors(), std::vector<std::string>{"'abc' is not a valid floating point value."});
    expectRunState(h, RunState::Idle);
    EXPECT_EQ(h.panel(0), "0% Complete");
    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), depthBitmap(120, 90));

    // The next Go runs, from the menu or its key.
    h.settings.setText(engine::Box::PatternWidth, width);
    QTest::keyClick(&h.main(), Qt::Key_G, Qt::ControlModifier);
    // The list was not cleared, so a size of 1 is the old error and the second run added none.
    EXPECT_EQ(h.dialogs.errors().size(), 1u);
    expectRunState(h, RunState::Idle);
    EXPECT_EQ(h.panel(0), "100% Complete");
    EXPECT_NE(*h.main().image1().picture().bitmapIfAny(), depthBitmap(120, 90));
}

TEST_F(Run, ReopenLastBringsBackTheDepthPicture) {
    h.clipboard.offer(platform::Picture::fromBitmap(engine::Bitmap(30, 20)));
    h.main().Panel1MouseMove();
    h.click("Paste1");
    h.click("Go2");
    h.dialogs.acceptFile(h.directory.file("out.bmp"));
    h.click("SaveAs1");
    // Save1 has to be enabled here, or the check after Reopen1 that it is disabled would prove
    // nothing.
    ASSERT_TRUE(h.item("Save1").isEnabled());

    h.click("Reopen1");
    EXPECT_EQ(*h.main().image1().picture().bitmapIfAny(), depthBitmap(120, 90));
    EXPECT_FALSE(h.item("Save1").isEnabled());
    EXPECT_EQ(h.panel(2), "Image Width: 30, Image Height: 20") << "Reopen Last leaves the size text";
    EXPECT_EQ(h.pathBar(), h.directory.file("depth.bmp"));
}

TEST_F(Run, ExitDuringAPausedRunEndsTheRunThenTheProgram) {
    // With this flag set, leaving the program writes WinSett.kvf, which the last check looks for
    // as a sign that the exit was carried through.
    h.settings.setFlag(engine::Flag::SaveWindowAttributes, true);
    atNextYield([&] {
        h.click("Pause1");
        atNextYield([&] { h.click("Exit1"); });
    });
    h.click("Go2");
    EXPECT_TRUE(h.main().terminated());
    expectRunState(h, RunState::Idle);
    EXPECT_TRUE(std::filesystem::exists(h.directory.file("WinSett.kvf")));
}

TEST_F(Run, ModalDialogOpenedAtAYieldSuspendsTheRun) {
    bool dialogWasOpen = false;
    atNextYield([&] {
        // The click on About2 returns only when the dialog closes, so the step that closes it must
        // be queued first. It fires inside the dialog's own event loop, where the run still counts
        // as Running.
        QTimer::singleShot(0, [&] {
            dialogWasOpen = h.program.aboutForm().isVisible();
            expectRunState(h, RunState::Running);
            h.program.aboutForm().accept();
        });
        h.click("About2");
    });
    h.click("Go2");
    EXPECT_TRUE(dialogWasOpen);
    EXPECT_EQ(h.panel(0), "100% Complete");
}

} // namespace
} // namespace tessellon::forms::testing
