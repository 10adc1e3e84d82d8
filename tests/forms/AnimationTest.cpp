// Generate List's Animation: the list (or a video in it) as the frames of one animation file.
#include "DepthMaps.h"

#include "forms/Player.h"
#include "platform/io/Video.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <functional>

namespace tessellon::forms::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A grey disc (near) before a black plane, its centre at column cx: frame after frame it moves.
engine::Bitmap greyDisc(int width, int height, int cx) {
    engine::Bitmap map(width, height, engine::clBlack);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((x - cx) * (x - cx) + (y - height / 2) * (y - height / 2) < (height / 3) * (height / 3)) {
                map.setPixel(x, y, 0xC0C0C0u);
            }
        }
    }
    return map;
}

std::vector<engine::Bitmap> readFrames(const std::string& path) {
    platform::VideoReader reader(path);
    std::vector<engine::Bitmap> frames;
    engine::Bitmap frame;
    while (reader.nextColour(frame)) {
        frames.push_back(frame);
    }
    return frames;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class Animation : public ::testing::Test {
  protected:
    void SetUp() override {
        h.start();
        h.click("GenerateList1");
    }

    TGenerateListForm& form() { return h.program.generateListForm(); }
    template <class Control> Control& control(const char* name) {
        auto* found = form().findChild<Control*>(name);
        if (found == nullptr) {
            ADD_FAILURE() << "no control " << name;
            throw std::runtime_error(name);
        }
        return *found;
    }
    QPushButton& button(const char* name) { return control<QPushButton>(name); }
    QCheckBox& check(const char* name) { return control<QCheckBox>(name); }
    std::string status() { return control<QLabel>("StatusLbl").text().toStdString(); }

    void add(std::vector<std::string> files) {
        h.dialogs.acceptFiles(std::move(files));
        button("AddFilesBtn").click();
    }
    void animateInto(const std::string& file) {
        if (!check("AnimationCheck").isChecked()) {
            check("AnimationCheck").click();
        }
        control<QLineEdit>("AnimationFileEdit").setText(QString::fromStdString(file));
    }
    void generate() { button("GenerateBtn").click(); }
    bool runActive() { return h.main().itemEnabled(&h.item("Stop1")); }

    // Runs `action` once, at the first yield of the run of frame k (counted from 1).
    std::shared_ptr<bool> whenRendering(int k, std::function<void()> action) {
        auto ran = std::make_shared<bool>(false);
        auto* timer = new QTimer(&form());
        timer->setInterval(0);
        const QString marker = QStringLiteral("[Rendering Frame: %1]").arg(k);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, marker, action, ran] {
            if (runActive() && form().windowTitle().endsWith(marker)) {
                timer->stop();
                *ran = true;
                action();
            }
        });
        timer->start();
        return ran;
    }

    // Grey maps of the moving disc, as PNG files.
    std::vector<std::string> discMaps(int n, int width = 90, int height = 40) {
        std::vector<std::string> files;
        for (int i = 0; i < n; ++i) {
            files.push_back(h.directory.file("disc" + std::to_string(i) + ".png"));
            platform::Picture::fromBitmap(greyDisc(width, height, 20 + 6 * i)).save(files.back());
        }
        return files;
    }

    Harness h;
};

TEST_F(Animation, TheAnimationsControlsTakeThePlacesOfTheCounterAndThePrefix) {
    auto& animation = check("AnimationCheck");
    EXPECT_EQ(animation.text(), "A&nimation");
    EXPECT_FALSE(animation.isChecked());
    const char* const numbered[] = {"CountEdit", "DestinationEdit", "FilePrefixBtn", "Label3", "Label4"};
    const char* const animated[] = {
        "FrameRateEdit", "FrameRateLbl", "CoherentDotsBtn", "FreshDotsBtn", "AnimationFileBtn", "AnimationFileEdit"};
    const auto expectShown = [&](bool animating) {
        for (const char* name : numbered) {
            EXPECT_EQ(control<QWidget>(name).isVisible(), !animating) << name;
        }
        for (const char* name : animated) {
            EXPECT_EQ(control<QWidget>(name).isVisible(), animating) << name;
        }
    };
    expectShown(false);
    const QRect listPlace = control<QPlainTextEdit>("ListMemo").geometry();
    animation.click();
    expectShown(true);
    EXPECT_EQ(control<QPlainTextEdit>("ListMemo").geometry(), listPlace) << "nothing moves";
    EXPECT_EQ(control<QDoubleSpinBox>("FrameRateEdit").text(), "30 a second");
    EXPECT_EQ(form().frameRate(), (platform::FrameRate{30, 1}));
    EXPECT_TRUE(control<QRadioButton>("CoherentDotsBtn").isChecked());
    EXPECT_TRUE(form().coherentDots());
    EXPECT_EQ(control<QLineEdit>("AnimationFileEdit").text().toStdString(), TGenerateListForm::defaultAnimationFile());
    EXPECT_THAT(TGenerateListForm::defaultAnimationFile(), ::testing::EndsWith("/3DImages/3DAnimation.gif"));
    EXPECT_EQ(form().openPictureDialog1().filter,
              "Bitmaps (*.bmp)|*.bmp|PNG pictures (*.png)|*.png|Videos and animated GIFs "
              "(*.mp4;*.webm;*.mkv;*.mov;*.m4v;*.gif)|*.mp4;*.webm;*.mkv;*.mov;*.m4v;*.gif");

    control<QDoubleSpinBox>("FrameRateEdit").setValue(12.5);
    EXPECT_EQ(control<QDoubleSpinBox>("FrameRateEdit").text(), "12.5 a second");
    EXPECT_EQ(form().frameRate(), (platform::FrameRate{25, 2}));
    control<QRadioButton>("FreshDotsBtn").click();
    EXPECT_FALSE(form().coherentDots());

    // Unticked, the numbered files come back, and Add File(s) lists pictures alone.
    form().openPictureDialog1().filterIndex = 3;
    animation.click();
    expectShown(false);
    EXPECT_EQ(form().openPictureDialog1().filter, "Bitmaps (*.bmp)|*.bmp|PNG pictures (*.png)|*.png");
    EXPECT_EQ(form().openPictureDialog1().filterIndex, 1);
}

// The output file's dialog lists the four kinds; a name typed without one gets the chosen kind's.
// Names that cannot be an animation's file are refused before anything runs.
TEST_F(Animation, TheOutputFileIsOfOneOfTheFourKindsAndAFullPath) {
    check("AnimationCheck").click();
    auto& dialog = form().animationSaveDialog();
    EXPECT_EQ(dialog.filter,
              "Animated GIF pictures (*.gif)|*.gif|MP4 videos, H.264 (*.mp4)|*.mp4|WebM videos, VP9 (*.webm)|*.webm|"
              "MKV videos, FFV1 (*.mkv)|*.mkv");
    EXPECT_TRUE(dialog.overwritePrompt);
    struct Chosen {
        std::string name;
        int entry;
        std::string result;
    };
    for (const Chosen& c : {Chosen{"/films/one", 2, "/films/one.mp4"},
                            Chosen{"/films/two.webm", 1, "/films/two.webm"},
                            Chosen{"/films/three.MKV", 1, "/films/three.MKV"},
                            Chosen{"/films/four.avi", 4, "/films/four.avi.mkv"}}) {
        h.dialogs.acceptFile(c.name, c.entry);
        button("AnimationFileBtn").click();
        EXPECT_EQ(control<QLineEdit>("AnimationFileEdit").text().toStdString(), c.result) << c.name;
    }
    // The dialog starts at the file and its kind.
    h.dialogs.cancel();
    button("AnimationFileBtn").click();
    EXPECT_EQ(h.dialogs.dialogsShown().back().startFileName, "/films/four.avi.mkv");
    EXPECT_EQ(h.dialogs.dialogsShown().back().startFilterIndex, 4);

    add({writeDepthPicture(h.directory.file("a.bmp"), 40, 20)});
    struct Refused {
        std::string file;
        std::string message;
    };
    for (const Refused& r :
         {Refused{"films/a.gif", "The animation's file \"films/a.gif\" is not a full path."},
          Refused{h.directory.file("a.avi"), "must end in .gif (an animated GIF), .mp4 (H.264), .webm (VP9) or .mkv"},
          Refused{h.directory.file("plain-file/a.gif"), "Cannot create " + h.directory.file("plain-file")}}) {
        writeFile(h.directory.file("plain-file"), "a file, not a folder");
        h.dialogs.clearRecords();
        animateInto(r.file);
        generate();
        ASSERT_EQ(h.dialogs.messages().size(), 1u) << r.file;
        EXPECT_THAT(h.dialogs.messages()[0].text, HasSubstr(r.message));
        EXPECT_FALSE(runActive());
        EXPECT_EQ(form().windowTitle(), "Generate List");
    }
    // A GIF's frames are counted in hundredths of a second.
    animateInto(h.directory.file("fast.gif"));
    control<QDoubleSpinBox>("FrameRateEdit").setValue(60);
    h.dialogs.clearRecords();
    generate();
    ASSERT_EQ(h.dialogs.messages().size(), 1u);
    EXPECT_EQ(h.dialogs.messages()[0].text, "A GIF plays at most 50 frames a second");
    EXPECT_FALSE(std::filesystem::exists(h.directory.file("fast.gif")));
}

// The share of pixels that differ between two frames of one size.
double changedShare(const engine::Bitmap& a, const engine::Bitmap& b) {
    std::int64_t changed = 0;
    for (std::int32_t y = 0; y < a.height(); ++y) {
        for (std::int32_t x = 0; x < a.width(); ++x) {
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return static_cast<double>(changed) / static_cast<double>(a.pixelCount());
}

// The files of the list are the frames, in order, each rendered in the main window as a batch
// renders it and shown there as it renders. Coherent dots keep an unchanged frame exactly and
// change little where the scene moves; fresh dots change most of the picture every frame. The
// rate goes into the file, and View > Play Animation plays it.
TEST_F(Animation, TheListIsOneFileOfItsFramesInOrderAndThePlayerPlaysIt) {
    const std::vector<std::string> maps = discMaps(2);
    check("FullDepthCheck").click();
    add({maps[0], maps[0], maps[1], maps[1]});
    const std::string film = h.directory.file("films/disc.mkv");
    animateInto(film);
    control<QDoubleSpinBox>("FrameRateEdit").setValue(24);
    const auto seen = whenRendering(3, [&] {
        EXPECT_EQ(h.pathBar(), maps[1] + "  [full depth]") << "the main window shows the frame";
        for (const char* name : {"AnimationCheck",
                                 "FullDepthCheck",
                                 "FrameRateEdit",
                                 "CoherentDotsBtn",
                                 "AnimationFileBtn",
                                 "AnimationFileEdit",
                                 "AddFilesBtn"}) {
            EXPECT_FALSE(control<QWidget>(name).isEnabled()) << name << " while the animation renders";
        }
        EXPECT_FALSE(std::filesystem::exists(film)) << "written whole at the end";
    });
    generate();
    ASSERT_TRUE(*seen);
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    EXPECT_EQ(status(), "Saved as: " + film + " (seed 1234)");
    EXPECT_EQ(form().windowTitle(), "Generate List");
    EXPECT_TRUE(check("AnimationCheck").isEnabled());
    EXPECT_THAT(filesIn(h.directory.file("films")), ElementsAre("disc.mkv")) << "nothing beside it";

    const std::vector<engine::Bitmap> frames = readFrames(film);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames[3] == *h.main().image1().picture().bitmapIfAny()) << "the last frame is Image1's";
    EXPECT_TRUE(frames[0] == frames[1]) << "an unchanged map, unchanged dots";
    EXPECT_TRUE(frames[2] == frames[3]);
    const double moved = changedShare(frames[1], frames[2]);
    EXPECT_GT(moved, 0);
    EXPECT_EQ(platform::VideoReader(film).info().rate, (platform::FrameRate{24, 1}));

    // The same seed gives the same frames again; fresh dots change most of every frame.
    check("OverwriteBox").click();
    std::filesystem::remove(film);
    generate();
    ASSERT_TRUE(std::filesystem::exists(film));
    EXPECT_TRUE(readFrames(film) == frames);
    control<QRadioButton>("FreshDotsBtn").click();
    generate();
    const std::vector<engine::Bitmap> fresh = readFrames(film);
    ASSERT_EQ(fresh.size(), 4u);
    EXPECT_GT(changedShare(fresh[0], fresh[1]), 0.5);
    EXPECT_LT(moved, changedShare(fresh[1], fresh[2]) / 2);

    // The animation just made plays in the player.
    h.click("PlayAnimation1");
    auto* player = h.main().findChild<TPlayerForm*>("PlayerForm");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->fileName(), film);
    EXPECT_TRUE(player->playing());
    EXPECT_DOUBLE_EQ(player->frameMs(), 1000.0 / 24);
    EXPECT_TRUE(player->playerImage().bitmap() == fresh[0] || player->frameIndex() > 0);
}

// The sixteen depth colours' pass makes an animated GIF of its painted frames, every pixel kept,
// their dots carried as in full depth.
TEST_F(Animation, DepthPicturesMakeAnAnimatedGifOfTheirStereograms) {
    const std::string still = writeDepthPicture(h.directory.file("still.bmp"), 60, 30);
    engine::Bitmap moved = depthBitmap(60, 30);
    for (int y = 10; y < 20; ++y) {
        for (int x = 42; x < 54; ++x) {
            moved.setPixel(x, y, engine::clWhite); // nearer than black and red, at the defaults
        }
    }
    const std::string other = h.directory.file("moved.bmp");
    platform::Picture::fromBitmap(moved).save(other);
    add({still, still, other});
    const std::string gif = h.directory.file("d.gif");
    animateInto(gif);
    generate();
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    const std::vector<engine::Bitmap> frames = readFrames(gif);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[2] == *h.main().image1().picture().bitmapIfAny()) << "the last frame is Image1's stereogram";
    EXPECT_FALSE(frames[2] == moved) << "rendered, not the depth picture";
    EXPECT_TRUE(frames[0] == frames[1]);
    EXPECT_FALSE(frames[1] == frames[2]);
}

// Pause and Stop act as in a batch; a stopped animation leaves no file, and an older file of the
// name as it was. Without Overwrite, an existing file keeps the animation from starting at all.
TEST_F(Animation, StopLeavesNoFileAndAnExistingOneAsItWas) {
    check("FullDepthCheck").click();
    add(discMaps(4));
    const std::string film = h.directory.file("out/disc.mp4");
    std::filesystem::create_directories(h.directory.file("out"));
    writeFile(film, "an older file");
    animateInto(film);

    generate();
    EXPECT_EQ(status(), "File NOT saved. Already exists.");
    EXPECT_FALSE(runActive());
    EXPECT_EQ(readFile(film), "an older file");

    check("OverwriteBox").click();
    const auto paused = whenRendering(2, [&] {
        h.click("Pause1");
        QTimer::singleShot(50, [&] {
            EXPECT_TRUE(h.item("Proceed1").isVisible()) << "paused";
            h.click("Proceed1");
        });
    });
    const auto stop = whenRendering(3, [&] { button("StopBtn").click(); });
    generate();
    ASSERT_TRUE(*paused);
    ASSERT_TRUE(*stop);
    EXPECT_TRUE(h.dialogs.errors().empty());
    EXPECT_EQ(status(), "Process stopped.");
    EXPECT_EQ(form().windowTitle(), "Generate List");
    EXPECT_EQ(readFile(film), "an older file");
    EXPECT_THAT(filesIn(h.directory.file("out")), ElementsAre("disc.mp4")) << "nothing left beside it";
    EXPECT_TRUE(button("GenerateBtn").isVisible());
    EXPECT_EQ(h.main().findChild<TPlayerForm*>("PlayerForm"), nullptr);

    // Stopped from the main window, the same.
    const auto mainStop = whenRendering(2, [&] { h.click("Stop1"); });
    generate();
    ASSERT_TRUE(*mainStop);
    EXPECT_EQ(status(), "Process stopped.");
    EXPECT_EQ(readFile(film), "an older file");

    // Stopped while the last frames are encoded and the file is ended: written whole if its ending
    // had begun, and said so, else nothing.
    const std::string webm = h.directory.file("out/disc.webm");
    writeFile(webm, "an older file");
    animateInto(webm);
    auto* timer = new QTimer(&form());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        if (form().windowTitle() == "Generating Animation - Writing the file") {
            timer->stop();
            button("StopBtn").click();
        }
    });
    timer->start();
    generate();
    EXPECT_FALSE(timer->isActive()) << "stopped while writing";
    if (status() == "Process stopped.") {
        EXPECT_EQ(readFile(webm), "an older file");
    } else {
        EXPECT_EQ(status(), "Saved as: " + webm + " (seed 1234)");
        EXPECT_EQ(readFrames(webm).size(), 4u);
    }
    EXPECT_THAT(filesIn(h.directory.file("out")), ElementsAre("disc.mp4", "disc.webm"));
}

// A video in the list is the frames of an animation, in full depth, at the video's own rate: the
// checks are ticked and the rate set when it is added.
TEST_F(Animation, AVideoGivesItsFramesAtItsOwnRate) {
    const std::string video = h.directory.file("depth.mkv");
    {
        platform::VideoWriter writer(video, platform::VideoFormat::Mkv, 90, 40, {{30000, 1001}, std::nullopt});
        for (int i = 0; i < 3; ++i) {
            writer.add(greyDisc(90, 40, 20 + 6 * i));
        }
        writer.finish();
    }
    add({video});
    EXPECT_TRUE(check("AnimationCheck").isChecked());
    EXPECT_TRUE(check("FullDepthCheck").isChecked());
    EXPECT_EQ(control<QDoubleSpinBox>("FrameRateEdit").text(), "29.97 a second");
    EXPECT_EQ(form().frameRate(), (platform::FrameRate{30000, 1001}));

    // Its frames are those of the same maps as pictures, with the same seed.
    const std::string fromVideo = h.directory.file("from-video.mkv");
    animateInto(fromVideo);
    const auto seen = whenRendering(2, [&] { EXPECT_EQ(h.pathBar(), video + ", frame 2  [full depth]"); });
    generate();
    ASSERT_TRUE(*seen);
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    EXPECT_EQ(platform::VideoReader(fromVideo).info().rate, (platform::FrameRate{30000, 1001}));
    button("ClearBtn").click();
    add(discMaps(3));
    const std::string fromMaps = h.directory.file("from-maps.mkv");
    animateInto(fromMaps);
    generate();
    ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();
    const std::vector<engine::Bitmap> frames = readFrames(fromVideo);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(readFrames(fromMaps) == frames);

    button("ClearBtn").click();
    add({video});
    // A video is only ever frames in full depth.
    h.dialogs.clearRecords();
    check("FullDepthCheck").click();
    generate();
    ASSERT_EQ(h.dialogs.messages().size(), 1u);
    EXPECT_THAT(h.dialogs.messages()[0].text, StartsWith("The frames of a video are greyscale depth maps"));
    check("AnimationCheck").click();
    h.dialogs.clearRecords();
    generate();
    ASSERT_EQ(h.dialogs.messages().size(), 1u);
    EXPECT_THAT(h.dialogs.messages()[0].text, HasSubstr("tick Animation"));
}

// A frame that cannot be read or that does not fit the first ends the animation with a message
// naming its file; nothing is written, and the buttons stay running until Stop.
TEST_F(Animation, AFrameThatFailsEndsItNamingItsFileAndWritesNothing) {
    check("FullDepthCheck").click();
    const std::string cut = h.directory.file("cut.mkv");
    {
        platform::VideoWriter writer(cut, platform::VideoFormat::Mkv, 90, 40, {{25, 1}, std::nullopt});
        for (int i = 0; i < 8; ++i) {
            writer.add(greyDisc(90, 40, 20 + 4 * i));
        }
        writer.finish();
    }
    const std::string whole = readFile(cut);
    writeFile(cut, whole.substr(0, whole.size() / 2));
    const std::string wide = h.directory.file("wide.png");
    platform::Picture::fromBitmap(greyDisc(100, 40, 30)).save(wide);
    // The output itself cannot be written (a folder of that name): the file is named.
    const std::string film = h.directory.file("failed/film.mkv");
    std::filesystem::create_directories(h.directory.file("blocked/film.mkv"));
    check("OverwriteBox").click();
    struct Case {
        std::vector<std::string> list;
        std::string output;
        std::string error;
    };
    const std::string map = discMaps(1)[0];
    for (const Case& c :
         {Case{{map, cut}, film, cut + ": "},
          Case{{map, wide}, film, wide + ": Frame 2 is 100 x 40 pixels, another size than the first (90 x 40)."},
          Case{{map, map, map},
               h.directory.file("blocked/film.mkv"),
               "Cannot create file " + h.directory.file("blocked/film.mkv")}}) {
        SCOPED_TRACE(c.error);
        button("ClearBtn").click();
        add(c.list);
        animateInto(c.output);
        h.dialogs.clearRecords();
        generate();
        ASSERT_EQ(h.dialogs.errors().size(), 1u);
        EXPECT_THAT(h.dialogs.errors()[0], StartsWith(c.error));
        EXPECT_THAT(status(), StartsWith(c.error));
        EXPECT_TRUE(button("StopBtn").isVisible()) << "running until Stop";
        EXPECT_TRUE(filesIn(h.directory.file("failed")).empty());
        EXPECT_THAT(filesIn(h.directory.file("blocked")), ElementsAre("film.mkv"));
        button("StopBtn").click();
        EXPECT_TRUE(button("GenerateBtn").isVisible());
    }
}

// The window and tessellon-render --animate make the same frames from the same list, settings and
// seed (the window's dots are seeded by its clock, the test's 1234): coherent or fresh dots, maps
// in full depth or a depth video, depth pictures in the sixteen colours.
TEST_F(Animation, TheSameSeedGivesTheFramesOfTheCommandLine) {
    const std::vector<std::string> maps = discMaps(4);
    const std::string video = h.directory.file("depth.mkv");
    {
        platform::VideoWriter writer(video, platform::VideoFormat::Mkv, 90, 40, {{25, 1}, std::nullopt});
        for (int i = 0; i < 3; ++i) {
            writer.add(greyDisc(90, 40, 30 + 8 * i));
        }
        writer.finish();
    }
    engine::Bitmap moved = depthBitmap(60, 30);
    for (int y = 10; y < 20; ++y) {
        for (int x = 42; x < 54; ++x) {
            moved.setPixel(x, y, engine::clWhite);
        }
    }
    const std::string picture = writeDepthPicture(h.directory.file("still.bmp"), 60, 30);
    const std::string movedPicture = h.directory.file("moved.bmp");
    platform::Picture::fromBitmap(moved).save(movedPicture);
    struct Case {
        const char* name;
        std::vector<std::string> list;
        bool fullDepth;
        bool fresh;
        const char* output;
    };
    const Case cases[] = {
        {"coherent", maps, true, false, "coherent.mkv"},
        {"fresh", maps, true, true, "fresh.mkv"},
        {"video", {video}, true, false, "video.mkv"},
        {"painted", {picture, movedPicture, movedPicture}, false, false, "painted.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        button("ClearBtn").click();
        if (check("FullDepthCheck").isChecked() != c.fullDepth) {
            check("FullDepthCheck").click();
        }
        add(c.list);
        const std::string window = h.directory.file(std::string("window-") + c.output);
        animateInto(window);
        control<QRadioButton>(c.fresh ? "FreshDotsBtn" : "CoherentDotsBtn").click();
        generate();
        ASSERT_TRUE(h.dialogs.errors().empty()) << h.dialogs.errors().front();

        const std::string cli = h.directory.file(std::string("cli-") + c.output);
        std::vector<std::string> args = c.list;
        args.insert(args.end(), {"--animate", "--seed", "1234", "--quiet", "-o", cli});
        if (c.fullDepth) {
            args.emplace_back("--full-depth");
        }
        if (c.fresh) {
            args.emplace_back("--fresh-dots");
        }
        std::string errors;
        ASSERT_EQ(runRender(args, &errors), 0) << errors;
        const std::vector<engine::Bitmap> frames = readFrames(window);
        ASSERT_EQ(frames.size(), c.list.size() == 1 ? 3u : c.list.size());
        EXPECT_TRUE(readFrames(cli) == frames);
        EXPECT_EQ(platform::VideoReader(cli).info().rate, platform::VideoReader(window).info().rate);
    }
}

} // namespace
} // namespace tessellon::forms::testing
