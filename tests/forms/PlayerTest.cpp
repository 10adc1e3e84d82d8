// View > Play Animation: the player of animated GIFs and videos.
#include "Harness.h"

#include "forms/Player.h"
#include "platform/io/Video.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>

namespace tessellon::forms::testing {
namespace {

using ::testing::HasSubstr;

// Frame i: a bar at column 4 * i on grey, so that every frame is told apart by its pixels.
engine::Bitmap barFrame(int i, int width = 48, int height = 20) {
    engine::Bitmap frame(width, height, 0x808080u);
    for (int y = 0; y < height; ++y) {
        for (int x = 4 * i; x < 4 * i + 4 && x < width; ++x) {
            frame.setPixel(x, y, engine::clNavy);
        }
    }
    return frame;
}

std::string writeAnimation(const std::string& path, int frames, platform::FrameRate rate) {
    const platform::VideoFormat format = *platform::videoFormatOf(path);
    platform::VideoWriter writer(path, format, 48, 20, {rate, std::nullopt});
    for (int i = 0; i < frames; ++i) {
        writer.add(barFrame(i));
    }
    writer.finish();
    return path;
}

class Player : public ::testing::Test {
  protected:
    void SetUp() override { h.start(); }

    TPlayerForm* player() { return h.main().findChild<TPlayerForm*>("PlayerForm"); }
    // The frame the player shows, by its bar: -1 for a picture that is no frame of barFrame.
    int shownBar() {
        const engine::Bitmap& shown = player()->playerImage().bitmap();
        for (int i = 0; i < 12; ++i) {
            if (shown == barFrame(i)) {
                return i;
            }
        }
        return -1;
    }
    // Waits (at most a few seconds) until `done`; false when it never came.
    static bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            QTest::qWait(10);
        }
        return done();
    }

    Harness h;
};

TEST_F(Player, PlaysAChosenAnimationAtItsRateWithPauseAndFrameSteps) {
    // Nothing made and nothing chosen: no window.
    h.dialogs.cancel();
    h.click("PlayAnimation1");
    EXPECT_EQ(player() == nullptr || !player()->isVisible(), true);

    const std::string gif = writeAnimation(h.directory.file("bars.gif"), 6, {20, 1});
    h.dialogs.acceptFile(gif);
    h.click("PlayAnimation1");
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    ASSERT_NE(player(), nullptr);
    TPlayerForm& form = *player();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(h.dialogs.dialogsShown().back().name, "PlayerOpenDialog");
    EXPECT_EQ(form.windowTitle(), "Play Animation - bars.gif");
    EXPECT_THAT(form.infoLbl().text().toStdString(), HasSubstr("48 x 20 pixels, 20 frames a second"));
    EXPECT_TRUE(form.playing());
    EXPECT_EQ(form.playBtn().text(), "&Pause");
    EXPECT_DOUBLE_EQ(form.frameMs(), 50.0);

    // It moves on by itself, and loops: frame 6 is followed by frame 1.
    ASSERT_TRUE(waitFor([&] { return form.frameIndex() == 5; }));
    ASSERT_TRUE(waitFor([&] { return form.frameIndex() == 0; }));
    EXPECT_EQ(form.frameLbl().text(), "Frame 1 of 6");
    EXPECT_EQ(shownBar(), 0);

    form.playBtn().click();
    EXPECT_FALSE(form.playing());
    EXPECT_EQ(form.playBtn().text(), "&Play");
    const std::int64_t paused = form.frameIndex();
    QTest::qWait(150);
    EXPECT_EQ(form.frameIndex(), paused) << "paused";

    // Steps, paused: on, back, and on from the last frame to the first.
    form.StepBackBtnClick();
    while (form.frameIndex() > 0) {
        form.stepBackBtn().click();
    }
    EXPECT_FALSE(form.stepBackBtn().isEnabled());
    form.stepBtn().click();
    form.stepBtn().click();
    EXPECT_EQ(form.frameIndex(), 2);
    EXPECT_EQ(shownBar(), 2);
    EXPECT_EQ(form.frameLbl().text(), "Frame 3 of 6");
    for (int i = 0; i < 3; ++i) {
        form.stepBtn().click();
    }
    EXPECT_EQ(shownBar(), 5);
    form.stepBtn().click();
    EXPECT_EQ(shownBar(), 0);

    // Without looping, a play stops at the last frame, and the next one starts from the first.
    form.loopCheck().setChecked(false);
    form.play();
    ASSERT_TRUE(waitFor([&] { return !form.playing(); }));
    EXPECT_EQ(form.frameIndex(), 5);
    form.playBtn().click();
    EXPECT_LE(form.frameIndex(), 1);
    EXPECT_TRUE(form.playing());

    // Closing pauses; choosing the item again shows the same animation.
    form.close();
    EXPECT_FALSE(form.playing());
    h.click("PlayAnimation1");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.fileName(), gif);
}

// Each video kind plays exactly its frames at its own rate.
TEST_F(Player, VideosPlayTheirExactFramesAtTheirRate) {
    h.dialogs.acceptFile(writeAnimation(h.directory.file("first.gif"), 2, {10, 1}));
    h.click("PlayAnimation1");
    ASSERT_NE(player(), nullptr);
    TPlayerForm& form = *player();
    struct Case {
        const char* name;
        platform::FrameRate rate;
    };
    for (const Case c : {Case{"bars.mp4", {25, 1}}, Case{"bars.webm", {30000, 1001}}, Case{"bars.mkv", {12, 1}}}) {
        SCOPED_TRACE(c.name);
        h.dialogs.acceptFile(writeAnimation(h.directory.file(c.name), 5, c.rate));
        form.OpenBtnClick();
        form.pause();
        EXPECT_DOUBLE_EQ(form.frameMs(), 1000.0 * c.rate.den / c.rate.num);
        form.StepBackBtnClick();
        while (form.frameIndex() > 0) {
            form.StepBackBtnClick();
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(shownBar(), i);
            form.StepBtnClick();
        }
        EXPECT_EQ(form.frameLbl().text(), "Frame 1 of 5");
    }
}

// A file that is no animation, or one cut short, says so and names the file; what the player
// showed stays, and a cut one plays the frames before the cut.
TEST_F(Player, AnUnreadableOrTruncatedFileGivesAClearMessage) {
    const std::string good = writeAnimation(h.directory.file("good.gif"), 3, {10, 1});
    h.dialogs.acceptFile(good);
    h.click("PlayAnimation1");
    ASSERT_NE(player(), nullptr);
    TPlayerForm& form = *player();

    writeFile(h.directory.file("not.mp4"), "this is no video at all");
    h.dialogs.clearRecords();
    h.dialogs.acceptFile(h.directory.file("not.mp4"));
    form.findChild<QPushButton*>("OpenBtn")->click();
    ASSERT_EQ(h.dialogs.errors().size(), 1u);
    EXPECT_THAT(h.dialogs.errors()[0], ::testing::StartsWith(h.directory.file("not.mp4") + ": "));
    EXPECT_EQ(h.dialogs.messages()[0].owner, &form);
    EXPECT_EQ(form.fileName(), good);
    EXPECT_EQ(form.frames()->info().width, 48);
    EXPECT_EQ(shownBar(), 0);

    // Cut in its last frames: the frames before the cut play, then the message, once.
    const std::string whole = readFile(writeAnimation(h.directory.file("long.mkv"), 10, {50, 1}));
    writeFile(h.directory.file("cut.mkv"), whole.substr(0, whole.size() * 7 / 10));
    h.dialogs.clearRecords();
    form.openAnimation(h.directory.file("cut.mkv"));
    form.play();
    ASSERT_TRUE(waitFor([&] { return !form.playing(); }));
    ASSERT_EQ(h.dialogs.errors().size(), 1u);
    EXPECT_EQ(h.dialogs.errors()[0], h.directory.file("cut.mkv") + ": Stream read error.");
    ASSERT_TRUE(form.frames()->count().has_value());
    const std::int64_t goodFrames = *form.frames()->count();
    EXPECT_GT(goodFrames, 0);
    EXPECT_LT(goodFrames, 10);
    EXPECT_EQ(shownBar(), goodFrames - 1);
    form.play();
    QTest::qWait(300);
    EXPECT_EQ(h.dialogs.errors().size(), 1u) << "the good frames loop, the damage is not met again";
}

// The frames decoded stay within their memory; a frame gone from it is read from the file again.
TEST(PlayerFramesTest, KeepsTheNewestFramesWithinItsBudgetAndReadsAgainForOlderOnes) {
    CurrentDirectory dir;
    const std::string mkv = writeAnimation(dir.file("bars.mkv"), 10, {25, 1});
    const std::size_t frame = 48 * 20 * 4;
    PlayerFrames frames(mkv, 3 * frame);
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(frames.frame(i), nullptr);
        EXPECT_EQ(*frames.frame(i), barFrame(i));
        EXPECT_LE(frames.held(), 3u);
    }
    EXPECT_EQ(frames.frame(10), nullptr);
    EXPECT_EQ(frames.count(), 10);
    EXPECT_EQ(frames.opened(), 1);
    EXPECT_EQ(*frames.frame(7), barFrame(7)) << "still held";
    EXPECT_EQ(frames.opened(), 1);
    EXPECT_EQ(*frames.frame(2), barFrame(2)) << "read again";
    EXPECT_EQ(frames.opened(), 2);

    // A budget below one frame still holds the newest.
    PlayerFrames tight(mkv, 1);
    EXPECT_EQ(*tight.frame(4), barFrame(4));
    EXPECT_EQ(tight.held(), 1u);
    // A whole animation within the budget loops without reading again.
    PlayerFrames roomy(mkv, 100 * frame);
    EXPECT_EQ(roomy.frame(10), nullptr);
    EXPECT_EQ(*roomy.frame(0), barFrame(0));
    EXPECT_EQ(roomy.opened(), 1);
}

} // namespace
} // namespace tessellon::forms::testing
