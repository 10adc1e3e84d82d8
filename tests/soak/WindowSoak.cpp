// Hundreds of runs in the window, with Pause, Proceed, Stop, Open, Paste and Go chosen at random
// yields. After each run the menus must be in a state the run commands allow, and every finished
// stereogram, saved and read back, must keep the relation with its depth picture.
//
// SOAK_RUNS (default 300) and SOAK_SEED steer it.

#include "../forms/Harness.h"
#include "SoakSupport.h"

#include "engine/RenderPass.h"

#include <QTimer>

#include <chrono>
#include <iostream>
#include <map>
#include <random>

namespace tessellon::forms::testing {
namespace {

using engine::Box;

struct Tally {
    int runs = 0;
    int finished = 0;
    int stopped = 0;
    int pauses = 0;
    int replaced = 0;     // a picture opened or pasted during the run
    int failedInside = 0; // an error box during the run (a metafile has no pixels to draw on)
    int savedChecked = 0; // finished stereograms saved, read back and checked
    int actions = 0;
    int yields = 0; // yields at which the window handled events
};

class WindowSoak {
  public:
    WindowSoak() : m_random(soak::seed()) {
        m_h.start();
        EXPECT_FALSE(m_h.item("GenerateWidthDots1").isChecked()) << "width dots would break the relation";
    }

    void runOnce(int index) {
        prepare(index);
        const engine::Bitmap depth = *m_h.main().image1().picture().bitmapIfAny();
        const engine::DepthLookup depths(m_h.settings.captureDepths());
        m_replaced = false;
        m_pausedNow = false;
        m_stopChosen = false;
        const std::size_t errorsBefore = m_h.dialogs.errors().size();

        // A timer of no delay fires once at every yield of the run (and keeps firing while paused).
        QTimer chaos;
        chaos.setInterval(0);
        QObject::connect(&chaos, &QTimer::timeout, [this, index] { act(index); });
        chaos.start();
        m_h.click("Go2");
        chaos.stop();
        ++m_tally.runs;

        const bool failedInside = m_h.dialogs.errors().size() > errorsBefore;
        if (failedInside) {
            ++m_tally.failedInside;
            // A run that ends in an error is over once its error box is closed.
            EXPECT_TRUE(m_h.main().itemEnabled(&m_h.item("Go2")));
            EXPECT_FALSE(m_h.main().itemEnabled(&m_h.item("Stop1")));
        }
        expectIdleMenus();
        // "100% Complete" alone does not tell a finished run: the progress of the last hundredth of
        // the rows reads the same, and a run stopped there keeps it.
        const bool finished = m_h.panel(0) == "100% Complete" && !failedInside && !m_stopChosen;
        m_tally.finished += finished ? 1 : 0;
        m_tally.stopped += finished || failedInside ? 0 : 1;
        m_tally.replaced += m_replaced ? 1 : 0;
        if (finished && !m_replaced) {
            checkSaved(depth, depths, index);
        }
    }

    const Tally& tally() const { return m_tally; }

  private:
    std::int32_t between(std::int32_t low, std::int32_t high) {
        return low + static_cast<std::int32_t>(m_random() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool chance(int percent) { return between(1, 100) <= percent; }

    std::string writeDepth(const std::string& name) {
        const std::string path = m_h.directory.file(name);
        platform::Picture::fromBitmap(soak::randomDepthPicture(m_random, between(40, 900), between(20, 600)))
            .save(path);
        return path;
    }

    void paste() {
        m_h.clipboard.offer(
            platform::Picture::fromBitmap(soak::randomDepthPicture(m_random, between(40, 900), between(20, 600))));
        m_h.main().Panel1MouseMove(); // the paste commands follow the clipboard
        m_h.click("Paste1");
    }

    // A fresh depth picture (opened or pasted) and fresh settings for the run.
    void prepare(int index) {
        if (chance(70)) {
            m_h.open(writeDepth("depth-" + std::to_string(index) + ".bmp"), 1);
        } else {
            paste();
        }
        m_h.settings.setText(Box::PatternWidth, std::to_string(between(4, 60)));
        m_h.settings.setText(Box::RefreshLines, std::to_string(between(1, 12)));
        m_h.settings.setText(Box::RefreshXs, std::to_string(between(4, 200)));
        if (!m_h.item("RndmPattern1").isChecked()) {
            m_h.click("RndmPattern1");
        }
    }

    bool usable(const char* name) {
        QAction& a = m_h.item(name);
        return m_h.main().itemEnabled(&a) && a.isVisible();
    }

    // At a yield: now and then, one of the commands a user could choose there.
    void act(int index) {
        ++m_tally.yields;
        if (m_pausedNow) {
            // Paused: the run waits for Proceed or Stop; choose one soon.
            if (chance(30)) {
                ++m_tally.actions;
                m_pausedNow = false;
                const bool stop = !chance(80);
                m_stopChosen = m_stopChosen || stop;
                m_h.click(stop ? "Stop1" : "Proceed1");
            }
            return;
        }
        if (!chance(20)) {
            return;
        }
        ++m_tally.actions;
        switch (between(0, 9)) {
        case 0:
        case 1:
        case 2:
            if (usable("Pause1")) {
                m_h.click("Pause1");
                m_pausedNow = true;
                ++m_tally.pauses;
            }
            break;
        case 3:
            m_stopChosen = true;
            m_h.click("Stop1");
            break;
        case 4:
        case 5:
            m_h.open(writeDepth("during-" + std::to_string(index) + ".bmp"), 1);
            m_replaced = true;
            break;
        case 6:
            paste();
            m_replaced = true;
            break;
        case 7:
            if (chance(10)) {
                // A metafile: a picture without pixels to draw on, which ends the run with an error.
                m_h.open(std::string(TESSELLON_TEST_DATA) + "/emf_glyph_index_text.emf", 4);
                m_replaced = true;
            }
            break;
        default:
            m_h.click("Go2"); // disabled during a run: nothing happens
            break;
        }
    }

    void expectIdleMenus() {
        EXPECT_TRUE(m_h.main().itemEnabled(&m_h.item("Go2")));
        EXPECT_FALSE(m_h.main().itemEnabled(&m_h.item("Stop1")));
        EXPECT_FALSE(m_h.main().itemEnabled(&m_h.item("Pause1")));
        EXPECT_TRUE(m_h.item("Pause1").isVisible());
        EXPECT_FALSE(m_h.item("Proceed1").isVisible());
        EXPECT_TRUE(m_h.main().goMenu().isEnabled());
        for (const char* name : {"SavePattern1", "RndmPattern1", "CurrentPattern1", "CopyPattern1"}) {
            EXPECT_TRUE(m_h.item(name).isEnabled()) << name;
        }
        EXPECT_NE(m_h.item("RndmPattern1").isChecked(), m_h.item("CurrentPattern1").isChecked());
        const platform::Picture& picture = m_h.main().image1().picture();
        EXPECT_EQ(m_h.panel(2),
                  "Image Width: " + std::to_string(picture.width()) +
                      ", Image Height: " + std::to_string(picture.height()));
    }

    void checkSaved(const engine::Bitmap& depth, const engine::DepthLookup& depths, int index) {
        const engine::Bitmap* pattern = m_h.pattern().patternImage().picture().bitmapIfAny();
        ASSERT_NE(pattern, nullptr);
        ASSERT_EQ(m_h.panel(1),
                  "Pattern Width: " + std::to_string(pattern->width()) +
                      ", Pattern Height: " + std::to_string(pattern->height()));
        ASSERT_TRUE(m_h.item("SaveAs1").isEnabled());
        const std::string saved = m_h.directory.file("stereogram-" + std::to_string(index) + ".bmp");
        m_h.dialogs.acceptFile(saved, 1);
        m_h.click("SaveAs1");
        const platform::Picture back = platform::Picture::load(saved);
        ASSERT_NE(back.bitmapIfAny(), nullptr);
        const bool tile = m_h.item("TilePattern1").isChecked();
        EXPECT_EQ(soak::relationBroken(*back.bitmapIfAny(), depth, *pattern, tile, depths, pattern->width()), "")
            << "run " << index;
        ++m_tally.savedChecked;
        std::filesystem::remove(saved);
    }

    Harness m_h;
    std::mt19937_64 m_random;
    Tally m_tally;
    bool m_replaced = false;
    bool m_pausedNow = false;
    bool m_stopChosen = false;
};

TEST(WindowSoak, RandomCommandsAtRandomYieldsKeepMenusAndStereogramsRight) {
    const int runs = soak::fromEnvironment("SOAK_RUNS", 300);
    const auto start = std::chrono::steady_clock::now();
    WindowSoak soak;
    for (int i = 0; i < runs && !::testing::Test::HasFailure(); ++i) {
        soak.runOnce(i);
    }
    const Tally& t = soak.tally();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "window soak: " << t.runs << " runs in " << seconds << " s: " << t.finished << " finished, "
              << t.stopped << " stopped, " << t.failedInside << " ended by an error, " << t.pauses << " pauses, "
              << t.replaced << " with the picture replaced, " << t.actions << " commands at " << t.yields << " yields, "
              << t.savedChecked << " stereograms saved and checked\n";
    EXPECT_EQ(t.runs, runs);
    EXPECT_GT(t.savedChecked, 0);
}

} // namespace
} // namespace tessellon::forms::testing
