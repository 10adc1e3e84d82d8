#include "forms/BusyLoad.h"
#include "engine/Error.h"
#include "tests/support/SettingsFixtures.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace tessellon::forms {
namespace {

using namespace std::chrono_literals;

// A load that takes `time` on its thread, then gives a 3 x 2 picture or throws.
std::function<platform::Picture()> slowLoad(std::chrono::milliseconds time, const char* failure = nullptr) {
    return [time, failure] {
        std::this_thread::sleep_for(time);
        if (failure != nullptr) {
            throw Error(failure);
        }
        return platform::Picture::fromBitmap(engine::Bitmap(3, 2));
    };
}

// Two windows, one of them disabled already, and what a timer on the event loop sees of them while
// a load runs.
struct Windows {
    QWidget main;
    QWidget alreadyDisabled;
    QTimer timer;
    int ticks = 0;
    bool mainDisabledMeanwhile = false;

    Windows() {
        main.show();
        alreadyDisabled.setEnabled(false);
        alreadyDisabled.show();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            mainDisabledMeanwhile = mainDisabledMeanwhile || !main.isEnabled();
            main.close(); // as the window manager's close button would
        });
        timer.start(10);
    }
};

TEST(BusyLoad, AQuickLoadChangesNothingOnTheScreen) {
    Windows w;
    const platform::Picture p = loadWithoutFreezing(slowLoad(0ms));
    EXPECT_EQ(p.width(), 3);
    EXPECT_EQ(w.ticks, 0) << "no event loop ran";
    EXPECT_TRUE(w.main.isEnabled());
}

TEST(BusyLoad, ASlowLoadKeepsTheEventsGoingWithEveryWindowDisabled) {
    Windows w;
    const platform::Picture p = loadWithoutFreezing(slowLoad(kQuietTime + 400ms));
    EXPECT_EQ(p.height(), 2);
    EXPECT_GT(w.ticks, 0) << "the windows were served while the picture loaded";
    EXPECT_TRUE(w.mainDisabledMeanwhile) << "no command could run meanwhile";
    EXPECT_TRUE(w.main.isVisible()) << "a close meanwhile is refused";
    EXPECT_TRUE(w.main.isEnabled());
    EXPECT_FALSE(w.alreadyDisabled.isEnabled()) << "a window disabled before stays so";
}

TEST(BusyLoad, WhatTheLoadThrowsComesBackAndTheWindowsAreEnabledAgain) {
    Windows w;
    EXPECT_EQ(testsupport::errorOf([] { loadWithoutFreezing(slowLoad(kQuietTime + 200ms, "Stream read error")); }),
              "Stream read error");
    EXPECT_TRUE(w.mainDisabledMeanwhile);
    EXPECT_TRUE(w.main.isEnabled());
}

} // namespace
} // namespace tessellon::forms
