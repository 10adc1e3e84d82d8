/*
 * Drives a RunControl through whole runs against a ScriptedHost and checks what each run does to
 * the host's items, status texts, pattern and picture. go2Click() works on the calling thread
 * until the run completes, stops or throws, so stops and pauses during a run come from
 * host.onEvents, which is called at the yields. Tests pick the moment through processEventsCalls
 * and waitCalls. With the random pattern checked, the first yield belongs to the pattern step;
 * with the current pattern, it comes after picture row 0.
 */
#include "engine/RunControl.h"
#include "engine/Error.h"
#include "tests/engine/ReferencePass.h"
#include "tests/engine/ScriptedHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tessellon::engine;
using namespace tessellon::engine::testing;
using ::testing::Each;
using ::testing::ElementsAre;

namespace {

// The run is built from host and settings, so both must be declared before it. Tests change them
// freely after construction, and the next click works with the changed values.
struct RunFixture : ::testing::Test {
    ScriptedHost host;
    GenerationSettings settings;
    // The callable gives the same number every time, so two runs with equal settings can be
    // expected to draw the same random pattern; the last test compares the patterns of two runs.
    RunControl run{host, settings, [] { return 12345u; }};

    RunFixture() {
        settings.presetDotChoices();
        host.picture = Bitmap(40, 12, clWhite);
    }

    // Writes the marks straight into the host: the pattern items start disabled, and a click on a
    // disabled item does nothing. This also keeps the set-up out of the log.
    void useCurrentPattern(Bitmap pattern) {
        host.item(Item::RndmPattern1).checked = false;
        host.item(Item::CurrentPattern1).checked = true;
        host.pattern = std::move(pattern);
    }

    // Drops the result of go2Click(), so a stopped run gives "(no error)" just as a completed one
    // does. Exceptions of unrelated types pass through and fail the test.
    std::string goError() {
        try {
            run.go2Click();
        } catch (const tessellon::Error& e) {
            return e.what();
        }
        return "(no error)";
    }
};

// Everything but the repaints and events.
std::vector<std::string> stateAndTexts(const ScriptedHost& host) {
    std::vector<std::string> out;
    for (const auto& entry : host.log) {
        // The pattern step's progress texts are dropped as well, since they are logged as "pattern
        // 0: ...". "replacePattern 30x2" stays, because only the start of an entry is compared.
        if (!entry.starts_with("repaint") && entry != "processEvents" && !entry.starts_with("pattern 0")) {
            out.push_back(entry);
        }
    }
    return out;
}

} // namespace

TEST_F(RunFixture, ARunFollowsItsOrderAndEndsIdle) {
    host.picture = Bitmap(40, 2, clWhite);
    // In the last test the dots cover rows 8 to 15 with the same position setting, so here they
    // would lie wholly below a picture of 2 rows. The run still has to complete.
    host.item(Item::GenerateWidthDots1).checked = true;
    EXPECT_TRUE(run.go2Click()) << "completed";
    // ElementsAre compares the whole sequence, so an added, missing or moved call fails. The size
    // text may only follow replacePattern, and Go comes back last, once Stop and Pause are off and
    // Proceed is hidden.
    EXPECT_THAT(stateAndTexts(host),
                ElementsAre("main 0: 0% Complete",
                            "enable Stop1",
                            "disable Go2",
                            "enable Pause1",
                            "enable SavePattern1",
                            "enable RndmPattern1",
                            "enable CurrentPattern1",
                            "enable CopyPattern1",
                            "replacePattern 30x2",
                            "main 1: Pattern Width: 30, Pattern Height: 2",
                            "main 0: 1% Complete",
                            "main 0: 51% Complete",
                            "main 0: 100% Complete",
                            "disable Stop1",
                            "disable Pause1",
                            "show Pause1",
                            "hide Proceed1",
                            "enable Go2"));
    EXPECT_TRUE(host.idle());
    EXPECT_EQ(host.text(StatusBar::Pattern, 0), "100% Complete");
    // idle() does not look at the pattern items, so they are checked here: the run enables them
    // and leaves them enabled.
    for (Item item : {Item::SavePattern1, Item::RndmPattern1, Item::CurrentPattern1, Item::CopyPattern1}) {
        EXPECT_TRUE(host.item(item).enabled) << itemName(item);
    }
}

TEST_F(RunFixture, UsesTheCurrentPatternAsItIs) {
    useCurrentPattern(Bitmap(7, 3, 0x00010203));
    run.go2Click();
    EXPECT_EQ(host.text(StatusBar::Main, 1), "Pattern Width: 7, Pattern Height: 3");
    EXPECT_TRUE(host.pattern == Bitmap(7, 3, 0x00010203));
    // One colour throughout makes the result independent of the depths. The pattern is 7 wide, yet
    // all 40 pixels of the row carry its colour, so it repeats sideways even when it is not tiled
    // downwards.
    EXPECT_THAT(rowOf(host.picture, 0), Each(TColor{0x00010203}));
    EXPECT_THAT(rowOf(host.picture, 3), Each(clBlack)) << "below an untiled pattern";
    EXPECT_TRUE(host.logged("replacePattern").empty());
}

// A click on Pause is handled at the next yield point, which then waits until Proceed.
TEST_F(RunFixture, StatesWhileRunningAndPaused) {
    // The pattern is as high as the picture, so no row ends up black for lack of pattern. There is
    // no pattern step either, so every counted event comes from the pass.
    useCurrentPattern(Bitmap(5, 12, 0x00010203));
    settings.setText(Box::RefreshXs, "1000"); // only row yields: rows 0, 5, 10
    // Both counters rise before the handler is called. Row 0 gives events 1, waits 0; row 5 gives
    // events 2, waits 0, where Pause is clicked; the wait that follows at the same yield gives
    // events 2, waits 1, where Proceed is clicked. Row 10 gives events 3, waits 1 and matches no
    // branch.
    host.onEvents = [&] {
        if (host.waitCalls == 0 && host.processEventsCalls == 1) {
            EXPECT_TRUE(host.running());
        } else if (host.waitCalls == 0 && host.processEventsCalls == 2) {
            run.pause1Click(); // clicked while rows 1 to 5 were drawn
            EXPECT_TRUE(host.paused());
        } else if (host.waitCalls == 1 && host.processEventsCalls == 2) {
            // The wait falls between two rows: row 5 is finished and row 6 still has its white
            // input.
            EXPECT_EQ(host.picture.pixel(0, 5), TColor{0x00010203});
            EXPECT_EQ(host.picture.pixel(0, 6), clWhite);
            run.proceed1Click();
            EXPECT_TRUE(host.running());
        }
    };
    run.go2Click();
    EXPECT_EQ(host.waitCalls, 1);
    EXPECT_EQ(host.processEventsCalls, 3);
    EXPECT_TRUE(host.idle());
    EXPECT_EQ(host.text(StatusBar::Main, 0), "100% Complete");
}

TEST_F(RunFixture, StopDuringTheFirstYieldLeavesExactlyRowZeroRendered) {
    useCurrentPattern(Bitmap(5, 12, 0x00010203));
    settings.setText(Box::RefreshXs, "1000");
    // The click arrives while go2Click() is still on the stack, inside its first yield. The run
    // sees it when the handler returns, so row 1 is never begun.
    host.onEvents = [&] { run.stop1Click(); };
    EXPECT_FALSE(run.go2Click()) << "stopped";
    EXPECT_THAT(rowOf(host.picture, 0), Each(TColor{0x00010203}));
    for (int y = 1; y < 12; ++y) {
        EXPECT_THAT(rowOf(host.picture, y), Each(clWhite)) << y;
    }
    EXPECT_EQ(host.processEventsCalls, 1);
    EXPECT_TRUE(host.idle());
    // A stopped run keeps its last progress text instead of jumping to 100%.
    EXPECT_EQ(host.text(StatusBar::Main, 0), "1% Complete");
}

TEST_F(RunFixture, StopDuringThePatternStepLeavesThePictureAndMainTextsAlone) {
    // Stands for the size text of an earlier run. The new run writes its own only after the
    // pattern step, so a stop within that step must leave this one in place.
    host.status[0][1] = "Pattern Width: 9, Pattern Height: 9";
    host.onEvents = [&] { run.stop1Click(); };
    EXPECT_FALSE(run.go2Click()) << "stopped";
    EXPECT_TRUE(host.picture == Bitmap(40, 12, clWhite));
    // The run sets this text to 0% at its start, before the pattern step reports its own progress
    // on the other status bar.
    EXPECT_EQ(host.text(StatusBar::Main, 0), "0% Complete");
    EXPECT_EQ(host.text(StatusBar::Main, 1), "Pattern Width: 9, Pattern Height: 9");
    EXPECT_EQ(host.text(StatusBar::Pattern, 0), "1% Complete");
    EXPECT_TRUE(host.idle());
}

TEST_F(RunFixture, StopWhilePausedEndsAtOnce) {
    // The first call comes from processEvents() with waitCalls still 0 and pauses the run. The
    // second comes from waitForEvents(), which has already raised waitCalls to 1, and stops it. No
    // further processEvents() may follow.
    host.onEvents = [&] {
        if (host.waitCalls == 0) {
            run.pause1Click();
        } else {
            run.stop1Click();
        }
    };
    run.go2Click();
    EXPECT_EQ(host.processEventsCalls, 1);
    EXPECT_EQ(host.waitCalls, 1);
    EXPECT_TRUE(host.idle());
}

TEST_F(RunFixture, AnErrorLeavesTheRunningStateUntilStop) {
    settings.setText(Box::BlackDepth, "deep");
    settings.setText(Box::YellowDepth, "");
    EXPECT_EQ(goError(), "'deep' is not a valid floating point value");
    // The exception leaves go2Click() before the items are set back, so Go stays disabled and Stop
    // enabled. Stop is the way back to idle, even though no run is on the stack any more.
    EXPECT_TRUE(host.running());
    EXPECT_TRUE(host.picture == Bitmap(40, 12, clWhite));

    // Emptied so that the check below sees just the refused click.
    host.log.clear();
    run.go2Click(); // Go is disabled: nothing happens
    EXPECT_TRUE(host.log.empty());

    run.stop1Click();
    EXPECT_TRUE(host.idle());
    settings.setText(Box::BlackDepth, "6");
    settings.setText(Box::YellowDepth, "6");
    // Shows that nothing of the failed run lingers: with both texts valid again, the next run goes
    // through to its end.
    EXPECT_EQ(goError(), "(no error)");
    EXPECT_TRUE(host.idle());
}

TEST_F(RunFixture, NoPatternColourIsAnErrorOfTheRun) {
    for (int row = 0; row < kPaletteSize; ++row) {
        settings.setFlag(paletteFlag(row), false);
    }
    EXPECT_EQ(goError(), "No colours are selected for the random pattern");
    EXPECT_TRUE(host.running());
    // The error comes after replacePattern has sized the pattern to 30x12 but before a pixel is
    // coloured, so the old pattern is already lost. The picture is untouched.
    EXPECT_TRUE(host.pattern == Bitmap(30, 12, clWhite));
    EXPECT_TRUE(host.picture == Bitmap(40, 12, clWhite));
}

TEST_F(RunFixture, GoDuringARunChangesNothing) {
    int nested = 0;
    host.onEvents = [&] {
        // Taken inside the handler, after the host has logged "processEvents" itself, so any
        // growth comes from the nested click.
        const auto before = host.log.size();
        EXPECT_FALSE(run.go2Click()) << "Go is disabled during a run";
        nested += host.log.size() != before ? 1 : 0;
    };
    run.go2Click();
    EXPECT_EQ(nested, 0);
    EXPECT_TRUE(host.idle());
}

TEST_F(RunFixture, PauseDuringTheWidthDotsDoesNotWaitAndTheRunEndsIdle) {
    host.picture = Bitmap(100, 66, clWhite); // "Bottom" dots 8 high start at row 66 - 16 = 50
    host.item(Item::GenerateWidthDots1).checked = true;
    settings.setChoice(Choice::DotPosition, 1);
    // With 1000 in both boxes only row 0 is a row yield, in the pattern step and in the pass
    // alike, which leaves the later events to the width dots.
    settings.setText(Box::RefreshLines, "1000");
    settings.setText(Box::PatternRefreshLines, "1000");
    host.onEvents = [&] {
        // Events 1 and 2 are the row-0 yields of the pattern step and of the pass.
        if (host.processEventsCalls > 2 && host.item(Item::Pause1).visible) {
            run.pause1Click();
        }
    };
    host.logging = false;
    run.go2Click();
    EXPECT_EQ(host.waitCalls, 0);
    // Two row-0 yields plus 8 more, matching the 8 rows of the dots. The pause does not hold them
    // up, and the end of the run shows Pause again and hides Proceed, as idle() requires.
    EXPECT_EQ(host.processEventsCalls, 2 + 8);
    EXPECT_TRUE(host.idle());
    EXPECT_EQ(host.text(StatusBar::Main, 0), "100% Complete");
}

TEST_F(RunFixture, APictureOfHeightZeroFinishesNormally) {
    // With no rows there is no row progress to report and nothing to divide by; the run still has
    // to write 100% and return to idle.
    host.picture = Bitmap(40, 0);
    run.go2Click();
    EXPECT_EQ(host.text(StatusBar::Main, 1), "Pattern Width: 30, Pattern Height: 0");
    EXPECT_EQ(host.text(StatusBar::Main, 0), "100% Complete");
    EXPECT_TRUE(host.idle());
}

TEST_F(RunFixture, RunCommandsDoNothingWhileIdle) {
    host.log.clear();
    run.stop1Click();
    run.pause1Click();
    // Proceed1 is hidden while idle but its enabled field is true, so a check of that field alone
    // would not turn this click away.
    run.proceed1Click();
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(host.idle());
}

TEST_F(RunFixture, PatternModeItemsSwapAndWidthDotsToggle) {
    // Disabled before the first run.
    run.rndmPattern1Click();
    // The click was ignored: had it been carried out, the mark would have moved to
    // CurrentPattern1.
    EXPECT_TRUE(host.item(Item::RndmPattern1).checked);
    host.item(Item::RndmPattern1).enabled = true;
    host.item(Item::CurrentPattern1).enabled = true;

    // Either click swaps the two marks, whichever item is checked already, so clicking the checked
    // item unchecks it. Two clicks restore the start state for the next command.
    for (auto click : {&RunControl::rndmPattern1Click, &RunControl::currentPattern1Click}) {
        (run.*click)();
        EXPECT_FALSE(host.item(Item::RndmPattern1).checked);
        EXPECT_TRUE(host.item(Item::CurrentPattern1).checked);
        (run.*click)();
        EXPECT_TRUE(host.item(Item::RndmPattern1).checked);
        EXPECT_FALSE(host.item(Item::CurrentPattern1).checked);
    }
    run.generateWidthDots1Click();
    EXPECT_TRUE(host.item(Item::GenerateWidthDots1).checked);
    run.generateWidthDots1Click();
    EXPECT_FALSE(host.item(Item::GenerateWidthDots1).checked);
}

// The command-line renderer's host yields nothing and may use every core; what it produces
// must not differ.
TEST_F(RunFixture, ARunWithoutYieldsProducesTheSamePicture) {
    const Bitmap depthPicture = randomDepthPicture(640, 300, 7);
    host.item(Item::GenerateWidthDots1).checked = true;
    settings.setText(Box::RedDepth, "-4");
    settings.setText(Box::BlueDepth, "30");
    settings.setText(Box::GreenDepth, "41");
    // 97 is smaller than the row width of 640, so the interactive run also yields inside rows and
    // not just between them.
    settings.setText(Box::RefreshXs, "97");
    host.logging = false;

    host.picture = depthPicture;
    run.go2Click();
    // Copies, because the second run overwrites both bitmaps. The picture is input and output at
    // once: its colours select the depths and are then drawn over, hence the fresh depthPicture
    // before each run.
    const Bitmap interactive = host.picture;
    const Bitmap interactivePattern = host.pattern;

    host.isInteractive = false;
    host.picture = depthPicture;
    run.setPassOptions({4});
    run.go2Click();
    EXPECT_TRUE(host.picture == interactive);
    EXPECT_TRUE(host.pattern == interactivePattern);
    EXPECT_EQ(host.text(StatusBar::Main, 0), "100% Complete");
    EXPECT_TRUE(host.idle());

    // Two equal runs could still be equally wrong, so the picture is also compared with a separate
    // rendering that starts from the same depth picture and uses the pattern the run made.
    Bitmap expected = depthPicture;
    referencePass(expected, interactivePattern, false, settings.captureDepths(), 30);
    // The dots go on top of the finished pass: two white blocks of 8x8 in rows 8 to 15. Their
    // centres lie 15 to each side of the middle column 320, which makes them 30 apart, the width
    // of the pattern.
    for (int y = 8; y < 16; ++y) {
        for (int i = 0; i < 8; ++i) {
            expected.setPixel(301 + i, y, clWhite); // 320 - 15 - 4
            expected.setPixel(331 + i, y, clWhite); // 15 + 320 - 4
        }
    }
    EXPECT_TRUE(host.picture == expected);
}
